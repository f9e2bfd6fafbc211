#include "ov/telegraf/plugins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

#include "scratch_dir.hpp"

#include "ov/spec/import/naming.hpp"
#include "ov/telegraf/import_conf.hpp"

namespace ov::telegraf {
namespace {

namespace fs = std::filesystem;

Result<import::ImportedFile> convert(const std::string& text) {
  return convert_plugins("t.conf", "imported-t", "layers/imported/t.toml", text, import::ImportOptions{});
}

using Strings = std::vector<std::string>;

TEST(TelegrafPlugins, InstanceKeysAliasesAndWarnings) {
  auto file = convert(R"(
interval = "10s"
outputs = 5
[agent]
  alias = "kept"
[[inputs.cpu]]
[[inputs.cpu]]
  alias = 5
[[inputs.cpu]]
  alias = "2"
[[inputs.exec]]
  alias = "Web Server"
[[inputs.exec]]
  alias = "web server"
[[inputs.exec]]
  alias = "!!!"
[inputs.CPU]
[inputs.net_stat]
[inputs]
  disk = 5
  mem = []
[[processors.enum]]
  alias = "A B"
[[processors.enum]]
  alias = "a-b"
)");
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_EQ(file->instances,
            (Strings{"inputs.cpu", "inputs.cpu.2", "inputs.cpu.2-2", "inputs.exec", "inputs.exec.web-server",
                     "inputs.exec.web-server-2", "inputs.net_stat", "processors.enum.a-b",
                     "processors.enum.a-b-2", "settings.agent"}));
  EXPECT_EQ(file->warnings, (Strings{
                                "inputs.CPU: plugin name not supported; skipped",
                                "inputs.cpu.2-2: alias 2 was taken; renamed",
                                "inputs.disk is not a table; skipped",
                                "inputs.exec.web-server-2: alias web server was taken; renamed",
                                "top-level interval is not imported",
                                "top-level outputs is not imported",
                                "processors.enum.a-b-2: alias a-b was taken; renamed",
                            }));
  EXPECT_NE(file->text.find("alias = \"kept\""), std::string::npos) << file->text;
}

// The keys and warnings of one plugin's tables as the plain search finds them: the counter
// tried from 2 for every table. The converter must give exactly these.
struct Keyed {
  Strings keys;
  Strings warnings;
};

Keyed keys_by_plain_search(const std::vector<std::optional<std::string>>& aliases) {
  std::set<std::string> taken;
  Keyed out;
  for (const auto& alias : aliases) {
    const std::string slug = alias ? import::slug(*alias, "_") : std::string();
    const std::string first = slug.empty() ? "inputs.cpu" : "inputs.cpu." + slug;
    std::string key = first;
    for (std::uint64_t n = 2; taken.contains(key); ++n)
      key = "inputs.cpu." + (slug.empty() ? std::string() : slug + "-") + std::to_string(n);
    if (!slug.empty() && key != first) out.warnings.push_back(key + ": alias " + *alias + " was taken; renamed");
    taken.insert(key);
    out.keys.push_back(key);
  }
  return out;
}

Keyed keys_by_converter(const std::vector<std::optional<std::string>>& aliases) {
  std::string text;
  for (const auto& alias : aliases) text += alias ? "[[inputs.cpu]]\n  alias = \"" + *alias + "\"\n" : "[[inputs.cpu]]\n";
  auto file = convert(text);
  if (!file) return {{file.error().full_text()}, {}};
  return {file->instances, file->warnings};
}

// Aliases that look like counted keys ("2", "a-2") and counted keys that meet them, in every
// order; instance lists come sorted, so the expected keys are listed sorted.
TEST(TelegrafPlugins, CountedKeysAndAliasesCollide) {
  const std::nullopt_t none = std::nullopt;
  const struct {
    std::vector<std::optional<std::string>> aliases;
    Strings keys;
    Strings warnings;
  } cases[] = {
      {{"2", none, none, none},
       {"inputs.cpu", "inputs.cpu.2", "inputs.cpu.3", "inputs.cpu.4"}, {}},
      {{none, none, "2", "2"},
       {"inputs.cpu", "inputs.cpu.2", "inputs.cpu.2-2", "inputs.cpu.2-3"},
       {"inputs.cpu.2-2: alias 2 was taken; renamed", "inputs.cpu.2-3: alias 2 was taken; renamed"}},
      {{"a", "A", "a-2", "a 2", "a"},
       {"inputs.cpu.a", "inputs.cpu.a-2", "inputs.cpu.a-2-2", "inputs.cpu.a-2-3", "inputs.cpu.a-3"},
       {"inputs.cpu.a-2: alias A was taken; renamed", "inputs.cpu.a-2-2: alias a-2 was taken; renamed",
        "inputs.cpu.a-2-3: alias a 2 was taken; renamed", "inputs.cpu.a-3: alias a was taken; renamed"}},
      {{"a-3", "a", "a", "a", "!!!", "!!!"},
       {"inputs.cpu", "inputs.cpu.2", "inputs.cpu.a", "inputs.cpu.a-2", "inputs.cpu.a-3", "inputs.cpu.a-4"},
       {"inputs.cpu.a-2: alias a was taken; renamed", "inputs.cpu.a-4: alias a was taken; renamed"}},
      {{"3", none, none, none, "3", "3-2"},
       {"inputs.cpu", "inputs.cpu.2", "inputs.cpu.3", "inputs.cpu.3-2", "inputs.cpu.3-2-2", "inputs.cpu.4"},
       {"inputs.cpu.3-2: alias 3 was taken; renamed", "inputs.cpu.3-2-2: alias 3-2 was taken; renamed"}},
  };
  for (const auto& c : cases) {
    Keyed plain = keys_by_plain_search(c.aliases);
    std::sort(plain.keys.begin(), plain.keys.end());
    EXPECT_EQ(plain.keys, c.keys);
    EXPECT_EQ(plain.warnings, c.warnings);
    const Keyed converted = keys_by_converter(c.aliases);
    EXPECT_EQ(converted.keys, c.keys);
    EXPECT_EQ(converted.warnings, c.warnings);
  }
}

// Long random runs of tables over a few aliases, many of them alike, and a file of thousands of
// tables: the converter agrees with the plain search on every key and every warning.
TEST(TelegrafPlugins, CountedKeysAgreeWithThePlainSearch) {
  const std::vector<std::optional<std::string>> written = {
      std::nullopt, std::nullopt, std::nullopt, "2", "3", "2-2", "a", "A", "a-2", "a 2", "a-2-2", "!!!", "x"};
  std::mt19937 random(36);
  std::vector<std::vector<std::optional<std::string>>> runs;
  for (int run = 0; run < 30; ++run) {
    runs.emplace_back();
    for (int i = 0; i < 150; ++i) runs.back().push_back(written[random() % written.size()]);
  }
  runs.emplace_back(3000, std::nullopt);
  for (int i = 0; i < 3000; i += 400) runs.back()[i] = std::to_string(i + 900);
  for (const auto& aliases : runs) {
    Keyed plain = keys_by_plain_search(aliases);
    std::sort(plain.keys.begin(), plain.keys.end());
    const Keyed converted = keys_by_converter(aliases);
    ASSERT_EQ(converted.keys, plain.keys);
    ASSERT_EQ(converted.warnings, plain.warnings);
  }
}

TEST(TelegrafPlugins, TagsAgentAndNothingToImport) {
  auto tags = convert("[global_tags]\nrack = 12\ndc = \"x\"\nflag = true\n");
  ASSERT_TRUE(tags);
  EXPECT_TRUE(tags->instances.empty());
  EXPECT_NE(tags->text.find("rack = \"12\""), std::string::npos) << tags->text;
  EXPECT_NE(tags->text.find("flag = \"true\""), std::string::npos);
  auto agent = convert("[agent]\n");
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->instances, Strings{"settings.agent"});
  for (const char* nothing : {"# only a comment\n", "[global_tags]\n", "[inputs]\ncpu = []\n"}) {
    auto refused = convert(nothing);
    ASSERT_FALSE(refused) << nothing;
    EXPECT_EQ(refused.error().full_text(), "t.conf: no plugins, [agent] or [global_tags]");
  }
  auto broken = convert("[inputs.cpu\n");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().full_text().starts_with("t.conf: not valid TOML at line 1, column "))
      << broken.error().full_text();
}

