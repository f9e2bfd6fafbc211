#include "ov/spec/text_place.hpp"
#include "ov/telegraf/hiera.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ov/core/sha256.hpp"
#include "scratch_dir.hpp"

namespace ov::hiera {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

TEST(HieraPatterns, ParseAndMatch) {
  EXPECT_EQ(parse_pattern("nodes/%{trusted.certname}.yaml"),
            (std::vector<PathPiece>{{false, "nodes/"}, {true, "trusted.certname"}, {false, ".yaml"}}));
  EXPECT_EQ(parse_pattern("nodes/%{certname.yaml"), (std::vector<PathPiece>{{false, "nodes/"}, {false, "%{certname.yaml"}}));
  struct Case {
    std::string pattern, path;
    std::optional<std::vector<Capture>> want;
  } cases[] = {
      {"nodes/%{trusted.certname}.yaml", "nodes/web01.example.com.yaml",
       std::vector<Capture>{{"trusted.certname", "web01.example.com"}}},
      {"%{facts.os.family}/%{facts.os.release.major}.yaml", "RedHat/8.yaml",
       std::vector<Capture>{{"facts.os.family", "RedHat"}, {"facts.os.release.major", "8"}}},
      {"%{::environment}/*.yaml", "production/web.yaml", std::vector<Capture>{{"::environment", "production"}}},
      {"%{a}%{b}.yaml", "xy.yaml", std::vector<Capture>{{"a", "x"}, {"b", "y"}}},
      {"%{a}%{b}.yaml", "\xC3\xA9x.yaml", std::vector<Capture>{{"a", "\xC3\xA9"}, {"b", "x"}}},
      {"*.yaml", "b/x.yaml", std::nullopt},
      {"**/*.yaml", "b/x.yaml", std::vector<Capture>{}},
      {"**/*.yaml", "x.yaml", std::nullopt},
      {"**/*.yaml", "b/c/x.yaml", std::nullopt},
      {"nodes/%{certname.yaml", "nodes/%{certname.yaml", std::vector<Capture>{}},
      {"nodes/%{certname.yaml", "nodes/a.yaml", std::nullopt},
      {"%{role}.yaml", ".yaml", std::nullopt},
      {"%{role}.yaml", "web/x.yaml", std::nullopt},
      {"", "", std::nullopt},
      {"common.yaml", "common.yaml", std::vector<Capture>{}},
  };
  for (const Case& c : cases) EXPECT_EQ(match_pattern(parse_pattern(c.pattern), c.path), c.want) << c.pattern << " " << c.path;
}

TEST(HieraPatterns, LabelKeys) {
  const std::map<std::string, std::string> facts = {{"::datacenter", "dc"}, {"region", "zone"}};
  struct Case {
    std::string variable, want;
  } cases[] = {
      {"::datacenter", "dc"},       {" ::region ", "zone"},           {"facts.region", "zone"},
      {"facts.os.family", "os.family"}, {"trusted.extensions.pp_role", "pp_role"}, {"::fqdn", "host.name"},
      {"facts.networking.fqdn", "host.name"}, {"trusted.certname", "host.name"}, {"::Datacenter", "Datacenter"},
  };
  for (const Case& c : cases) EXPECT_EQ(label_key(c.variable, facts), c.want) << c.variable;
  EXPECT_EQ(label_key("::::datacenter", {{"datacenter", "dc"}}), "dc");
}

struct Tree : testing::ScratchDir {
  Tree() : ScratchDir("hiera-import") {}
};

constexpr const char* three_levels = R"(version: 5
defaults:
  datadir: data
hierarchy:
  - name: Per-node data
    path: nodes/%{trusted.certname}.yaml
  - name: Secrets
    lookup_key: eyaml_lookup_key
    data_hash: json_data
    path: secrets.yaml
  - name: Per-DC
    paths: ["dc/%{::datacenter}.yaml", "dc/%{::Datacenter}.yaml"]
  - name: Common data
    path: common.yaml
)";

