/*
 * Tests the Alloy importer. It first checks label normalization and value conversion on their own,
 * then runs convert_body on whole files, checking instance keys, warnings, raw text kept for
 * expressions, and the TOML layer text. Further tests cover colliding renamed labels, numbers that
 * no layer can hold, and errors carrying the file name and position. Last come import_alloy on
 * files and directories on disk, and a sweep of a shared corpus when it exists.
 */
#include "ov/alloy/importer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ov/alloy_syntax/parser.hpp"
#include "ov/core/json_text.hpp"

namespace ov::alloy {
namespace {

namespace fs = std::filesystem;

// The label cases expect: upper case lowered, a leading digit prefixed with "_", "-" and "é" each
// replaced by one "_", an empty label turned into "_", and the orvelle prefix given "c_".
TEST(AlloyImportPieces, LabelsAndValues) {
  const struct {
    std::string_view label;
    std::string_view out;
  } labels[] = {{"Default", "default"}, {"9x", "_9x"},   {"a-b", "a_b"},
                {"", "_"},              {"orvelle_x", "c_orvelle_x"}, {"éa", "_a"}};
  for (const auto& c : labels) EXPECT_EQ(normalize_label(c.label), c.out) << c.label;

  AlloyConvertContext context;
  // With this rename, a reference one segment longer than the old key is rewritten to the new
  // label, while a reference equal to the old key alone is left as written (last two cases).
  context.renames = {{"prometheus.remote_write.Default", "prometheus.remote_write.default"}};
  // Each case gives either the expected compact JSON or, on failure, the written text, byte offset
  // and reason. For example, "1e999" fails at offset 4, just past "a = ". "- 0" gives 0 while
  // "-0.0" keeps its sign, 1e-400 becomes 0.0, and the duplicate key b keeps its last value 2.
  const struct {
    std::string_view value;
    std::string json;
  } values[] = {
      {"42", "42"},
      {"-42", "-42"},
      {"1.5", "1.5"},
      {"6e-3", "0.006"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"- 0", "0"},
      {"-0.0", "-0.0"},
      {"0.1", "0.1"},
      {"1e308", "1e308"},
      {"1e-400", "0.0"},
      {"1e999", "1e999 at 4: " + std::string(import::kFloatOverflow)},
      {"- 99999999999999999999", "-99999999999999999999 at 4: " + std::string(import::kOutsideI64)},
      {"{b = 1, a = [x.y], b = 2}", R"({"a":[{"ref":"x.y"}],"b":2})"},
      {"prometheus.remote_write.Default.receiver", R"({"ref":"prometheus.remote_write.default.receiver"})"},
      {"prometheus.remote_write.Default", R"({"ref":"prometheus.remote_write.Default"})"},
  };
  for (const auto& c : values) {
    // Each value is parsed as the right side of an attribute, so expr_to_value sees a tree from
    // the real parser.
    auto body = alloy_syntax::parse("a = " + std::string(c.value));
    ASSERT_TRUE(body) << c.value;
    const auto& expr = std::get<alloy_syntax::AlloyAttribute>(body->statements[0].node).value;
    auto converted = expr_to_value(context, expr);
    // A failure is rendered in the same form as the table entries, so one EXPECT_EQ covers both
    // outcomes.
    const std::string shown = converted ? json::to_compact(*converted)
                                        : converted.error().written + " at " +
                                              std::to_string(converted.error().offset) + ": " +
                                              std::string(import::reason(converted.error().why));
    EXPECT_EQ(shown, c.json) << c.value;
  }
}

// Plain values become options, the nested clustering block becomes an inline table, and the
// objects under targets become a literal array of tables. env("LIMIT") is not converted and stays
// as Alloy source under raw. The label "Main" is lowered, and that rename is the first warning.
TEST(AlloyImport, WholeComponent) {
  auto file = convert_body("config.alloy", R"(prometheus.scrape "Main" {
  targets      = [{"job" = "node"}]
  forward_to   = [prometheus.remote_write.default.receiver]
  honor_labels = true
  clustering {
    enabled = true
  }
  sample_limit = env("LIMIT")
}
)",
                           import::ImportOptions{});
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_EQ(file->instances, std::vector<std::string>{"prometheus.scrape.main"});
  ASSERT_FALSE(file->warnings.empty());
  EXPECT_EQ(file->warnings[0],
            "prometheus.scrape.Main: renamed to prometheus.scrape.main (labels of instance keys "
            "are [a-z_][a-z0-9_]*, orvelle* is reserved)");
  EXPECT_EQ(file->text, R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "imported-config"
owner = "admins"
description = "Imported from config.alloy"

[spec]
precedence = 400
agentKind = "alloy"
selector = {}

[spec.instances."prometheus.scrape.main"]
raw = '''
sample_limit = env("LIMIT")
'''

[spec.instances."prometheus.scrape.main".options]
clustering = { enabled = true }
honor_labels = true

[[spec.instances."prometheus.scrape.main".options.forward_to]]
ref = "prometheus.remote_write.default.receiver"

[[spec.instances."prometheus.scrape.main".options.targets.literal]]
job = "node"
)");
}

