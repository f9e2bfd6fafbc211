#include "ov/spec/import/layer_file.hpp"

#include <gtest/gtest.h>

#include "counted_memory.hpp"
#include "ov/core/names.hpp"
#include "ov/core/sha256.hpp"
#include "ov/spec/import/credentials.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/import/number_literal.hpp"
#include "ov/spec/import/toml_input.hpp"
#include "ov/spec/loader.hpp"

namespace ov::import {
namespace {

using json = nlohmann::json;

LayerInput two_instances() {
  LayerInput input;
  input.name = "imported-telegraf";
  input.path = "layers/imported/telegraf.toml";
  input.source = "telegraf.conf";
  input.agent_kind = "telegraf";
  input.instances = {{"inputs.mem", {{"options", json::object()}}},
                     {"inputs.cpu", {{"options", {{"percpu", true}}}}}};
  return input;
}

TEST(LayerFile, DefaultOptionsGiveTheCanonicalLayer) {
  auto file = layer_file(two_instances(), ImportOptions{});
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_EQ(file->path, "layers/imported/telegraf.toml");
  EXPECT_EQ(file->source, "telegraf.conf");
  EXPECT_EQ(file->instances, (std::vector<std::string>{"inputs.cpu", "inputs.mem"}));
  EXPECT_TRUE(file->files.empty());
  EXPECT_TRUE(file->secrets.empty());
  EXPECT_TRUE(file->warnings.empty()) << file->warnings.front();
  EXPECT_NE(file->text.find("description = \"Imported from telegraf.conf\""), std::string::npos) << file->text;
  EXPECT_NE(file->text.find("owner = \"admins\""), std::string::npos);
  EXPECT_NE(file->text.find("precedence = 400"), std::string::npos);
  EXPECT_NE(file->text.find("agentKind = \"telegraf\""), std::string::npos);
}

TEST(LayerFile, OptionsReplaceTheInputsSpecEntriesAndSelect) {
  LayerInput input = two_instances();
  input.spec = {{"precedence", 5}, {"tags", {{"dc", "x"}}}};
  ImportOptions options;
  options.precedence = 250;
  options.selector = json{{"matchLabels", {{"env", "prod"}}}};
  auto file = layer_file(input, options);
  ASSERT_TRUE(file);
  EXPECT_NE(file->text.find("precedence = 250"), std::string::npos) << file->text;
  EXPECT_EQ(file->text.find("precedence = 5\n"), std::string::npos);
  EXPECT_NE(file->text.find("env = \"prod\""), std::string::npos) << file->text;
}

TEST(LayerFile, RefusedOwnerKeepsPlainTextWithFindingsAsWarnings) {
  ImportOptions options;
  options.owner = "Not A Team!";
  LayerInput input = two_instances();
  input.warnings = {"earlier"};
  auto file = layer_file(input, options);
  ASSERT_TRUE(file);
  ASSERT_GE(file->warnings.size(), 2u);
  EXPECT_EQ(file->warnings.front(), "earlier");
  EXPECT_NE(file->text.find("owner = \"Not A Team!\""), std::string::npos) << file->text;
}

TEST(LayerFile, NullsDropAndTooLargeIntegersAreNotToml) {
  EXPECT_EQ(drop_nulls(json{{"a", nullptr}, {"b", json::array({nullptr, {{"k", nullptr}}, 1})}}),
            (json{{"b", json::array({{{"k", json::object()}}, 1})}}));
  LayerInput input = two_instances();
  input.instances["inputs.cpu"]["options"]["big"] = std::numeric_limits<std::uint64_t>::max();
  auto file = layer_file(input, ImportOptions{});
  ASSERT_FALSE(file);
  // Named by the input and the value's key, should a reader ever let such a number through.
  EXPECT_EQ(file.error().full_text(),
            "not representable as TOML: telegraf.conf: spec.instances.\"inputs.cpu\".options.big: u64 value "
            "was too large");
}

TEST(LayerFile, ValuesReadBackExactlyOrTheRenderFails) {
  LayerInput input = two_instances();
  input.instances["inputs.cpu"]["options"] = {{"separator", "\n"}, {"it's", "'''"}, {"g", {0.05, -0.5}}};
  auto file = layer_file(input, ImportOptions{});
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_TRUE(file->warnings.empty()) << file->warnings.front();
  EXPECT_NE(file->text.find("separator = '''\n\n'''"), std::string::npos) << file->text;
  EXPECT_NE(file->text.find("\"it's\" = \"'''\""), std::string::npos) << file->text;
  EXPECT_NE(file->text.find("g = [0.05, -0.5]"), std::string::npos) << file->text;

  // A text the TOML reader refuses (not UTF-8) is never handed on, loaded or not; it is named by
  // its input and its key.
  std::vector<std::string> warnings;
  auto broken =
      render_checked("filebeat.yml", "routes/r.toml", json{{"apiVersion", "v1"}, {"x", {{"s", "a\x85"}}}}, warnings);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().full_text(), "not representable as TOML: filebeat.yml: x.s: the text is not valid UTF-8");
}

// A long key above many small tables: the text written for the layer stays a small multiple of
// the layer's values, and so does the memory its rendering takes, whether the layer loads (its
// canonical text) or not (its plain text, the loader's finding named by the file). A layer too
// large for a spec file is named the same way.
TEST(LayerFile, TheTextOfALongKeyPathStaysASmallMultipleOfTheLayer) {
  const std::string key(50'000, 'k');
  const auto tables = [](std::size_t n, const json& each) {
    json out = json::object();
    for (std::size_t i = 0; i < n; ++i) out["a" + std::to_string(i)] = each;
    return out;
  };
  struct Case {
    std::string name;
    json options;
    std::string warning;  // the one warning, after "layers/imported/telegraf.toml: file is "
  } cases[] = {
      {"small tables, which the canonical form writes inline",
       {{"probekey", {{key, tables(3000, {{"x", 1}})}}}},
       ""},
      {"tables of five, each under a header of the canonical form",
       {{"probekey", {{key, tables(1500, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}})}}}},
       " bytes in canonical form, the limit is 1048576"},
      {"a layer past the size of a spec file",
       {{"v", tables(3000, std::string(500, 'v'))}},
       " bytes, the limit is 1048576"},
  };
  for (const Case& c : cases) {
    LayerInput input = two_instances();
    input.instances = {{"inputs.cpu", {{"options", c.options}}}};
    const std::size_t values = c.options.dump().size();
    ov::testing::start_counting();
    auto file = layer_file(input, ImportOptions{});
    const ov::testing::MemoryUse used = ov::testing::stop_counting();
    ASSERT_TRUE(file) << c.name << ": " << file.error().full_text().substr(0, 200);
    EXPECT_LE(file->text.size(), 2 * values) << c.name << ": " << file->text.size();
    // A value in memory takes some tens of bytes, and the layer's tree is held a few times over
    // while it is written, read back and loaded; the canonical text at most up to its limit.
    if (ov::testing::memory_counted()) {
      EXPECT_LE(used.peak, static_cast<std::int64_t>(64 * values + (4 << 20)))
          << c.name << ": " << used.peak / 1024 << " KiB for " << values / 1024 << " KiB";
    }
    if (c.warning.empty()) {
      EXPECT_TRUE(file->warnings.empty())
          << c.name << ": " << file->warnings.front().substr(0, 200);
      continue;
    }
    ASSERT_EQ(file->warnings.size(), 1u) << c.name;
    const std::string head = "layers/imported/telegraf.toml: file is ";
    const std::string& warning = file->warnings.front();
    EXPECT_TRUE(warning.starts_with(head) && warning.ends_with(c.warning))
        << c.name << ": " << warning;
  }
}