TEST(HieraImport, LevelsSelectorsPrecedenceAndWarnings) {
  Tree t;
  t.write("hiera.yaml", three_levels);
  t.write("data/nodes/Web01.Example.com.yaml",
          "telegraf::inputs:\n  cpu:\n    percpu: true\ntelegraf::interval: 10s\ntelegraf::bogus: 1\nother: x\n");
  t.write("data/dc/fra.yaml", "telegraf::global_tags:\n  dc: fra\n");
  t.write("data/common.yaml", "telegraf::inputs:\n  mem: {}\ntelegraf::agent: {}\n");
  t.write("data/unmatched.yaml", "telegraf::inputs:\n  disk: {}\n");
  HieraOptions options;
  options.facts = {{"::datacenter", "dc"}};
  auto run = import_hiera(t.root, options);
  ASSERT_TRUE(run) << run.error().full_text();
  ASSERT_EQ(run->files.size(), 3u);
  const auto& node = run->files[0];
  EXPECT_EQ(node.path, "layers/hiera/per-node-data/web01.example.com.toml");
  EXPECT_EQ(node.source, "data/nodes/Web01.Example.com.yaml");
  EXPECT_NE(node.text.find("name = \"hiera-per-node-data-web01.example.com\""), std::string::npos) << node.text;
  EXPECT_NE(node.text.find("precedence = 400"), std::string::npos);
  EXPECT_NE(node.text.find("\"host.name\" = \"Web01.Example.com\""), std::string::npos) << node.text;
  EXPECT_EQ(node.instances, (Strings{"inputs.cpu", "settings.agent"}));
  EXPECT_EQ(node.warnings, (Strings{"telegraf::bogus is not a Telegraf setting the import knows; not imported"}));
  EXPECT_EQ(run->files[1].path, "layers/hiera/per-dc/fra.toml");
  EXPECT_NE(run->files[1].text.find("precedence = 200"), std::string::npos);
  EXPECT_EQ(run->files[2].path, "layers/hiera/common-data/common.toml");
  EXPECT_NE(run->files[2].text.find("selector = {}"), std::string::npos) << run->files[2].text;
  EXPECT_EQ(run->warnings,
            (Strings{"level Secrets: only yaml_data with path, paths, glob or globs is imported; skipped",
                     "telegraf::inputs is set at 2 levels with first-found lookup: in Puppet the most specific "
                     "one replaces the others, as layers they add up; remove instances a more specific level "
                     "drops with ensure = \"absent\""}));
}

TEST(HieraImport, MissingLabelKeysDeepMergesAndEqualNames) {
  Tree t;
  t.write("hiera.yaml",
          "version: 5\nhierarchy:\n  - name: role\n    globs: ['Web/%{::Role}.yaml', 'roles/*.yaml']\n"
          "  - name: common\n    path: common.yaml\n");
  t.write("data/Web/a.yaml", "telegraf::inputs: {cpu: {}}\ntelegraf::unknown: 1\n");
  t.write("data/roles/a.yaml", "telegraf::inputs: {cpu: {}}\n");
  t.write("data/roles/A.yaml", "telegraf::inputs: {mem: {}}\n");
  t.write("data/common.yaml",
          "lookup_options:\n  telegraf::inputs:\n    merge:\n      strategy: deep\ntelegraf::inputs: {disk: {}}\n");
  auto run = import_hiera(t.root, HieraOptions{});
  ASSERT_TRUE(run) << run.error().full_text();
  Strings paths;
  for (const auto& f : run->files) paths.push_back(f.path);
  // roles/A.yaml and roles/a.yaml share a name; the later one in walk order gets a suffix.
  EXPECT_EQ(paths, (Strings{"layers/hiera/role/a.toml", "layers/hiera/role/a-2.toml",
                            "layers/hiera/common/common.toml"}));
  EXPECT_EQ(run->files[0].source, "data/roles/A.yaml");
  EXPECT_EQ(run->files[1].source, "data/roles/a.yaml");
  EXPECT_EQ(run->files[1].warnings,
            (Strings{"layers/hiera/role/a.toml is taken by the layer of data/roles/A.yaml; imported as "
                     "layers/hiera/role/a-2.toml"}));
  EXPECT_NE(run->files[1].text.find("name = \"hiera-role-a-2\""), std::string::npos) << run->files[1].text;
  EXPECT_EQ(run->warnings,
            (Strings{"data/Web/a.yaml: %{::Role} has no label key (use --fact ::Role=LABEL); skipped"}));
}

