// Every importer writes the values it read, byte for byte: line feeds at the start of a string,
// ''' inside one, keys that are not bare and floats between -1 and 1 read back from the layer
// exactly as they stood in the input.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/alloy/importer.hpp"
#include "ov/core/canonical_json.hpp"
#include "ov/lscl/importer.hpp"
#include "ov/spec/toml_reader.hpp"
#include "ov/telegraf/hiera.hpp"
#include "ov/telegraf/import_conf.hpp"
#include "ov/vector/importer.hpp"
#include "scratch_dir.hpp"

namespace ov::import {
namespace {

using json = nlohmann::json;

// Every value stored under `key` at any depth of `value`.
void collect(const json& value, std::string_view key, std::vector<json>& out) {
  // Depth first over objects and arrays, every member whose key matches is appended, including
  // matches nested inside a match; scalars add nothing.
  if (value.is_object()) {
    for (const auto& [k, member] : value.items()) {
      if (k == key) out.push_back(member);
      collect(member, key, out);
    }
  } else if (value.is_array()) {
    for (const json& element : value) collect(element, key, out);
  }
}

// The layer's text read back; each wanted key must hold exactly the wanted value somewhere.
void expect_values(const std::string& importer, const std::string& text,
                   const std::vector<std::pair<std::string, json>>& wanted) {
  // The generated layer is parsed with the project's TOML reader. Each wanted value needs one
  // exactly_equal match anywhere in the layer.
  auto layer = toml::read(text, toml::ReadOptions{});
  ASSERT_TRUE(layer) << importer << ": " << layer.error().message << "\n" << text;
  for (const auto& [key, value] : wanted) {
    std::vector<json> found;
    collect(*layer, key, found);
    EXPECT_TRUE(std::ranges::any_of(found, [&](const json& v) { return ov::json::exactly_equal(v, value); }))
        << importer << ": " << key << " should be " << value.dump() << "\n" << text;
  }
}

// Each of these floats must read back as the same double, 1e-300 included.
const json floats = json::array({0.05, -0.5, 1e-300});

// Telegraf TOML with a "\n" separator, ''' inside a basic string, the quoted key "it's" and the
// float array must convert with no warnings. 1u is the integer 1.
TEST(ImportedValues, TelegrafKeepsSeparatorsQuotesKeysAndFloats) {
  auto file = telegraf::convert_file("telegraf.conf", R"([[outputs.file]]
files = ["stdout"]
separator = "\n"
template = "a'''b\nc"
"it's" = 1
g = [0.05, -0.5, 1e-300]
)",
                                     ImportOptions{});
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_TRUE(file->warnings.empty()) << file->warnings.front();
  expect_values("telegraf", file->text,
                {{"separator", "\n"}, {"template", "a'''b\nc"}, {"it's", 1u}, {"g", floats}});
}

// parse_config and convert_config share the warnings vector. YAML's 1.0e-300 must read back equal
// to the double 1e-300.
TEST(ImportedValues, VectorKeepsDelimitersAndKeysThatAreNotBare) {
  std::vector<std::string> warnings;
  auto document = vector::parse_config("vector.yaml", R"(sources:
  in:
    type: stdin
sinks:
  out:
    type: socket
    inputs: [in]
    "it's": 1
    g: [0.05, -0.5, 1.0e-300]
    framing:
      method: character_delimited
      character_delimited:
        delimiter: "\n"
    encoding:
      codec: text
      text: "'''\n"
)",
                                       warnings);
  ASSERT_TRUE(document) << document.error().full_text();
  auto file = vector::convert_config("vector.yaml", *document, ImportOptions{}, warnings);
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_TRUE(file->warnings.empty()) << file->warnings.front();
  expect_values("vector", file->text,
                {{"delimiter", "\n"}, {"it's", 1u}, {"g", floats}, {"text", "'''\n"}});
}

// The ruby code string begins with a line feed, and that first line feed must survive along with
// ''' in an added field.
TEST(ImportedValues, LogstashKeepsTheFirstLineFeedOfRubyCode) {
  logstash::PipelineState state;
  auto file = logstash::convert_file(state, "ruby.conf", "filter {\n  ruby { code => \"\nevent.set('a', 1)\n\" }\n"
                                     "  mutate { add_field => { \"q\" => \"x'''y\" } }\n}\n",
                                     ImportOptions{}, false);
  ASSERT_TRUE(file) << file.error().full_text();
  expect_values("logstash", file->text, {{"code", "\nevent.set('a', 1)\n"}, {"q", "x'''y"}});
}

// Alloy escapes inside quoted strings, \n and ''', must come out as the same characters, including
// the leading line feed of scrape_interval.
TEST(ImportedValues, AlloyKeepsEscapedLineFeedsAndQuotes) {
  auto file = alloy::convert_body("config.alloy", R"(loki.process "p" {
  forward_to = []
  stage.replace {
    expression = "\n"
    replace    = "a'''b\n"
  }
  stage.static_labels {
    values = { "it's" = "x" }
  }
}
prometheus.scrape "s" {
  targets    = []
  forward_to = []
  scrape_interval = "\n10s"
  g = [0.05, -0.5, 1e-300]
}
)",
                                  ImportOptions{});
  ASSERT_TRUE(file) << file.error().full_text();
  expect_values("alloy", file->text,
                {{"expression", "\n"}, {"replace", "a'''b\n"}, {"it's", "x"},
                 {"scrape_interval", "\n10s"}, {"g", floats}});
}

// A hiera.yaml with one common level produces exactly one file from data/common.yaml.
TEST(ImportedValues, HieraKeepsSeparatorsQuotesKeysAndFloats) {
  testing::ScratchDir tree("hiera-exact-values");
  tree.write("hiera.yaml", "version: 5\nhierarchy:\n  - name: common\n    path: common.yaml\n");
  tree.write("data/common.yaml", R"(telegraf::outputs:
  file:
    separator: "\n"
    template: "a'''b\nc"
    "it's": 1
    g: [0.05, -0.5, 1.0e-300]
)");
  auto run = hiera::import_hiera(tree.root, hiera::HieraOptions{});
  ASSERT_TRUE(run) << run.error().full_text();
  ASSERT_EQ(run->files.size(), 1u);
  expect_values("hiera", run->files[0].text,
                {{"separator", "\n"}, {"template", "a'''b\nc"}, {"it's", 1u}, {"g", floats}});
}

}  // namespace
}  // namespace ov::import