// Top-level attributes, the logging block and declare modules are skipped with warnings. The
// labels "Default" and "default" both normalize to default, so the second one in file order gets
// "_2". Instances are expected in the order listed, not file order.
TEST(AlloyImport, WarningsRenamesRawAndOrder) {
  auto file = convert_body("x.alloy", R"(level = "info"
logging { level = "debug" }
declare "mod" { }
custom "one" { }
loki.write "Default" {
  endpoint { url = "http://a" }
}
loki.write "default" { }
loki.process "p" {
  forward_to = [loki.write.Default.receiver]
  stage.b { }
  stage.a { }
  nothing = null
  // kept with its block
  stage.c {
    inner { x = sys.env("X") }
  }
  sub {
    z { }
    y { }
  }
  raw_ref = loki.write.Default.receiver + ""
}
)",
                           import::ImportOptions{});
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_EQ(file->instances, (std::vector<std::string>{"loki.process.p", "loki.write.default",
                                                       "loki.write.default_2"}));
  const std::vector<std::string> expected = {
      "top-level attribute level: not imported",
      "logging block: local config, not imported",
      "declare.mod: modules and local config are not imported",
      "loki.write.Default: renamed to loki.write.default (labels of instance keys are "
      "[a-z_][a-z0-9_]*, orvelle* is reserved)",
      "loki.write.default: renamed to loki.write.default_2 (labels of instance keys are "
      "[a-z_][a-z0-9_]*, orvelle* is reserved)",
      "loki.process.p: the blocks inside z change order when sorted; check the imported order",
      "loki.process.p: the blocks inside y change order when sorted; check the imported order",
      "loki.process.p: raw refers to a renamed component; update the reference",
  };
  // The importer may add more warnings after these; only the first eight, in this order, are
  // fixed.
  ASSERT_GE(file->warnings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(file->warnings[i], expected[i]);
  // Somewhere in the output a reference uses the new label default instead of Default.
  EXPECT_NE(file->text.find("loki.write.default.receiver"), std::string::npos) << file->text;
}

// Labels that normalize alike get "_2", "_3", …; a written label that looks like a counted one
// ("ab_2") takes its place in the series, before or after the counter reaches it.
TEST(AlloyImport, CountedKeysAndWrittenLabelsCollide) {
  // Case one traced: "Ab" becomes ab and "ab_2" stays as written, so "AB" skips the taken _2 and
  // gets ab_3, and "aB" gets ab_4. The second "ab_2" then becomes ab_2_2. Labels kept as written
  // give no rename warning, so they are not listed.
  const struct {
    std::string_view labels;
    std::vector<std::string> renamed_to;
  } cases[] = {
      {R"("Ab" "ab_2" "AB" "aB" "ab_2")",
       {"loki.write.ab", "loki.write.ab_3", "loki.write.ab_4", "loki.write.ab_2_2"}},
      {R"("ab" "Ab" "ab_2" "AB")", {"loki.write.ab_2", "loki.write.ab_2_2", "loki.write.ab_3"}},
      {R"("orvelle" "c_orvelle" "Orvelle")", {"loki.write.c_orvelle", "loki.write.c_orvelle_2",
                                              "loki.write.c_orvelle_3"}},
  };
  for (const auto& c : cases) {
    std::string text;
    std::vector<std::string> labels;
    // Each quoted label in the case string becomes one empty loki.write block, in order.
    for (std::size_t at = c.labels.find('"'); at != std::string_view::npos;) {
      const std::size_t end = c.labels.find('"', at + 1);
      text += "loki.write " + std::string(c.labels.substr(at, end - at + 1)) + " { }\n";
      at = c.labels.find('"', end + 1);
    }
    auto file = convert_body("x.alloy", text, import::ImportOptions{});
    ASSERT_TRUE(file) << file.error().full_text();
    std::vector<std::string> renamed_to;
    // Only rename warnings are collected. The new key runs from just after ": renamed to " (13
    // characters) up to the next space.
    for (const std::string& warning : file->warnings)
      if (auto at = warning.find(": renamed to "); at != std::string::npos)
        renamed_to.push_back(warning.substr(at + 13, warning.find(' ', at + 13) - at - 13));
    EXPECT_EQ(renamed_to, c.renamed_to) << c.labels;
  }
}

