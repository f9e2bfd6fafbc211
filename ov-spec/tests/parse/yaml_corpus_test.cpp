// The YAML reader over the public yaml-test-suite: it refuses what libyaml, the parser the agents
// read YAML with, refuses, and reads each valid text's first document as the suite writes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "ov/spec/yaml_reader.hpp"

namespace ov::yaml {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path suite = fs::path(OV_SHARED_DIR) / "corpus/yaml-test-suite/cases";

// Invalid texts that libyaml itself accepts, and so the agents' readers too.
const std::set<std::string> accepted_by_libyaml = {
    "9C9N",    "9HCY", "9JBA", "CVW2", "DK95/01", "EB22", "G5U8",     "MUS6/00",
    "MUS6/01", "QB6E", "RHX7", "S98Z", "SU5Z",    "X4QW", "Y79Y/003", "YJV2",
};

// Valid texts whose first document libyaml reads otherwise than the suite.
const std::map<std::string, std::string> read_otherwise_by_libyaml = {
    {"652Z", "libyaml takes \"?foo\" in a flow mapping as the key \"foo\""},
    {"HM87/01", "libyaml takes \"?x\" in a flow sequence as a mapping of the key \"x\""},
    {"JEF9/02", "libyaml drops the trailing white space of a kept block scalar"},
    {"L24T/01", "libyaml keeps the trailing line of spaces without its line break"},
    {"Y2GN", "libyaml ends the anchor \"&an:chor\" at its colon"},
};

constexpr const char* kLibyamlRefuses = "libyaml refuses it";
constexpr const char* kKeyNotText = "a mapping key that is not a scalar has no JSON form";
constexpr const char* kBinary = "a !!binary value is not read";
constexpr const char* kKeyNull = "a null mapping key would be read as the text key \"\"";

// Valid texts that are refused, and why.
const std::map<std::string, std::string> refused_valid = [] {
  std::map<std::string, std::string> out;
  for (const char* id :
       {"2JQS",    "2LFX",     "2SXE",    "4ABK",    "4MUZ/00", "4MUZ/01", "4MUZ/02", "58MP",
        "5MUD",    "5T43",     "6BCT",    "6CA3",    "6LVF",    "6M2F",    "7Z25",    "8XYN",
        "96NN/00", "96NN/01",  "9SA2",    "A2M4",    "BEC7",    "CFD4",    "DBG4",    "DK3J",
        "DK95/00", "DK95/03",  "DK95/04", "FP8R",    "FRK4",    "HM87/00", "HWV9",    "K3WX",
        "M2N8/00", "M7A3",     "MUS6/05", "MUS6/06", "NHX8",    "NJ66",    "NKF9",    "Q5MG",
        "QT73",    "R4YG",     "S3PD",    "SM9W/01", "UKK6/00", "UT92",    "VJP3/01", "W4TN",
        "W5VH",    "Y79Y/001", "Y79Y/010"})
    out[id] = kLibyamlRefuses;
  for (const char* id : {"4FJ6", "6BFJ", "6PBE", "9MMW", "KK5P", "LX3P", "M2N8/01", "M5DY", "Q9WF",
                         "RZP5", "SBG9", "V9D5", "X38W", "XW4D"})
    out[id] = kKeyNotText;
  out["565N"] = kBinary;
  for (const char* id : {"DFF7", "FH7J", "PW8X"}) out[id] = kKeyNull;
  return out;
}();

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The first of the JSON values in.json holds, one per document; null when it holds none.
json first_document(const fs::path& path) {
  const std::string text = contents(path);
  json value;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return value;
  std::istringstream in(text);
  in >> value;
  return value;
}

TEST(YamlCorpus, TestSuite) {
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no corpus at " << suite;
  std::set<fs::path> cases;
  for (const auto& entry : fs::recursive_directory_iterator(suite))
    if (entry.path().filename() == "in.yaml") cases.insert(entry.path().parent_path());
  ASSERT_FALSE(cases.empty());
  ReadOptions options;
  options.schema = Schema::core12;
  std::size_t compared = 0;
  for (const fs::path& dir : cases) {
    const std::string id = dir.lexically_relative(suite).generic_string();
    const auto read = yaml::read(contents(dir / "in.yaml"), options);
    if (fs::exists(dir / "error")) {
      EXPECT_EQ(read.has_value(), accepted_by_libyaml.contains(id)) << id << " (invalid)";
      continue;
    }
    if (const auto refused = refused_valid.find(id); refused != refused_valid.end()) {
      ASSERT_FALSE(read) << id << " (valid) is read, though listed: " << refused->second;
      // Refused for the reason given: the parser's own refusals name no rule of this reader.
      const bool key_not_text = read.error().message.ends_with("a mapping key is not a scalar");
      EXPECT_EQ(key_not_text, refused->second == kKeyNotText) << id << ": " << read.error().message;
      const bool tag_not_read = read.error().message.ends_with("cannot be read as !!binary");
      EXPECT_EQ(tag_not_read, refused->second == kBinary) << id << ": " << read.error().message;
      const bool key_null = read.error().message.ends_with("is null; quote it to make it a text");
      EXPECT_EQ(key_null, refused->second == kKeyNull) << id << ": " << read.error().message;
      continue;
    }
    ASSERT_TRUE(read) << id << " (valid): " << read.error().message;
    if (!fs::exists(dir / "in.json")) continue;
    const json want = first_document(dir / "in.json");
    if (read_otherwise_by_libyaml.contains(id)) {
      EXPECT_NE(*read, want) << id << " reads as the suite, though listed";
      continue;
    }
    EXPECT_EQ(*read, want) << id;
    ++compared;
  }
  EXPECT_GT(compared, 200u);
}

}  // namespace
}  // namespace ov::yaml