// Data files and levels whose layer paths coincide each keep their layer; a level whose name
// gives no directory name gets one of its own.
TEST(HieraImport, CollidingPathsAndNamelessLevelsLoseNoLayer) {
  Tree t;
  t.write("hiera.yaml",
          "version: 5\nhierarchy:\n"
          "  - name: Teams\n    glob: 'teams/*/common.yaml'\n"
          "  - name: \"\u0423\u0437\u043b\u044b\"\n    path: 'dc/%{::dc}.yaml'\n"
          "  - name: '.'\n    path: 'dc/%{::dc}.yaml'\n"
          "  - name: per node\n    path: common.yaml\n"
          "  - name: Per Node\n    path: common.yaml\n");
  t.write("data/teams/a/common.yaml", "telegraf::inputs: {cpu: {}}\n");
  t.write("data/teams/b/common.yaml", "telegraf::inputs: {mem: {}}\n");
  t.write("data/teams/c/common.yaml", "telegraf::inputs: {disk: {}}\n");
  t.write("data/dc/dc1.yaml", "telegraf::inputs: {net: {}}\n");
  t.write("data/common.yaml", "telegraf::inputs: {swap: {}}\n");
  auto run = import_hiera(t.root, HieraOptions{});
  ASSERT_TRUE(run) << run.error().full_text();
  Strings paths, instances;
  for (const auto& f : run->files) {
    paths.push_back(f.path);
    for (const auto& i : f.instances) instances.push_back(i);
  }
  EXPECT_EQ(paths, (Strings{"layers/hiera/teams/common.toml", "layers/hiera/teams/common-2.toml",
                            "layers/hiera/teams/common-2-2.toml", "layers/hiera/level-2/dc1.toml",
                            "layers/hiera/level-3/dc1.toml", "layers/hiera/per-node/common.toml",
                            "layers/hiera/per-node/common-2.toml"}));
  EXPECT_EQ(instances, (Strings{"inputs.cpu", "inputs.mem", "inputs.disk", "inputs.net", "inputs.net",
                                "inputs.swap", "inputs.swap"}));
  EXPECT_EQ(run->files[1].source, "data/teams/b/common.yaml");
  EXPECT_EQ(run->files[1].warnings,
            (Strings{"layers/hiera/teams/common.toml is taken by the layer of data/teams/a/common.yaml; "
                     "imported as layers/hiera/teams/common-2.toml"}));
  EXPECT_EQ(run->files[6].warnings,
            (Strings{"layers/hiera/per-node/common.toml is taken by the layer of data/common.yaml; "
                     "imported as layers/hiera/per-node/common-2.toml"}));
  EXPECT_NE(run->files[3].text.find("name = \"hiera-level-2-dc1\""), std::string::npos) << run->files[3].text;
  ASSERT_GE(run->warnings.size(), 2u);
  EXPECT_EQ(run->warnings[0],
            "level \u0423\u0437\u043b\u044b: the name gives no directory name; its layers go to "
            "layers/hiera/level-2");
  EXPECT_EQ(run->warnings[1],
            "level .: the name gives no directory name; its layers go to layers/hiera/level-3");
}

