#include "ov/vector/importer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace ov::vector {
namespace {

namespace fs = std::filesystem;

class VectorImport : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ov-vector-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(VectorImport, ParseFormatsAndErrors) {
  std::vector<std::string> warnings;
  const struct {
    std::string_view label;
    std::string_view text;
    std::string_view result;  // compact JSON, or the error's text
  } cases[] = {
      {"a.toml", "x = 1\n[sinks.out]\ntype = \"console\"", R"({"sinks":{"out":{"type":"console"}},"x":1})"},
      {"a.TOML", "x = 1", R"({"x":1})"},
      {"a.yaml", "x: yes\ny: true\nz: 010\n", R"({"x":"yes","y":true,"z":10})"},
      {"a.conf", "x: 1", R"({"x":1})"},
      {"a.json", R"({"x": [1, 2.5]})", R"({"x":[1,2.5]})"},
      {"a.yaml", "", "{}"},
      {"a.json", "null", "{}"},
      {"a.json", "[1]", "a.json: the top level is not a table"},
      {"a.json", "{\n\"x\": }", "a.json: not valid JSON: "},
      {"a.toml", "x = = 1", "a.toml: not valid TOML at line 1, column "},
      {"a.yml", "x: [1", "a.yml: not valid YAML: "},
  };
  for (const auto& c : cases) {
    auto parsed = parse_config(c.label, c.text, warnings);
    const std::string got = parsed ? parsed->dump() : parsed.error().full_text();
    EXPECT_EQ(got.substr(0, c.result.size()), c.result) << c.label << " " << c.text;
  }
  auto json_error = parse_config("a.json", "{\n\"x\": }", warnings);
  ASSERT_NE(json_error.error().payload<import::ParseErrorLine>(), nullptr);
  EXPECT_EQ(json_error.error().payload<import::ParseErrorLine>()->line, 2u);
}

TEST_F(VectorImport, ConversionRenamesTypesAndInputs) {
  const nlohmann::json document = nlohmann::json::parse(R"({
    "data_dir": "/var/lib/vector",
    "api": {"enabled": true},
    "sources": {"My Source": {"type": "file"}, "orvelle_in": {"type": "stdin"}, "!!": {"type": "stdin"},
                "bad": 3, "a b": {"type": "demo_logs"}, "a-b": {"type": "demo_logs"}},
    "transforms": {"app.logs": {"type": "remap", "inputs": ["My Source.errors", "app.logs", "x"]},
                   "t2": {"type": "aws-s3"}, "t3": {"type": 5}, "t4": {"inputs": "My Source"}},
    "sinks": {"out": {"type": "console", "inputs": "My Source", "auth": {"password": "p"},
                      "token": "SECRET[vault.token]"}},
    "enrichment_tables": 5
  })");
  auto file = convert_config("vector.yaml", document, import::ImportOptions{}, {});
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_EQ(file->path, "layers/imported/vector.toml");
  EXPECT_EQ(file->instances,
            (std::vector<std::string>{"settings.global", "sinks.console.out", "sources.demo_logs.a-b",
                                      "sources.file.my-source", "sources.stdin.c_",
                                      "sources.stdin.c_orvelle_in", "transforms.remap.app-logs"}));
  const std::vector<std::string> expected = {
      "top-level \"api\" is not imported",
      "enrichment_tables is not a table; skipped",
      "sources.!!: renamed to \"c_\" (component ids are [a-z0-9_-]; orvelle* is reserved)",
      "sources.My Source: renamed to \"my-source\" (component ids are [a-z0-9_-]; orvelle* is reserved)",
      "sources.a b: renamed to \"a-b\" (component ids are [a-z0-9_-]; orvelle* is reserved)",
      "sources.bad is not a table; skipped",
      "sources.orvelle_in: renamed to \"c_orvelle_in\" (component ids are [a-z0-9_-]; orvelle* is "
      "reserved)",
      "transforms.app.logs: renamed to \"app-logs\" (component ids are [a-z0-9_-]; orvelle* is "
      "reserved)",
      // The token is a SECRET[…] reference; the password is in clear.
      "vector.yaml: sinks.console.out.auth.password holds a credential; replace it by a secret "
      "reference",
      "transforms.t2: type \"aws-s3\" not supported; skipped",
      "transforms.t3 has no type; skipped",
      "transforms.t4 has no type; skipped",
  };
  ASSERT_GE(file->warnings.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(file->warnings.begin(),
                                     file->warnings.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  for (std::string_view fragment : {"\"my-source.errors\"", "\"app.logs\"", "inputs = [\"my-source\"]"})
    EXPECT_NE(file->text.find(fragment), std::string::npos) << fragment << "\n" << file->text;
}

TEST_F(VectorImport, DirectoriesAndPerKindFiles) {
  write("cfg/a.toml", "[sources.in]\ntype = \"stdin\"\n");
  write("cfg/a.yaml", "sinks:\n  out:\n    type: console\n    inputs: [in]\n");
  write("cfg/VECTOR.TOML", "x = 1\n");
  write("cfg/notes.txt", "ignored");
  write("cfg/sources/app.yaml", "type: file\ninclude: [\"/var/log/*.log\"]\n");
  write("cfg/sources/app.toml", "type = \"stdin\"\n");
  write("cfg/sinks/out.json", R"({"type": "console", "inputs": ["app"]})");
  auto files = import_vector(dir_ / "cfg", import::ImportOptions{});
  ASSERT_TRUE(files) << files.error().full_text();
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[0].source, "a.toml");
  EXPECT_EQ((*files)[0].path, "layers/imported/a.toml");
  EXPECT_EQ((*files)[1].source, "a.yaml");
  EXPECT_EQ((*files)[1].path, "layers/imported/a-2.toml");
  EXPECT_EQ((*files)[2].source, "cfg.d");
  EXPECT_EQ((*files)[2].path, "layers/imported/cfg.toml");
  // app.yaml comes after app.toml and replaces it.
  EXPECT_EQ((*files)[2].instances,
            (std::vector<std::string>{"sinks.console.out", "sources.file.app"}));

  write("only/readme.md", "x");
  auto none = import_vector(dir_ / "only", import::ImportOptions{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "no Vector config files in " + (dir_ / "only").string());

  write("empty.yaml", "");
  auto empty = import_vector(dir_ / "empty.yaml", import::ImportOptions{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().full_text(), "empty.yaml: no components or global options");

  write("vector.conf", "sources:\n  in:\n    type: stdin\n");
  auto direct = import_vector(dir_ / "vector.conf", import::ImportOptions{});
  ASSERT_TRUE(direct) << direct.error().full_text();
  EXPECT_EQ(direct->at(0).instances, std::vector<std::string>{"sources.stdin.in"});

  auto missing = import_vector(dir_ / "missing", import::ImportOptions{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(),
            "reading " + (dir_ / "missing").string() + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ov::vector