// With a declare "orvelle" block present, the only instance expected is the component inside it;
// a.b.outside at top level is not among them. The declare still gets the modules warning.
TEST(AlloyImport, DeclareOrvelleAndErrors) {
  auto declared = convert_body("d.alloy", R"(a.b "outside" { }
declare "orvelle" {
  a.b "inside" { }
}
)",
                               import::ImportOptions{});
  ASSERT_TRUE(declared) << declared.error().full_text();
  EXPECT_EQ(declared->instances, std::vector<std::string>{"a.b.inside"});
  EXPECT_EQ(declared->warnings.at(0), "declare.orvelle: modules and local config are not imported");

  // A file with only a top-level attribute and a logging block fails with "no components", rather
  // than giving an empty layer.
  auto none = convert_body("n.alloy", "x = 1\nlogging { }\n", import::ImportOptions{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "n.alloy: no components to import");

  // The parse error is prefixed with the file name and gives line:column of the token, here the
  // "}" at 3:1. Its payload carries the line for callers.
  auto syntax = convert_body("s.alloy", "a.b \"c\" {\n  x = \n}\n", import::ImportOptions{});
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().full_text(), "s.alloy: 3:1: expected an expression, got \"}\"");
  EXPECT_EQ(syntax.error().payload<import::ParseErrorLine>()->line, 3u);
}

// A number no layer holds fails the import at its line and column (in characters), named by its
// path within the component: nested blocks by name and label, object keys as TOML writes a key,
// array positions as [n]. Numbers the import does not carry over (raw text, parts not imported)
// are left as they are written.
TEST(AlloyImport, NumbersNoLayerHoldsFailTheImport) {
  const std::string i64(import::kOutsideI64);
  const std::string f64(import::kFloatOverflow);
  // 18446744073709551615 fits an unsigned 64-bit value but not a signed one, so it fails like the
  // 30-digit number. Columns count characters: in the last case "é" counts once, giving column 21.
  // In the nested case, column 33 points at the "-" of "- 1e999", which is written without the
  // space.
  const struct {
    std::string_view text;
    std::string error;
  } cases[] = {
      {"prometheus.scrape \"a\" {\n  y = 1e400\n}\n",
       "config.alloy: line 2, column 7: y = 1e400 cannot be imported: " + f64},
      {"a.b \"c\" {\n  x = 18446744073709551615\n}\n",
       "config.alloy: line 2, column 7: x = 18446744073709551615 cannot be imported: " + i64},
      {"a.b \"c\" {\n  x = 123456789012345678901234567890\n}\n",
       "config.alloy: line 2, column 7: x = 123456789012345678901234567890 cannot be imported: " + i64},
      {"loki.process \"p\" {\n  stage.json \"j\" {\n    expressions = { \"a b\" = [1, - 1e999] }\n  }\n}\n",
       "config.alloy: line 3, column 33: stage.json.j.expressions.\"a b\"[1] = -1e999 cannot be imported: " + f64},
      {"a.b \"c\" {\n  z { }\n  y { n = 99999999999999999999 }\n}\n",
       "config.alloy: line 3, column 11: y.n = 99999999999999999999 cannot be imported: " + i64},
      {"a.b \"c\" { x = [\"é\", 1e400] }\n",
       "config.alloy: line 1, column 21: x[1] = 1e400 cannot be imported: " + f64},
  };
  // Number failures carry the same ParseErrorLine payload as syntax errors.
  for (const auto& c : cases) {
    auto file = convert_body("config.alloy", c.text, import::ImportOptions{});
    ASSERT_FALSE(file) << c.text;
    EXPECT_EQ(file.error().full_text(), c.error);
    ASSERT_NE(file.error().payload<import::ParseErrorLine>(), nullptr);
  }

  // The top-level attribute and the logging block are not imported, so their 1e400 never fails.
  // "1e400 + 1" is an expression and is kept as raw text.
  auto kept = convert_body("config.alloy",
                           "x = 1e400\nlogging { level = 1e400 }\na.b \"c\" {\n  x = 1e400 + 1\n}\n",
                           import::ImportOptions{});
  ASSERT_TRUE(kept) << kept.error().full_text();
  EXPECT_NE(kept->text.find("raw = '''\nx = 1e400 + 1\n'''"), std::string::npos) << kept->text;
}

