#include "ov/elastic/reading.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include "scratch_dir.hpp"

namespace ov::elastic {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Dir : testing::ScratchDir {
  Dir() : ScratchDir("beats-reading") {}
};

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
    d.write("h/filebeat.yml", c.setting + "\n");
    auto files = read_host_files(BeatKind::filebeat, d.root / "h/filebeat.yml");
    ASSERT_TRUE(files) << c.setting;
    std::vector<std::string> names;
    for (const auto& f : files->files[0].input_files) names.push_back(f.name);
    EXPECT_EQ(names, c.names) << c.setting;
  }
}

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
  auto deep = parse_yaml("f.yml", std::string(200, 'a') + std::string(200, '.') + "b: 1\n");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().full_text(), "f.yml: not valid YAML: nesting deeper than 128");
  auto broken = parse_yaml("f.yml", "a: [\n");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().full_text().starts_with("f.yml: not valid YAML: line ")) << broken.error().full_text();
}

}  // namespace
}  // namespace ov::elastic