TEST(HieraImport, DataFileNamesThatSlugToNothingStayVisible) {
  Tree t;
  t.write("hiera.yaml",
          "version: 5\nhierarchy:\n"
          "  - name: nodes\n    path: \"\u0423\u0437\u043b\u044b.yaml\"\n"
          "  - name: nodes\n    path: '\u00c9\u00e9.yaml'\n");
  t.write("data/\u0423\u0437\u043b\u044b.yaml", "telegraf::inputs: {cpu: {}}\n");
  t.write("data/\u00c9\u00e9.yaml", "telegraf::inputs: {mem: {}}\n");
  auto run = import_hiera(t.root, HieraOptions{});
  ASSERT_TRUE(run) << run.error().full_text();
  ASSERT_EQ(run->files.size(), 2u);
  // Each gets a name of its own, the same at every import (import::name_part).
  const auto part = [](std::string_view stem) { return "file-" + sha256::hex(sha256::of(stem)).substr(0, 8); };
  const std::string first = part("\u0423\u0437\u043b\u044b");
  EXPECT_EQ(run->files[0].path, "layers/hiera/nodes/" + first + ".toml");
  EXPECT_EQ(run->files[1].path, "layers/hiera/nodes/" + part("\u00c9\u00e9") + ".toml");
  EXPECT_EQ(run->files[0].warnings,
            (Strings{"data/\u0423\u0437\u043b\u044b.yaml: the name gives no valid name as it is; named "
                     "hiera-nodes-" + first}));
  EXPECT_NE(run->files[0].text.find("name = \"hiera-nodes-" + first + "\""), std::string::npos)
      << run->files[0].text;
}

TEST(HieraImport, Errors) {
  struct Case {
    std::string hiera, data, want;
  } cases[] = {
      {"version: 5.0\nhierarchy: [{path: a.yaml}]\n", "", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"version: '5'\nhierarchy: [{path: a.yaml}]\n", "", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"- 5\n", "", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"version: 5\nhierarchy: []\n", "", "hiera.yaml: no hierarchy"},
      {"version: 5\nhierarchy: [\n", "", "hiera.yaml: not valid YAML: "},
      {"version: 5\nhierarchy: [{path: a.yaml}]\n", "telegraf::inputs: {}\n",
       "data/a.yaml: no plugins, [agent] or [global_tags]"},
      {"version: 5\nhierarchy: [{path: a.yaml}]\n", "telegraf::inputs: text\n",
       "data/a.yaml: no plugins, [agent] or [global_tags]"},
      {"version: 5\nhierarchy: [{path: a.yaml}]\n", "telegraf::hostname:\ntelegraf::inputs: {cpu: {}}\n",
       "not representable as TOML: data/a.yaml: agent.hostname: null has no TOML form"},
      {"version: 5\nhierarchy: [{path: a.yaml}]\n", "a: [\n", "data/a.yaml: not valid YAML: "},
      {"version: 5\nhierarchy: [{path: a.yaml}]\n", "telegraf::agent: {}\n", "no data file of "},
  };
  for (const Case& c : cases) {
    Tree t;
    t.write("hiera.yaml", c.hiera);
    if (!c.data.empty()) t.write("data/a.yaml", c.data);
    auto run = import_hiera(t.root, HieraOptions{});
    ASSERT_FALSE(run) << c.hiera << c.data;
    EXPECT_TRUE(run.error().full_text().starts_with(c.want)) << run.error().full_text();
  }
}

