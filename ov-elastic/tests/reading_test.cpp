/*
 * Tests how Beats configuration is found and read. read_host_files picks a beat's own YAML file
 * from a host directory, or takes a named file, together with the input files that
 * filebeat.config.inputs.path matches. import_beats and parse_yaml refuse bad input with errors
 * that name the file and, where known, the line and column. The JSON helpers expand dotted keys
 * and take or set values by dotted path. Cases write their files into a scratch directory through
 * Dir.
 */
#include "ov/spec/text_place.hpp"
#include "ov/elastic/reading.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ov/elastic/import_beats.hpp"
#include "scratch_dir.hpp"

namespace ov::elastic {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A ScratchDir named beats-reading; root is its base, and write puts a text at a path relative to
// it.
struct Dir : testing::ScratchDir {
  Dir() : ScratchDir("beats-reading") {}
};

// In a host directory only the beat's own file name counts. filebeat.yml is chosen even though it
// mentions filebeat only in a comment, while a backup suffix, a hidden name, other YAML files and
// files in subdirectories are not taken. Given a file path instead, the host is the file's stem,
// here .filebeat. A directory without the kind's file fails, and so does a missing path, whose
// error begins with "reading" and the path.
TEST(BeatsReading, HostDirectoryKeepsTheBeatsOwnYamlFiles) {
  Dir d;
  const fs::path host = d.root / "host1";
  d.write("host1/filebeat.yml", "# filebeat: mentioned in a comment only\nx: 1\n");
  d.write("host1/filebeat.yaml.bak", "filebeat.inputs: []\n");
  d.write("host1/.filebeat.yml", "filebeat.inputs: []\n");
  d.write("host1/inputs.yml", "a: 1\n");
  d.write("host1/modules.d/x.yml", "filebeat.inputs: []\n");
  auto files = read_host_files(BeatKind::filebeat, host);
  ASSERT_TRUE(files) << files.error().full_text();
  EXPECT_EQ(files->host, "host1");
  ASSERT_EQ(files->files.size(), 1u);
  EXPECT_EQ(files->files[0].name, "filebeat.yml");
  auto hidden = read_host_files(BeatKind::filebeat, host / ".filebeat.yml");
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->host, ".filebeat");
  auto none = read_host_files(BeatKind::winlogbeat, host);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "no winlogbeat config in " + host.string());
  auto missing = read_host_files(BeatKind::filebeat, d.root / "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().full_text().starts_with("reading " + (d.root / "nowhere").string() + ": "));
}

// The glob in filebeat.config.inputs.path, written flat or nested, is resolved against the config
// file's directory, with ${path.config} standing for that directory. Names come back relative to
// that directory unless the pattern is absolute. * also matches non-YAML files, and *.yml includes
// filebeat.yml itself. A pattern that matches nothing gives an empty list, not an error.
TEST(BeatsReading, InputFilesOfConfigInputsPath) {
  Dir d;
  d.write("outside/o.yml", "- type: tcp\n");
  d.write("h/inputs.d/apache.yml", "- type: log\n");
  d.write("h/inputs.d/b.txt", "x");
  d.write("h/top.yml", "- type: udp\n");
  struct Case {
    std::string setting;
    std::vector<std::string> names;
  } cases[] = {
      {"filebeat.config.inputs.path: ${path.config}/inputs.d/*.yml", {"inputs.d/apache.yml"}},
      {"filebeat:\n  config:\n    inputs:\n      path: inputs.d/*.yml", {"inputs.d/apache.yml"}},
      {"filebeat.config.inputs.path: inputs.d/*", {"inputs.d/apache.yml", "inputs.d/b.txt"}},
      {"filebeat.config.inputs.path: '*.yml'", {"filebeat.yml", "top.yml"}},
      {"filebeat.config.inputs.path: " + (d.root / "outside").string() + "/*.yml",
       {(d.root / "outside/o.yml").string()}},
      {"filebeat.config.inputs.path: missing.d/*.yml", {}},
  };
  for (const Case& c : cases) {
    // Every case rewrites the same config file; files from earlier cases stay in place, and only
    // the setting changes.
    d.write("h/filebeat.yml", c.setting + "\n");
    auto files = read_host_files(BeatKind::filebeat, d.root / "h/filebeat.yml");
    ASSERT_TRUE(files) << c.setting;
    std::vector<std::string> names;
    for (const auto& f : files->files[0].input_files) names.push_back(f.name);
    EXPECT_EQ(names, c.names) << c.setting;
  }
}