// "$INFLUX_TOKEN" is an environment variable to Telegraf, as "${T}" is.
TEST(TelegrafPlugins, CredentialsInClearAreWarnedAbout) {
  auto file = convert("[[outputs.influxdb]]\nusername = \"u\"\npassword = \"p\"\n"
                      "[[outputs.influxdb_v2]]\ntoken = \"$INFLUX_TOKEN\"\n[[outputs.http]]\ntoken = \"${T}\"\n");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->warnings, (Strings{"t.conf: outputs.influxdb.password holds a credential; "
                                     "replace it by a secret reference"}));
}

struct Dir : testing::ScratchDir {
  Dir() : ScratchDir("telegraf-import") {}
};

TEST(TelegrafImport, DirectoryFilesKeysOrderAndPaths) {
  Dir d;
  d.write("cpu.conf", "[[inputs.cpu]]\n");
  d.write("Z.conf", "[[inputs.mem]]\n");
  d.write("telegraf.d/cpu.conf", "[[inputs.cpu]]\n");
  d.write("telegraf.d/a.conf", "[[outputs.file]]\n");
  for (const char* skipped : {"A.CONF", "x.conf.bak", "x.toml", ".conf", "telegraf.d/deeper/y.conf"})
    d.write(skipped, "not toml [");
  fs::create_directories(d.root / "x.conf");
  auto files = import_conf(d.root, import::ImportOptions{});
  ASSERT_TRUE(files) << files.error().full_text();
  Strings sources, paths;
  for (const auto& f : *files) sources.push_back(f.source), paths.push_back(f.path);
  EXPECT_EQ(sources, (Strings{"Z.conf", "cpu.conf", "telegraf.d/a.conf", "telegraf.d/cpu.conf"}));
  EXPECT_EQ(paths, (Strings{"layers/imported/z.toml", "layers/imported/cpu.toml", "layers/imported/a.toml",
                            "layers/imported/cpu-2.toml"}));
  auto single = import_conf(d.root / "x.toml", import::ImportOptions{});
  ASSERT_FALSE(single);
  EXPECT_TRUE(single.error().full_text().starts_with("x.toml: not valid TOML")) << single.error().full_text();
  auto none = import_conf(d.root / "missing", import::ImportOptions{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "no *.conf files in " + (d.root / "missing").string());
}

TEST(TelegrafImport, LocalOverlaps) {
  std::vector<import::ImportedFile> files(1), local(3);
  files[0].instances = {"inputs.cpu", "inputs.cpu.2", "inputs.mem", "outputs.file", "settings.agent"};
  local[0].source = "mine.conf";
  local[0].instances = {"inputs.cpu.mine", "inputs.cpu.mine-2", "outputs.file"};
  local[1].source = "other.conf";
  local[1].instances = {"inputs.disk", "settings.agent"};
  local[2].source = "a.conf";  // listed after mine.conf: the local list's order, once per file
  local[2].instances = {"inputs.cpu", "inputs.cpu.2", "inputs.cpu.3"};
  EXPECT_EQ(local_overlaps(files, local), 2u);
  EXPECT_EQ(files[0].warnings,
            (Strings{"inputs.cpu: inputs.cpu is also in the local directory (mine.conf, a.conf); side by side, "
                     "Telegraf runs both",
                     "inputs.cpu.2: inputs.cpu is also in the local directory (mine.conf, a.conf); side by side, "
                     "Telegraf runs both"}));
  std::vector<import::ImportedFile> none(1);
  none[0].instances = {"inputs.net"};
  EXPECT_EQ(local_overlaps(none, local), 0u);
}

}  // namespace
}  // namespace ov::telegraf
