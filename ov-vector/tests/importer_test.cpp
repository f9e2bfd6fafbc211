#include "ov/spec/text_place.hpp"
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
      {"a.yaml", "x: !!float 5\ny: \"\\N\\_\"\nz: >+\n  a\n\n", "{\"x\":5.0,\"y\":\"\xC2\x85\xC2\xA0\",\"z\":\"a\\n\\n\"}"},
      {"a.yaml", "x: 1\ny: !!int abc\n", "a.yaml: not valid YAML: line 2, column 4: \"abc\" cannot be read as !!int"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_config(c.label, c.text, warnings);
    const std::string got = parsed ? parsed->dump() : parsed.error().full_text();
    EXPECT_EQ(got.substr(0, c.result.size()), c.result) << c.label << " " << c.text;
  }
  for (const auto& [label, text] : {std::pair{"a.json", "{\n\"x\": }"}, std::pair{"a.yaml", "x: 1\ny: !!int abc\n"}}) {
    auto error = parse_config(label, text, warnings);
    ASSERT_NE(error.error().payload<import::ParseErrorLine>(), nullptr) << label;
    EXPECT_EQ(error.error().payload<import::ParseErrorLine>()->line, 2u) << label;
  }
}

// Every refusal of a configuration names its file, and the line and column where the reader knows
// one (lines ended as the file's reader ends them), a fault in an aliased node at the alias, a long
// literal cut to its head, an alias bomb at the alias that crosses the bound, and nesting the layer
// cannot hold at its key.
TEST_F(VectorImport, RefusalsNameTheFileAndThePlace) {
  const std::string source = "sources:\n  in:\n    type: stdin\n";
  std::string nested = "1", too_deep = "spec.instances.\"sources.stdin.in\".options.x";
  for (int i = 0; i < 70; ++i) nested = "{a: " + nested + "}";
  for (int i = 0; i < 28; ++i) too_deep += ".a";  // the first value past the loader's 32 levels
  std::string bomb = source + "    t: &t " + std::string(100'000, 'x') + "\n    l: [*t";
  for (int i = 0; i < 400; ++i) bomb += ", *t";
  bomb += "]\n";
  struct Case {
    std::string name, file, text, want;  // `want`: the error's text after the file's path
  } cases[] = {
      {"invalid UTF-8 in YAML", "a.yaml", source + "    x: \"\xC3\xA9\xFF\"\n",
       ": line 4, column 10: stream did not contain valid UTF-8"},
      {"invalid UTF-8 after a carriage return in YAML", "a.yml", "sources:\r  in: \xFF\r",
       ": line 2, column 7: stream did not contain valid UTF-8"},
      {"invalid UTF-8 after a carriage return in TOML", "a.toml", "x = 1\r\ny = 2 # \r \xFF\n",
       ": line 2, column 11: stream did not contain valid UTF-8"},
      {"a fault of a node an alias brings in", "a.yaml",
       source + "    x: {<<: &m {n: !!int abc}, y: *m}\n",
       "a.yaml: not valid YAML: line 4, column 35: \"abc\" cannot be read as !!int (in *m, at line "
       "4, column 20)"},
      {"lines ended by carriage returns", "a.yaml", "sources:\r  in:\r    n: !!int x\r",
       "a.yaml: not valid YAML: line 3, column 8: \"x\" cannot be read as !!int"},
      {"a long literal", "a.yaml", source + "    n: !!float " + std::string(1 << 20, '9') + "x\n",
       "a.yaml: not valid YAML: line 4, column 8: \"" + std::string(100, '9') +
           "\u2026\" cannot be read as !!float"},
      // The 336th alias is the first past the bound: 335 copies of the text fit in it.
      {"an alias bomb", "a.yaml", bomb,
       "a.yaml: not valid YAML: line 5, column 1349: aliases expand to more than 33554432 bytes"},
      {"nesting past what a layer holds", "a.yaml", source + "    x: " + nested + "\n",
       "not representable as TOML: a.yaml: " + ov::parse::literal_head(too_deep) +
           ": nesting deeper than 32"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "cfg");
    write("cfg/" + c.file, c.text);
    auto imported = import_vector(dir_ / "cfg" / c.file, import::ImportOptions{});
    ASSERT_FALSE(imported) << c.name;
    const std::string got = imported.error().full_text();
    if (c.want.starts_with(": ")) {
      EXPECT_EQ(got, "reading " + (dir_ / "cfg" / c.file).string() + c.want) << c.name;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

// A number no layer holds as written ends the import at its place, named by file and key; it never
// becomes another number or a text.
TEST_F(VectorImport, NumbersALayerCannotHoldAreRefusedWhereTheyStand) {
  const std::string range(import::kOutsideI64), overflow(import::kFloatOverflow),
      non_finite(import::kNonFinite);
  const struct {
    std::string label, text, want;
  } cases[] = {
      {"v.yaml", "sinks:\n  out:\n    type: console\n    n: -9223372036854775809\n",
       "v.yaml: line 4, column 8: sinks.out.n = -9223372036854775809 cannot be imported: " + range},
      {"v.yaml", "sinks:\n  out:\n    n: [1, 9223372036854775808]\n",
       "v.yaml: line 3, column 12: sinks.out.n[1] = 9223372036854775808 cannot be imported: " + range},
      {"v.yml", "data_dir: x\nbatch: {max: 18446744073709551615}\n",
       "v.yml: line 2, column 14: batch.max = 18446744073709551615 cannot be imported: " + range},
      {"v.yaml", "x: 0x10000000000000000\n", "v.yaml: line 1, column 4: x = 0x10000000000000000 cannot be imported: " + range},
      {"v.yaml", "r: 1e400\n", "v.yaml: line 1, column 4: r = 1e400 cannot be imported: " + overflow},
      {"v.yaml", "r: -.inf\n", "v.yaml: line 1, column 4: r = -.inf cannot be imported: " + non_finite},
      {"v.yaml", "\"\u00e9t\u00e9\": {r: .NaN}\n",
       "v.yaml: line 1, column 12: \"\u00e9t\u00e9\".r = .NaN cannot be imported: " + non_finite},
      {"sources/app.yaml", "type: file\nr: +.Inf\n",
       "sources/app.yaml: line 2, column 4: r = +.Inf cannot be imported: " + non_finite},
      {"v.json", "{\"sinks\": {\"out\": {\"type\": \"console\",\n  \"n\": -9223372036854775809}}}",
       "v.json: line 2, column 8: sinks.out.n = -9223372036854775809 cannot be imported: " + range},
      {"v.json", "{\"n\": [0, 18446744073709551615]}",
       "v.json: line 1, column 11: n[1] = 18446744073709551615 cannot be imported: " + range},
      {"v.json", "{\"\u00e9\": 9223372036854775808}",
       "v.json: line 1, column 7: \"\u00e9\" = 9223372036854775808 cannot be imported: " + range},
      {"v.json", "{\"r\": -1.5e309}", "v.json: line 1, column 7: r = -1.5e309 cannot be imported: " + overflow},
      {"v.toml", "[sinks.out]\ntype = \"console\"\nn = -9223372036854775809\n",
       "v.toml: line 3, column 5: sinks.out.n = -9223372036854775809 cannot be imported: " + range},
      {"v.toml", "r = [0.5, 1e400]\n", "v.toml: line 1, column 11: r[1] = 1e400 cannot be imported: " + overflow},
      // A byte-order mark counts no column, and moves no place.
      {"v.toml", "\xEF\xBB\xBF" "r = nan\n", "v.toml: line 1, column 5: r = nan cannot be imported: " + non_finite},
      {"v.yaml", "\xEF\xBB\xBF" "sinks:\n  out:\n    type: console\nr:\n- 1e400\n",
       "v.yaml: line 5, column 3: r[0] = 1e400 cannot be imported: " + overflow},
      {"v.yaml", "\xEF\xBB\xBF" "r: !!int 9223372036854775808\n",
       "v.yaml: line 1, column 4: r = 9223372036854775808 cannot be imported: " + range},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    auto parsed = parse_config(c.label, c.text, warnings);
    ASSERT_FALSE(parsed) << c.text << " read as " << parsed->dump();
    EXPECT_EQ(parsed.error().full_text(), c.want);
    ASSERT_NE(parsed.error().payload<import::ParseErrorLine>(), nullptr);
  }
}

// What a layer holds imports exactly, from YAML, JSON and TOML alike (-0 is the integer 0 in each).
TEST_F(VectorImport, NumbersALayerHoldsImportExactly) {
  write("v.yaml", "settings:\n  big: 9223372036854775807\n  small: -9223372036854775808\n  zero: -0.0\n"
                  "  huge: 1e300\n  tiny: 5e-324\n  integer_zero: -0\n");
  write("v.json", R"({"settings": {"big": 9223372036854775807, "small": -9223372036854775808, "zero": -0.0,
                      "huge": 1e300, "tiny": 5e-324, "integer_zero": -0}})");
  write("v.toml", "[settings]\nbig = 9223372036854775807\nsmall = -9223372036854775808\nzero = -0.0\n"
                  "huge = 1e300\ntiny = 5e-324\ninteger_zero = -0\n");
  for (const char* name : {"v.yaml", "v.json", "v.toml"}) {
    auto files = import_vector(dir_ / name, import::ImportOptions{});
    ASSERT_TRUE(files) << files.error().full_text();
    const std::string& text = files->front().text;
    for (const char* line : {"big = 9223372036854775807\n", "small = -9223372036854775808\n", "zero = -0.0\n",
                             "huge = 1e300\n", "tiny = 5e-324\n", "integer_zero = 0\n"})
      EXPECT_NE(text.find(line), std::string::npos) << name << ": " << line << "\n" << text;
  }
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