// Every refusal of a configuration names its file, and the line and column where the reader knows
// one: lines ended as libyaml ends them, a fault in an aliased node at the alias, a long literal
// cut to its head, an alias bomb at the alias that crosses the bound, and nesting the layer cannot
// hold at its key.
TEST(BeatsReading, RefusalsNameTheFileAndThePlace) {
  const std::string input = "filebeat.inputs:\n  - type: log\n    paths: [/var/log/a.log]\n";
  // nested wraps 1 in 70 maps. too_deep is the path the error is expected to give, from the
  // layer's root down to the first value that is too deep.
  std::string nested = "1", too_deep = "spec.instances.\"inputs.log-1\".options.streams[0].fields";
  for (int i = 0; i < 70; ++i) nested = "{a: " + nested + "}";
  for (int i = 0; i < 26; ++i) too_deep += ".a";  // the first value past the loader's 32 levels
  // bomb anchors a list of 100,000 x's under tags, then lists 401 aliases of it on one line under
  // fields. The text stays small, so what is refused is the expanded size.
  std::string bomb =
      input + "    tags: &t [" + std::string(100'000, 'x') + "]\n    fields: {l: [*t";
  for (int i = 0; i < 400; ++i) bomb += ", *t";
  bomb += "]}\n";
  struct Case {
    std::string name, text, want;  // `want`: the error's text after the file's path
  } cases[] = {
      {"invalid UTF-8", input + "    tags: [\"\xC3\xA9\xFF\"]\n",
       ": line 4, column 14: stream did not contain valid UTF-8"},
      {"invalid UTF-8 after carriage returns",
       "filebeat.inputs:\r  - type: log\r    tags: [\xC3]\r",
       ": line 3, column 12: stream did not contain valid UTF-8"},
      // A merge key is read where it stands, before the alias of what it merges.
      {"a fault of a merged node", input + "    fields: {<<: &m {n: !!int abc}, x: *m}\n",
       "filebeat.yml: not valid YAML: line 4, column 25: \"abc\" cannot be read as !!int"},
      {"lines ended by carriage returns", "filebeat.inputs:\r  - type: log\r    n: !!int x\r",
       "filebeat.yml: not valid YAML: line 3, column 8: \"x\" cannot be read as !!int"},
      {"lines ended by NEL and LS",
       "filebeat.inputs:\xC2\x85  - type: log\xE2\x80\xA8    n: !!int x\n",
       "filebeat.yml: not valid YAML: line 3, column 8: \"x\" cannot be read as !!int"},
      {"a long literal", input + "    n: !!int " + std::string(1 << 20, '9') + "x\n",
       "filebeat.yml: not valid YAML: line 4, column 8: \"" + std::string(100, '9') +
           "\u2026\" cannot be read as !!int"},
      // The 336th alias is the first past the bound: 335 copies of the list fit in it.
      {"an alias bomb", bomb,
       "filebeat.yml: not valid YAML: line 5, column 1358: aliases expand to more than 33554432 "
       "bytes"},
      {"nesting past what a layer holds", input + "    fields: " + nested + "\n",
       "not representable as TOML: filebeat.yml: " + ov::parse::literal_head(too_deep) +
           ": nesting deeper than 32"},
  };
  // Read failures start with "reading" and the path, followed by the case's text. Parse and TOML
  // failures name filebeat.yml themselves and are compared whole.
  for (const Case& c : cases) {
    Dir d;
    d.write("h/filebeat.yml", c.text);
    auto imported =
        import_beats(BeatKind::filebeat, d.root / "h/filebeat.yml", import::ImportOptions{});
    ASSERT_FALSE(imported) << c.name;
    const std::string got = imported.error().full_text();
    const std::string path = (d.root / "h/filebeat.yml").string();
    if (c.want.starts_with(": ")) {
      EXPECT_EQ(got, "reading " + path + c.want) << c.name;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

// expand_dotted_keys turns a.b keys into nested maps, inside arrays too. A dotted key replaces a
// plain scalar and merges into an existing map, where it wins. take_path removes the value, prunes
// the maps it leaves empty, and returns nothing when a step is not a map. set_path leaves a
// non-map step untouched and creates any missing maps.
TEST(BeatsValues, DottedKeysAndPaths) {
  EXPECT_EQ(expand_dotted_keys(json{{"a", 1}, {"a.b", 2}}), (json{{"a", {{"b", 2}}}}));
  EXPECT_EQ(expand_dotted_keys(json{{"a", {{"x", 1}, {"y", 2}}}, {"a.y", 3}}), (json{{"a", {{"x", 1}, {"y", 3}}}}));
  EXPECT_EQ(expand_dotted_keys(json::array({json{{"p.q", 1}}})), json::array({json{{"p", {{"q", 1}}}}}));
  json t = {{"a", {{"b", 1}}}};
  EXPECT_EQ(take_path(t, "a.b"), json(1));
  EXPECT_EQ(t, json::object());
  json five = {{"a", 5}};
  EXPECT_FALSE(take_path(five, "a.b"));
  set_path(five, "a.b", 1);
  EXPECT_EQ(five, (json{{"a", 5}}));
  json empty = json::object();
  set_path(empty, "x.y.z", true);
  EXPECT_EQ(empty, (json{{"x", {{"y", {{"z", true}}}}}}));
  // 200 a's followed by 200 dots split into a path deeper than 128. The error gives the quoted key
  // cut to its first 100 characters, the quote among them, followed by an ellipsis.
  auto deep = parse_yaml("f.yml", std::string(200, 'a') + std::string(200, '.') + "b: 1\n");
  ASSERT_FALSE(deep);
  // Named by its key, cut to its head.
  EXPECT_EQ(deep.error().full_text(),
            "f.yml: not valid YAML: \"" + std::string(99, 'a') + "\u2026: nesting deeper than 128");
  // dotted holds 125 b's inside l[0], with c.d below it. The depth refused is the one after
  // expansion, and the error's path quotes the dotted keys as written, cut to 100 characters.
  std::string dotted = "b";
  for (int i = 0; i < 124; ++i) dotted += ".b";
  auto after_expansion = parse_yaml("f.yml", "l: [{" + dotted + ": {c.d: 1}}]\n");
  ASSERT_FALSE(after_expansion);
  const std::string path = "l[0].\"" + dotted + "\".\"c.d\"";
  EXPECT_EQ(after_expansion.error().full_text(),
            "f.yml: not valid YAML: " + path.substr(0, 100) + "\u2026: nesting deeper than 128");
  // An unclosed flow sequence fails with the parser's line number in the message.
  auto broken = parse_yaml("f.yml", "a: [\n");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().full_text().starts_with("f.yml: not valid YAML: line ")) << broken.error().full_text();
}

}  // namespace
}  // namespace ov::elastic