TEST(Naming, Slugs) {
  struct Case {
    std::string text, allowed, want;
  } cases[] = {
      {"My Input!", "", "my-input"},
      {"--a__b..c--", "", "a-b-c"},
      {"...", "", ""},
      {"a..b", ".", "a..b"},
      {"Web Server", "_", "web-server"},
      {"\xC4\xB0stanbul", "", "i-stanbul"},  // U+0130: "i" and a combining dot
      {"\xE2\x84\xAA" "elvin", "", "kelvin"},  // U+212A KELVIN SIGN lower-cases to "k"
      {"a_b", "_", "a_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(slug(c.text, c.allowed), c.want) << c.text;
}

TEST(Naming, ObjectNamesFilePathsAndDedupe) {
  EXPECT_EQ(object_name("/etc/telegraf/telegraf.conf", "telegraf"), "imported-telegraf");
  EXPECT_EQ(object_name("telegraf.d/Web.Server.conf", "telegraf"), "imported-web.server");
  EXPECT_EQ(object_name("dir/", "telegraf"), "imported-telegraf");
  EXPECT_EQ(object_name("..", "vector"), "imported-vector");
  ImportOptions options;
  options.prefix = "layers/imported//";
  EXPECT_EQ(file_path(options, "imported-imported-x"), "layers/imported/x.toml");
  options.prefix = "";
  EXPECT_EQ(file_path(options, "a"), "/a.toml");
  std::vector<ImportedFile> files(4);
  files[0].path = files[1].path = files[2].path = "a.toml";
  files[3].path = "b";
  files.push_back(files[3]);
  dedupe_paths(files);
  EXPECT_EQ(files[1].path, "a-2.toml");
  EXPECT_EQ(files[2].path, "a-2-2.toml");
  EXPECT_EQ(files[4].path, "b-2.toml");
}

// A name part is a file name the spec tree reads and, after "imported-", a name the loader takes,
// whatever the text: one without ASCII letters or digits, one that begins or ends with a dot, one
// too long for a name. Where the slug is no such part, eight digits of the text's digest keep the
// part apart from every other text's and the same at every import.
TEST(Naming, NamePartsAreVisibleFilesAndValidNamesForAnyText) {
  const auto digits = [](std::string_view text) {
    return sha256::hex(sha256::of(text)).substr(0, 8);
  };
  const std::string long_text(300, 'a');
  struct Case {
    std::string text, want;
    bool as_written;
  } cases[] = {
      {"Web.Server", "web.server", true},
      {"a_b", "a-b", true},
      {"\u0436\u0443\u0440\u043d\u0430\u043b", "vector-" + digits("\u0436\u0443\u0440\u043d\u0430\u043b"), false},
      {"\u65e5\u5fd7", "vector-" + digits("\u65e5\u5fd7"), false},
      {"...", "vector-" + digits("..."), false},
      {".hidden", "hidden", false},
      {"a.", "a", false},
      {"-.a.-b.", "a.-b", false},
      {long_text, std::string(235, 'a') + "-" + digits(long_text), false},
      {"", "vector", false},
  };
  for (const Case& c : cases) {
    const NamePart part = name_part(c.text, ".", "vector");
    EXPECT_EQ(part.text, c.want) << c.text;
    EXPECT_EQ(part.as_written, c.as_written) << c.text;
    EXPECT_TRUE(types::is_valid_name(types::SpecKind::Layer, "imported-" + part.text)) << part.text;
    EXPECT_TRUE(spec::is_spec_path("layers/imported/" + part.text + ".toml")) << part.text;
  }
  EXPECT_NE(name_part("\u65e5\u5fd7", ".", "vector").text, name_part("\u65e5", ".", "vector").text);

  // Named after the input's file: a warning says which name a file got where its own gives none.
  const ObjectName named = input_name("in/\u65e5\u5fd7.yaml", "\u65e5\u5fd7.yaml", "vector");
  EXPECT_EQ(named.name, "imported-vector-" + digits("\u65e5\u5fd7"));
  EXPECT_EQ(named.warning, "\u65e5\u5fd7.yaml: the name gives no valid name as it is; named " + named.name);
  EXPECT_EQ(input_name("in/vector.yaml", "vector.yaml", "vector").warning, std::nullopt);
  EXPECT_EQ(object_name("in/.yaml", "vector"), "imported-yaml");
}

TEST(TomlInput, ErrorPositionsCountCharacters) {
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"a = 1\nb = 2\n= 3\n", "f.conf: not valid TOML at line 3, column 1: "},
      {"s = \"\xC3\xA9\xC3\xA9\xC3\xA9\" x\n", "f.conf: not valid TOML at line 1, column 11: "},
      {"\xEF\xBB\xBFs = \"\xC3\xA9\xC3\xA9\xC3\xA9\" x\n", "f.conf: not valid TOML at line 1, column 11: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    auto read = read_toml("f.conf", c.text, warnings);
    ASSERT_FALSE(read) << c.text;
    EXPECT_TRUE(read.error().full_text().starts_with(c.want)) << read.error().full_text();
    ASSERT_NE(read.error().payload<ParseErrorLine>(), nullptr);
  }
  const Error past = toml_error("f", "ab", toml::ReadError{"m", 10, 1, std::nullopt});
  EXPECT_EQ(past.full_text(), "f: not valid TOML at line 1, column 3: m");
  const Error none = toml_error("f", "ab", toml::ReadError{"m", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(none.full_text(), "f: not valid TOML: m");
  EXPECT_EQ(none.payload<ParseErrorLine>(), nullptr);
}

TEST(TomlInput, DateTimesPassAsTextWithAWarning) {
  std::vector<std::string> warnings;
  auto read = read_toml("t.conf", "[inputs.x]\nsince = 1979-05-27T07:32:00Z\n", warnings);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["inputs"]["x"]["since"], "1979-05-27T07:32:00Z");
  EXPECT_EQ(warnings, (std::vector<std::string>{"t.conf: inputs.x.since is a date-time; imported as text"}));
}

TEST(TomlInput, NumbersALayerCannotHoldAreRefusedAtTheirPlace) {
  // Numbers a layer cannot hold: refused under their key, at the line and column where they start
  // (their sign included), as written.
  const std::string range(kOutsideI64), overflow(kFloatOverflow);
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"[[inputs.cpu]]\n  interval = \"10s\"\n  probekey = -1e400\n",
       "f.conf: line 3, column 14: inputs.cpu[0].probekey = -1e400 cannot be imported: " + overflow},
      {"[[inputs.cpu]]\n  interval = \"10s\"\n  probekey = 9223372036854775808\n",
       "f.conf: line 3, column 14: inputs.cpu[0].probekey = 9223372036854775808 cannot be imported: " + range},
      {"n = -9_223_372_036_854_775_809\n",
       "f.conf: line 1, column 5: n = -9_223_372_036_854_775_809 cannot be imported: " + range},
      {"n = +9223372036854775808\n", "f.conf: line 1, column 5: n = +9223372036854775808 cannot be imported: " + range},
      {"n = 0x8000000000000000\n", "f.conf: line 1, column 5: n = 0x8000000000000000 cannot be imported: " + range},
      {"n = 0o1_000_000_000_000_000_000_000\n",
       "f.conf: line 1, column 5: n = 0o1_000_000_000_000_000_000_000 cannot be imported: " + range},
      {"n = 0b1" + std::string(63, '0') + "\n",
       "f.conf: line 1, column 5: n = 0b1" + std::string(63, '0') + " cannot be imported: " + range},
      {"[x]\nlist = [1, { f = 1.7976931348623159e308 }]\n",
       "f.conf: line 2, column 18: x.list[1].f = 1.7976931348623159e308 cannot be imported: " + overflow},
      {"\"\u00e9\" = { f = 1_0e3_08 }\n",
       "f.conf: line 1, column 13: \"\u00e9\".f = 1_0e3_08 cannot be imported: " + overflow},
      // The library's place for a value written after a character it is handed escaped.
      {"s = \"\"\"\\\n\u00e9\"\"\"\nf = [\"\u00e9\", 1E+400]\n",
       "f.conf: line 3, column 11: f[1] = 1E+400 cannot be imported: " + overflow},
      // After a byte-order mark, which counts no column.
      {"\xEF\xBB\xBF[inputs.cpu]\nprobekey = 18446744073709551616\n",
       "f.conf: line 2, column 12: inputs.cpu.probekey = 18446744073709551616 cannot be imported: " + range},
      {"\xEF\xBB\xBF" "f = nan\n", "f.conf: line 1, column 5: f = nan cannot be imported: a layer holds no inf or nan"},
      {"\xEF\xBB\xBF" "f = -1e400\n", "f.conf: line 1, column 5: f = -1e400 cannot be imported: " + overflow},
      {"a = 1\nf = inf\n", "f.conf: line 2, column 5: f = inf cannot be imported: a layer holds no inf or nan"},
      {"[x]\nlist = [1.0, -nan]\n",
       "f.conf: line 2, column 14: x.list[1] = -nan cannot be imported: a layer holds no inf or nan"},
      {"[t]\n\"\u00e9\" = { v = +inf }\n",
       "f.conf: line 2, column 13: t.\"\u00e9\".v = +inf cannot be imported: a layer holds no inf or nan"},
      // After a line-ending backslash and a character the TOML library is handed escaped.
      {"s = \"\"\"\\\n\u00e9\"\"\"\nx = 1\nf = inf\n",
       "f.conf: line 4, column 5: f = inf cannot be imported: a layer holds no inf or nan"},
      {"t = { s = \"\"\"\\\n\u00e9\"\"\", f = nan }\n",
       "f.conf: line 2, column 11: t.f = nan cannot be imported: a layer holds no inf or nan"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    auto read = read_toml("f.conf", c.text, warnings);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().full_text(), c.want);
    ASSERT_NE(read.error().payload<ParseErrorLine>(), nullptr);
  }
  // The numbers at the ends of the ranges read, as they stand.
  std::vector<std::string> warnings;
  auto edges = read_toml("f.conf",
                         "\xEF\xBB\xBF" "a = [9223372036854775807, -9_223_372_036_854_775_808, 0x7FFF_FFFF_FFFF_FFFF]\n"
                         "f = [1.7976931348623157e308, 1e-400, -0.0]\n",
                         warnings);
  ASSERT_TRUE(edges) << edges.error().full_text();
  EXPECT_EQ(edges->dump(), "{\"a\":[9223372036854775807,-9223372036854775808,9223372036854775807],"
                           "\"f\":[1.7976931348623157e+308,0.0,-0.0]}");
}

