/*
 * Tests the loader: the spec path rule, load_file's single diagnostic per failed step and its
 * fields, check_file's canonical text, and the cap on that text's size. load_file returns an
 * expected holding the path, object and canonical text, or a list of diagnostics; check_file
 * returns only the canonical text, which must equal load_file's. The last test counts heap use
 * around one load through counted_memory.hpp.
 */
#include "ov/spec/loader.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "counted_memory.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/object.hpp"
#include "ov/spec/toml_reader.hpp"
#include "spec_files.hpp"

namespace ov::spec::testing {
namespace {

TEST(SpecPath, Rule) {
  // 1019 a's plus .toml is 1024 characters, the longest path accepted; one more a makes 1025,
  // which fails.
  const std::string at_limit = std::string(1019, 'a') + ".toml";
  struct Case {
    std::string path;
    bool ok;
  };
  // Paths must be relative, with no empty, ., .. or dot-leading segment. They must end in
  // lower-case .toml after a non-empty stem, use only / as separator, and hold no trailing slash
  // or space, tab or 0x7F byte. Spaces, colons and multi-byte UTF-8 may appear.
  const Case cases[] = {
      {"layers/cpu.toml", true},
      {"a b/caf\xC3\xA9:1.toml", true},
      {at_limit, true},
      {"a" + at_limit, false},
      {"/layers/cpu.toml", false},
      {"layers//cpu.toml", false},
      {"layers/.hidden/cpu.toml", false},
      {"./cpu.toml", false},
      {"../cpu.toml", false},
      {"layers/.toml", false},
      {".toml", false},
      {"toml", false},
      {"layers\\cpu.toml", false},
      {"layers/cpu.TOML", false},
      {"layers/cpu.toml ", false},
      {"layers/c\tpu.toml", false},
      {"layers/c\x7Fpu.toml", false},
      {"layers/c\xC2\x85pu.toml", false},
      {"layers/c\xC2\xA0pu.toml", true},
      {"layers/cpu.toml/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_spec_path(c.path), c.ok) << c.path;
}

TEST(LoadFile, OneDiagnosticPerFailedStep) {
  const std::string env = document("Environment", "");
  struct Case {
    std::string path;
    std::string text;
    std::string want;
  };
  // The bad path fails even with a valid document, so the path is checked first. An empty text
  // fails at the schema step for lacking apiVersion, and a date value is refused with advice to
  // quote it.
  const Case cases[] = {
      {"a\tb.toml", env, "spec.invalid_path: invalid spec path \"a\\tb.toml\""},
      {"a.toml", "", "spec.schema: missing apiVersion"},
      {"a.toml", "a = 1\nb = 2\nc = = 3", ""},
      {"a.toml", "= 1", ""},
      {"a.toml", "d = 1979-05-27",
       "spec.syntax: datetime 1979-05-27 is not supported; quote it as a string"},
      {"environments/a.toml", env, "spec {}"},
  };
  for (const auto& c : cases) {
    // Cases with an empty want are not compared here; DiagnosticFields checks those two texts.
    if (c.want.empty()) continue;
    EXPECT_EQ(load_outcome(c.text, c.path), c.want) << c.text;
  }
}

TEST(LoadFile, DiagnosticFields) {
  auto failed = load_file("layers/a.toml", "a = 1\nb = 2\nc = = 3");
  ASSERT_FALSE(failed);
  ASSERT_EQ(failed.error().size(), 1u);
  const Diagnostic& d = failed.error().front();
  EXPECT_EQ(d.code, "spec.syntax");
  EXPECT_EQ(d.line, 3u);
  EXPECT_EQ(d.file, "layers/a.toml");
  EXPECT_EQ(d.level, Level::syntax);
  EXPECT_EQ(d.severity, Severity::error);
  EXPECT_FALSE(d.path || d.host || d.agent_kind || d.agent_version || d.artifact_hash || d.secret);

  auto first_byte = load_file("a.toml", "= 1");
  ASSERT_FALSE(first_byte);
  EXPECT_EQ(first_byte.error().front().line, 1u);

  // A schema failure comes after parsing and carries no line.
  auto schema = load_file("a.toml", "");
  ASSERT_FALSE(schema);
  EXPECT_FALSE(schema.error().front().line);
}

TEST(LoadFile, SpecFileAndCheckFile) {
  const std::string text = document("Environment", "[spec]\nvalues = {a = 1}");
  auto loaded = load_file("environments/a.toml", text);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->path, "environments/a.toml");
  EXPECT_EQ(loaded->object.kind, types::SpecKind::Environment);
  EXPECT_EQ(loaded->object.metadata.name, "a");
  // check_file must return the same canonical text that load_file stores, and it fails on a path
  // load_file refuses.
  auto canonical = check_file("environments/a.toml", text);
  ASSERT_TRUE(canonical);
  EXPECT_EQ(*canonical, loaded->canonical);
  EXPECT_FALSE(check_file("/abs.toml", text));
}

}  // namespace
}  // namespace ov::spec::testing

namespace ov::spec::testing {
namespace {

TEST(LoadFile, CanonicalText) {
  // Both texts must come out as exactly base. Key order, quote style, dotted keys, spacing and
  // comment placement are normalised: metadata keys sorted, selector kept inline, and spec.values
  // written as its own table.
  const std::string base =
      "# the team's values\napiVersion = \"v1\"\nkind = \"Environment\"\n\n[metadata]\nname = \"a\"\n"
      "owner = \"team\"\n\n[spec]\nselector = { matchLabels = { env = \"prod\" } }\n\n[spec.values]\nport = 80  # http\n"
      "zone = \"eu\"\n";
  const std::string shuffled =
      "kind='Environment'\n# the team's values\napiVersion=\"v1\"\n[spec]\nvalues.zone = 'eu'\n"
      "values.port = 80 # http\nselector.matchLabels.env = \"prod\"\n[metadata]\nowner = \"team\"\nname = \"a\"\n";
  for (const std::string& text : {base, shuffled}) {
    auto canonical = check_file("environments/a.toml", text);
    ASSERT_TRUE(canonical) << canonical.error().front().message;
    EXPECT_EQ(*canonical, base) << text;
  }
}

TEST(LoadFile, CanonicalTextOverTheLimit) {
  // Literal strings of double quotes double in size once escaped in basic strings.
  const std::string quotes(200'000, '"');
  std::string body = "[spec.values]\n";
  // Each string of 200000 quotes escapes to 400000 characters, so three make 1200000, and the rest
  // of the document adds the 113 bytes that give the 1200113 in the message. The input itself
  // stays under 1048576 bytes.
  for (char key = 'a'; key <= 'c'; ++key) body += std::string(1, key) + " = '" + quotes + "'\n";
  const std::string text = document("Environment", body);
  ASSERT_LT(text.size(), 1'048'576u);
  auto loaded = load_file("environments/a.toml", text);
  ASSERT_FALSE(loaded);
  const Diagnostic& d = loaded.error().front();
  EXPECT_EQ(d.code, "spec.syntax");
  EXPECT_EQ(d.message, "file is 1200113 bytes in canonical form, the limit is 1048576");
  // A size failure has no line to point at.
  EXPECT_FALSE(d.line);

  // Two such strings stay within the limit.
  auto within = load_file("environments/a.toml",
                          document("Environment", "[spec.values]\na = '" + quotes + "'\nb = '" +
                                                      quotes + "'\n"));
  ASSERT_TRUE(within);
  // Two strings give about 800000 escaped characters, under the limit.
  EXPECT_GT(within->canonical.size(), 800'000u);
}

// Every header of the canonical form repeats its table's whole key path: a long key above many
// tables makes a canonical text far past the limit from a small file. Its length is told exactly,
// as for any text over the limit, without the text being built: the load holds little more than
// the limit.
TEST(LoadFile, ALongKeyPathRepeatedPastTheLimitIsCountedNotBuilt) {
  // 1500 inline tables under one 20000-character key become 1500 table headers in canonical form,
  // each repeating that key, so roughly 1500 × 20000 = 30000000 bytes come from an input under
  // 200000.
  const std::string key(20'000, 'k');
  std::string body = "[spec]\nprecedence = 1\nagentKind = \"vector\"\nselector = {}\n";
  body += "[spec.instances.\"sources.stdin.in1\".options." + key + "]\n";
  for (int i = 0; i < 1500; ++i)
    body += "a" + std::to_string(i) + " = { v = 1, w = 2, x = 3, y = 4, z = 5 }\n";
  const std::string text = document("Layer", body);
  ASSERT_LT(text.size(), 200'000u);
  auto table = parse::parse_document(text);
  ASSERT_TRUE(table);
  auto object = objects::read_object(std::move(*table));
  ASSERT_TRUE(object);
  // The exact length is computed outside the load by the same parse, read and write steps, so the
  // message can be checked for the exact number.
  const std::size_t length =
      canonical::write_document(objects::object_to_value(*object), types::index(object->kind), {})
          .size();
  ASSERT_GT(length, 30'000'000u);

  // Only allocations between start_counting and stop_counting are measured, so building the length
  // above does not count.
  ov::testing::start_counting();
  auto loaded = load_file("layers/a.toml", text);
  const ov::testing::MemoryUse used = ov::testing::stop_counting();
  ASSERT_FALSE(loaded);
  // Equality here means the whole message is shorter than 100 characters, so substr keeps all of
  // it.
  EXPECT_EQ(loaded.error().front().message.substr(0, 100),
            fmt::format("file is {} bytes in canonical form, the limit is 1048576", length));
  // Where counting is unavailable the bound is not checked; otherwise peak use must stay under 4
  // << 20, which is 4194304 bytes.
  if (ov::testing::memory_counted()) {
    EXPECT_LT(used.peak, 4 << 20) << used.peak / 1024 << " KiB held for a canonical text of "
                                  << length / 1024 << " KiB";
  }
}

}  // namespace
}  // namespace ov::spec::testing