// Every refusal of a hierarchy's files names the file, and the line and column where the reader
// knows one: text that is not UTF-8 in a data file or in hiera.yaml, a number brought under an
// imported key by an alias (at the alias), lines ended by carriage returns, nesting the layer
// cannot hold (at its key).
TEST(HieraImport, RefusalsNameTheFileAndThePlace) {
  const std::string hierarchy = "version: 5\nhierarchy: [{path: a.yaml}]\n";
  std::string nested = "1", too_deep = "inputs.cpu.x";
  for (int i = 0; i < 70; ++i) nested = "{a: " + nested + "}";
  for (int i = 0; i < 62; ++i) too_deep += ".a";
  struct Case {
    std::string name, hiera, data, want;
  } cases[] = {
      {"invalid UTF-8 in a data file", hierarchy,
       "telegraf::inputs:\n  cpu: {x: \"\xC3\xA9\xFF\"}\n",
       "data/a.yaml: line 2, column 14: stream did not contain valid UTF-8"},
      {"invalid UTF-8 in hiera.yaml", "version: 5\rhierarchy: [{path: \xFF}]\n", "",
       "hiera.yaml: line 2, column 20: stream did not contain valid UTF-8"},
      {"a number an alias brings under an imported key", hierarchy,
       "other: &big 1.0e999\ntelegraf::inputs:\n  cpu: {n: *big}\n",
       "data/a.yaml: line 3, column 12: \"telegraf::inputs\".cpu.n = 1.0e999 cannot be imported: " +
           std::string(import::kFloatOverflow)},
      {"lines ended by carriage returns", hierarchy, "telegraf::inputs:\r  cpu: {n: !!int x}\r",
       "data/a.yaml: not valid YAML: line 2, column 12: \"x\" cannot be read as !!int"},
      {"nesting past what a layer holds", hierarchy,
       "telegraf::inputs:\n  cpu:\n    x: " + nested + "\n",
       "not representable as TOML: data/a.yaml: " + ov::parse::literal_head(too_deep) +
           ": nesting deeper than 64"},
  };
  for (const Case& c : cases) {
    Tree t;
    t.write("hiera.yaml", c.hiera);
    if (!c.data.empty()) t.write("data/a.yaml", c.data);
    auto run = import_hiera(t.root, HieraOptions{});
    ASSERT_FALSE(run) << c.name;
    // hiera.yaml is read as every input file is, named by its whole path.
    const std::string want = c.want.starts_with("hiera.yaml:")
                                 ? "reading " + (t.root / "hiera.yaml").string() + c.want.substr(10)
                                 : c.want;
    const std::string got = run.error().full_text();
    EXPECT_EQ(got, want) << c.name;
  }
}

// A number of an imported Telegraf key that no layer holds ends the run at its place; the same
// number under keys the import does not take (other Puppet data) is no concern of it.
TEST(HieraImport, NumbersALayerCannotHoldAreRefusedWhereTheyStand) {
  const std::string range(import::kOutsideI64), overflow(import::kFloatOverflow),
      non_finite(import::kNonFinite);
  const std::string other = "profile::limit: .inf\ntelegraf::bogus: 1e400\nhuge: 99999999999999999999\n";
  struct Case {
    std::string data, want;
  } cases[] = {
      {other + "telegraf::inputs:\n  cpu: {n: 9223372036854775808}\n",
       "data/a.yaml: line 5, column 12: \"telegraf::inputs\".cpu.n = 9223372036854775808 cannot be imported: " + range},
      {"telegraf::inputs: {cpu: {}}\ntelegraf::metric_batch_size: -9223372036854775809\n",
       "data/a.yaml: line 2, column 30: \"telegraf::metric_batch_size\" = -9223372036854775809 cannot be imported: " +
           range},
      {"telegraf::outputs:\n  file:\n    - ratio: 1.5e999\n",
       "data/a.yaml: line 3, column 14: \"telegraf::outputs\".file[0].ratio = 1.5e999 cannot be imported: " + overflow},
      {"telegraf::global_tags: {x: .Inf}\n",
       "data/a.yaml: line 1, column 28: \"telegraf::global_tags\".x = .Inf cannot be imported: " + non_finite},
      {"telegraf::inputs: {cpu: {}}\ntelegraf::interval: .nan\n",
       "data/a.yaml: line 2, column 21: \"telegraf::interval\" = .nan cannot be imported: " + non_finite},
      {"\xEF\xBB\xBF" "telegraf::inputs:\n  cpu: {n: !!float 1e999}\n",
       "data/a.yaml: line 2, column 12: \"telegraf::inputs\".cpu.n = 1e999 cannot be imported: " + overflow},
      {"telegraf::inputs:\n  cpu:\n    n: !!int 99_999_999_999_999_999_999\n",
       "data/a.yaml: line 3, column 8: \"telegraf::inputs\".cpu.n = 99_999_999_999_999_999_999 cannot be imported: " +
           range},
  };
  for (const Case& c : cases) {
    Tree t;
    t.write("hiera.yaml", "version: 5\nhierarchy: [{path: a.yaml}]\n");
    t.write("data/a.yaml", c.data);
    auto run = import_hiera(t.root, HieraOptions{});
    ASSERT_FALSE(run) << c.data;
    EXPECT_EQ(run.error().full_text(), c.want);
  }

  Tree t;
  t.write("hiera.yaml", "version: 5\nhierarchy: [{path: a.yaml}]\n");
  t.write("data/a.yaml", other + "telegraf::inputs:\n  cpu: {big: 9223372036854775807, small: -9223372036854775808, "
                                 "zero: -0.0, huge: 1.0e300, tiny: 5.0e-324, float: !!float 1e3, "
                                 "thousand: 1_000, half: 1_000.5}\n");
  auto run = import_hiera(t.root, HieraOptions{});
  ASSERT_TRUE(run) << run.error().full_text();
  const std::string& text = run->files.at(0).text;
  EXPECT_TRUE(text.ends_with("big = 9223372036854775807\nfloat = 1000.0\nhalf = 1000.5\nhuge = 1e300\n"
                             "small = -9223372036854775808\nthousand = 1000\ntiny = 5e-324\nzero = -0.0\n"))
      << text;
}