// A refused number's key reads as TOML writes a key path, whatever the reader that met it.
TEST(RefusedNumbers, KeysAreTomlKeyPaths) {
  const std::vector<ov::json::PathStep> path = {
      {"filebeat.inputs", std::nullopt}, {"", 0}, {"ssl", std::nullopt}, {"", 2}, {"", 1}, {"n", std::nullopt}};
  const parse::NumberFault fault{parse::NumberFault::Why::outside_i64, "1e999999", path, 8};
  EXPECT_EQ(refused_number("f.yml", "a:\n  b: 1e999999\n", fault).full_text(),
            "f.yml: line 2, column 6: \"filebeat.inputs\"[0].ssl[2][1].n = 1e999999 cannot be imported: " +
                std::string(kOutsideI64));
}

TEST(Credentials, ClearTextsUnderCredentialKeysAreReported) {
  const json options = {{"password", "hunter2"},
                        {"token", "${TOKEN}"},
                        {"api_key", ""},
                        {"tls", {{"key_passphrase", "x"}, {"other_password", "@{store:pw}"}}},
                        {"servers", json::array({{{"bearer_token", "abc"}}})},
                        {"token_file", "/etc/token"},
                        {"secret", 5}};
  std::vector<std::string> warnings;
  credential_warnings(types::AgentKind::Telegraf, "http", "t.conf", "outputs.http", options,
                      warnings);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "t.conf: outputs.http.password holds a credential; replace it by a secret reference",
                "t.conf: outputs.http.servers.0.bearer_token holds a credential; replace it by a secret reference",
                "t.conf: outputs.http.tls.key_passphrase holds a credential; replace it by a secret reference",
            }));
}

}  // namespace
}  // namespace ov::import