TEST(AlloyImport, DirectoryJoinedInByteOrder) {
  // The process id in the directory name keeps concurrent test runs from sharing files.
  const fs::path dir = fs::temp_directory_path() / ("ov-alloy-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "conf");
  // b.alloy deliberately ends inside its block. c.ALLOY is skipped because the extension match is
  // case-sensitive.
  std::ofstream(dir / "conf/b.alloy") << "b.c \"two\" {\n  x = \n";
  std::ofstream(dir / "conf/a.alloy") << "a.c \"one\" { }";
  std::ofstream(dir / "conf/c.ALLOY") << "not read";
  auto joined = import_alloy(dir / "conf", import::ImportOptions{});
  ASSERT_FALSE(joined);
  // a.alloy and a line feed come first, then b.alloy and its line feed.
  EXPECT_EQ(joined.error().full_text(), "conf.alloy: 5:1: expected an expression, got end of file");

  // Rewriting b.alloy truncates it. A trailing slash on the directory still gives the name conf.
  std::ofstream(dir / "conf/b.alloy") << "b.c \"two\" { }\n";
  auto ok = import_alloy(dir / "conf/", import::ImportOptions{});
  ASSERT_TRUE(ok) << ok.error().full_text();
  EXPECT_EQ(ok->source, "conf.alloy");
  EXPECT_EQ(ok->path, "layers/imported/conf.toml");
  EXPECT_EQ(ok->instances, (std::vector<std::string>{"a.c.one", "b.c.two"}));

  // An empty directory is an error that names the directory.
  fs::create_directories(dir / "none");
  auto empty = import_alloy(dir / "none", import::ImportOptions{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().full_text(), (dir / "none").string() + ": no .alloy files");

  // Only the path prefix of this message is checked.
  auto missing = import_alloy(dir / "missing.alloy", import::ImportOptions{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text().rfind((dir / "missing.alloy").string() + ": ", 0), 0u);

  // A lone 0xE9 byte has no continuation byte, so the text is not valid UTF-8. Column 8 is the
  // byte after the opening quote.
  std::ofstream(dir / "latin1.alloy") << "a.c \"one\" {\n  x = \"\xE9\"\n}\n";
  auto latin1 = import_alloy(dir / "latin1.alloy", import::ImportOptions{});
  ASSERT_FALSE(latin1);
  EXPECT_EQ(
      latin1.error().full_text(),
      (dir / "latin1.alloy").string() + ": line 2, column 8: stream did not contain valid UTF-8");
  fs::remove_all(dir);
}

// Real Alloy files: each imports, or fails with its path or source and a parse error, or has no
// component to import.
TEST(AlloyImport, CorpusFiles) {
  const fs::path root = fs::path(OV_SHARED_DIR) / "corpus/importers/alloy";
  // The test is skipped, not failed, when the corpus directory is absent.
  if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  int imported = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".alloy") continue;
    auto file = import_alloy(entry.path(), import::ImportOptions{});
    if (file) {
      ++imported;
      continue;
    }
    // A file may fail, but its message must start with its path; rfind(prefix, 0) == 0 is a
    // starts-with test.
    EXPECT_EQ(file.error().full_text().rfind(entry.path().string() + ": ", 0), 0u)
        << file.error().full_text();
  }
  // More than 30 corpus files must import.
  EXPECT_GT(imported, 30);
}

}  // namespace
}  // namespace ov::alloy