// Levels "a" and "a-b" would both name their layer hiera-a-b-c; the later one gets "-2".
TEST(HieraImport, LayerNamesAreUniqueAcrossLevels) {
  Tree t;
  t.write("hiera.yaml", "version: 5\nhierarchy:\n  - name: a\n    path: x/b-c.yaml\n"
                        "  - name: a-b\n    path: y/c.yaml\n  - name: a b\n    path: y/c.yaml\n");
  t.write("data/x/b-c.yaml", "telegraf::inputs: {cpu: {}}\n");
  t.write("data/y/c.yaml", "telegraf::inputs: {mem: {}}\n");
  auto run = import_hiera(t.root, HieraOptions{});
  ASSERT_TRUE(run) << run.error().full_text();
  ASSERT_EQ(run->files.size(), 3u);
  Strings paths, names;
  for (const auto& f : run->files) {
    paths.push_back(f.path);
    const std::size_t at = f.text.find("name = \"");
    names.push_back(f.text.substr(at + 8, f.text.find('"', at + 8) - at - 8));
  }
  EXPECT_EQ(paths, (Strings{"layers/hiera/a/b-c.toml", "layers/hiera/a-b/c.toml", "layers/hiera/a-b/c-2.toml"}));
  EXPECT_EQ(names, (Strings{"hiera-a-b-c", "hiera-a-b-c-2", "hiera-a-b-c-2-2"}));
  EXPECT_TRUE(run->files[0].warnings.empty());
  EXPECT_EQ(run->files[1].warnings,
            (Strings{"data/y/c.yaml: the name hiera-a-b-c is taken by the layer of data/x/b-c.yaml; named "
                     "hiera-a-b-c-2"}));
  EXPECT_EQ(run->files[2].warnings,
            (Strings{"layers/hiera/a-b/c.toml is taken by the layer of data/y/c.yaml; imported as "
                     "layers/hiera/a-b/c-2.toml",
                     "data/y/c.yaml: the name hiera-a-b-c-2 is taken by the layer of data/y/c.yaml; named "
                     "hiera-a-b-c-2-2"}));
}

TEST(HieraImport, LinkLoopsInDataDirectoriesEnd) {
  Tree t;
  t.write("data/x/a.yaml", "telegraf::inputs: {cpu: {}}\n");
  fs::create_directory_symlink(t.root / "data", t.root / "data/x/loop");
  const auto files = find_data_files(t.root / "data");
  Strings texts;
  for (const auto& f : files) texts.push_back(f.text);
  EXPECT_EQ(texts, (Strings{"x/a.yaml"}));
}

}  // namespace
}  // namespace ov::hiera