namespace ov::import {
namespace {

// A value nested deeper than the loader reads fails the render at its key, the key path cut as
// every literal in a message: no layout of the text would make such a layer load, and none is
// handed on. One level less loads.
TEST(LayerFile, ValuesNestedPastWhatTheLoaderReadsAreRefusedAtTheirKey) {
  // spec.instances."inputs.cpu".options holds the value four levels down.
  const auto nested = [](int levels, const std::string& key) {
    json value = true;
    for (int i = 0; i < levels; ++i) value = json{{key, value}};
    return value;
  };
  for (const std::string& key : {std::string("k"), std::string(""), std::string(300, 'k')}) {
    LayerInput input = two_instances();
    input.instances = {{"inputs.cpu", {{"options", nested(28, key)}}}};
    auto loads = layer_file(input, ImportOptions{});
    ASSERT_TRUE(loads) << loads.error().full_text().substr(0, 300);
    EXPECT_TRUE(loads->warnings.empty()) << loads->warnings.front().substr(0, 300);

    input.instances = {{"inputs.cpu", {{"options", nested(29, key)}}}};
    auto deep = layer_file(input, ImportOptions{});
    ASSERT_FALSE(deep);
    const std::string message = deep.error().full_text();
    const std::string head = "not representable as TOML: telegraf.conf: spec.instances.\"inputs.cpu\".options.";
    EXPECT_TRUE(message.starts_with(head)) << message;
    EXPECT_TRUE(message.ends_with(": nesting deeper than 32")) << message;
    // The path shown: its first 100 characters and "…" where it is longer.
    EXPECT_LE(message.size(), std::string("not representable as TOML: telegraf.conf: ").size() + 103 +
                                  std::string(": nesting deeper than 32").size())
        << message;
  }
}

// A long key above many credentials: each warning shows the key path cut as a literal in a
// message, so the warnings grow with the values, not with the values times the key.
TEST(Credentials, ALongKeyAboveManyValuesIsCutInEachWarning) {
  const std::string key(100'000, 'k');
  json values = json::object();
  for (int i = 0; i < 2000; ++i) values["a" + std::to_string(i)] = {{"password", "x"}};
  std::vector<std::string> warnings;
  credential_warnings(types::AgentKind::Telegraf, "http", "t.conf", "outputs.http", {{key, values}},
                      warnings);
  ASSERT_EQ(warnings.size(), 2000u);
  const std::string shown = "outputs.http." + std::string(100 - 13, 'k') + "\u2026";
  for (const std::string& warning : warnings)
    ASSERT_EQ(warning, "t.conf: " + shown + " holds a credential; replace it by a secret reference");

  // Short paths are shown whole, non-ASCII keys cut by character, never inside one.
  warnings.clear();
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\u00e9";
  credential_warnings(types::AgentKind::Telegraf, "http", "t.conf", "i",
                      {{"tls", {{"key_passphrase", "x"}}}, {accents, {{"token", "y"}}}}, warnings);
  std::string cut;
  for (int i = 0; i < 98; ++i) cut += "\u00e9";
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "t.conf: i.tls.key_passphrase holds a credential; replace it by a secret reference",
                "t.conf: i." + cut + "\u2026 holds a credential; replace it by a secret reference",
            }));
}

// The date-times of a TOML input each get a warning whose key path is cut likewise.
TEST(TomlInput, DateTimeWarningsCutALongKeyPath) {
  const std::string key(100'000, 'k');
  std::string text = "[inputs.x." + key + "]\n";
  for (int i = 0; i < 500; ++i) text += "t" + std::to_string(i) + " = 1979-05-27T07:32:00Z\n";
  std::vector<std::string> warnings;
  ASSERT_TRUE(read_toml("t.conf", text, warnings));
  ASSERT_EQ(warnings.size(), 500u);
  const std::string shown = "inputs.x." + std::string(100 - 9, 'k') + "\u2026";
  for (const std::string& warning : warnings)
    ASSERT_EQ(warning, "t.conf: " + shown + " is a date-time; imported as text");
}

// Each date-time's warning is made of only the key path it shows: the long key above them is not
// copied for each value (4 MB of date-times below a long key took seconds).
TEST(TomlInput, DateTimeWarningsCopyNoLongKeyForEachValue) {
  if (!ov::testing::memory_counted()) GTEST_SKIP() << "memory is not counted under the address sanitizer";
  const std::string key(200'000, 'k');
  std::string text = "[inputs.x." + key + "]\nt = [";
  for (int i = 0; i < 2000; ++i) text += "1979-05-27T07:32:00Z, ";
  text += "]\n";
  std::vector<std::string> warnings;
  ov::testing::start_counting();
  const bool read = read_toml("t.conf", text, warnings).has_value();
  const ov::testing::MemoryUse used = ov::testing::stop_counting();
  ASSERT_TRUE(read);
  ASSERT_EQ(warnings.size(), 2000u);
  EXPECT_LE(used.handed_out, static_cast<std::int64_t>(40 * text.size()))
      << used.handed_out << " bytes handed out reading " << text.size();
}

}  // namespace
}  // namespace ov::import
