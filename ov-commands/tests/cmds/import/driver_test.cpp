/*
 * Tests the import driver's import_options and write_results. write_results prints a report, as
 * text or as JSON depending on the context, and writes each imported file's text and its extra
 * files below the working-copy root. The tests show that every target path is checked before the
 * first write, so a refusal leaves both the tree and the output untouched. ScratchRoot supplies
 * the root, and file() builds an ImportedFile whose text names its own path, so a read-back shows
 * which entry was written.
 */
#include "ov/commands/cmds/import/driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "output/capture.hpp"
#include "scratch_dir.hpp"

namespace ov::import {
namespace {

namespace fs = std::filesystem;

// A working copy's root: a scratch directory with ".orvelle".
struct ScratchRoot : testing::ScratchDir {
  // The .orvelle directory makes the scratch directory a working copy's root, and it is also the
  // directory the path checks must refuse to write into.
  ScratchRoot() : ScratchDir("import-driver") { fs::create_directories(root / ".orvelle"); }
};

// Instances are named inputs.k0, inputs.k1, ..., and the text "text of <path>" shows on read-back
// which entry landed where.
ImportedFile file(std::string path, std::size_t instances = 0) {
  ImportedFile f;
  f.source = "src.conf";
  f.path = std::move(path);
  f.text = "text of " + f.path;
  for (std::size_t i = 0; i < instances; ++i) f.instances.push_back("inputs.k" + std::to_string(i));
  return f;
}

// Equality terms become matchLabels and "in" terms become matchExpressions with operator In. With
// no selector, selector stays empty. Precedence is kept as given, even when negative. A selector
// that cannot be parsed is a usage error prefixed "invalid selector: ".
TEST(ImportOptions, DefaultsAndSelector) {
  auto plain = import_options("admins", std::nullopt, 400, "layers/imported");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->selector.has_value());
  auto with = import_options("ops", std::string("env=prod, tier in (web)"), -3, "p");
  ASSERT_TRUE(with);
  EXPECT_EQ(*with->selector,
            (nlohmann::json{{"matchExpressions", {{{"key", "tier"}, {"operator", "In"}, {"values", {"web"}}}}},
                            {"matchLabels", {{"env", "prod"}}}}));
  EXPECT_EQ(with->precedence, -3);
  auto bad = import_options("ops", std::string("a in"), 1, "p");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::usage);
  EXPECT_TRUE(bad.error().full_text().starts_with("invalid selector: "));
}

// The text report has one line per imported file with source, arrow, path and instance count, then
// "  + " for each extra file and each warning. Secrets are not printed in text mode. Extra files
// are written with their own content.
TEST(WriteResults, TextReportLinesAndFiles) {
  ScratchRoot s;
  std::vector<ImportedFile> files = {file("layers/imported/a.toml", 0), file("layers/imported/b.toml", 1)};
  files[1].files = {{"routes/r.toml", "route"}, {"secrets/s.toml", "secret"}};
  files[1].warnings = {"w1"};
  files[1].secrets = {"s"};
  testing::CapturedContext c;
  ASSERT_TRUE(write_results(c.ctx, s.root, files));
  EXPECT_EQ(c.out,
            "src.conf \u2192 layers/imported/a.toml (0 instance(s))\n"
            "src.conf \u2192 layers/imported/b.toml (1 instance(s))\n"
            "  + routes/r.toml\n"
            "  + secrets/s.toml\n"
            "  warning: w1\n");
  EXPECT_EQ(s.read("layers/imported/b.toml"), "text of layers/imported/b.toml");
  EXPECT_EQ(s.read("secrets/s.toml"), "secret");
}

// With no files the text report is empty, while JSON still prints an object with an empty items
// array. A JSON item lists extra files by path only, and warnings is an empty array when there are
// none.
TEST(WriteResults, JsonReportAndEmptyLists) {
  ScratchRoot s;
  testing::CapturedContext empty_text;
  ASSERT_TRUE(write_results(empty_text.ctx, s.root, {}));
  EXPECT_EQ(empty_text.out, "");
  testing::CapturedContext empty_json(true);
  ASSERT_TRUE(write_results(empty_json.ctx, s.root, {}));
  EXPECT_EQ(empty_json.out, "{\n  \"items\": []\n}\n");
  std::vector<ImportedFile> files = {file("x.toml", 1)};
  files[0].secrets = {"sec"};
  files[0].files = {{"routes/r.toml", "r"}};
  testing::CapturedContext c(true);
  ASSERT_TRUE(write_results(c.ctx, s.root, files));
  const auto report = nlohmann::json::parse(c.out);
  EXPECT_EQ(report["items"][0],
            (nlohmann::json{{"files", {"routes/r.toml"}},
                            {"instances", {"inputs.k0"}},
                            {"path", "x.toml"},
                            {"secrets", {"sec"}},
                            {"source", "src.conf"},
                            {"warnings", nlohmann::json::array()}}));
}

// A sibling directory reached through the symlink "link" resolves outside the root. Refused:
// absolute paths, "..", an empty segment, escaping after "..", paths into .orvelle, paths through
// the link, and a path the import already produces ("ok.toml" from the second file). In each case
// not even the first file is written and nothing is printed.
TEST(WriteResults, PathsOutsideTheRootOrTwiceWriteNothing) {
  ScratchRoot s;
  fs::create_directories(s.root.parent_path() / (s.root.filename().string() + "-elsewhere"));
  fs::create_directory_symlink(s.root.parent_path() / (s.root.filename().string() + "-elsewhere"),
                               s.root / "link");
  struct Case {
    std::string path, error;
  } cases[] = {
      {"/etc/x.toml", "outside the working copy"},
      {"../x.toml", "outside the working copy"},
      {"a//x.toml", "outside the working copy"},
      {"a/../../x.toml", "outside the working copy"},
      {".orvelle/base.json", "outside the working copy"},
      {"link/x.toml", "outside the working copy"},
      {"ok.toml", "produced twice by the import"},
  };
  for (const Case& c : cases) {
    std::vector<ImportedFile> files = {file("ok.toml"), file("ok2.toml")};
    files[1].files = {{c.path, "x"}};
    testing::CapturedContext ctx;
    auto written = write_results(ctx.ctx, s.root, files);
    ASSERT_FALSE(written) << c.path;
    // The error joins the root and the path exactly as given, with no normalising.
    EXPECT_EQ(written.error().full_text(), "writing " + s.root.string() + "/" + c.path + ": " + c.error);
    EXPECT_FALSE(fs::exists(s.root / "ok.toml")) << c.path;
    EXPECT_EQ(ctx.out, "");
  }
  // The sibling lies outside s.root, so it is removed here by hand.
  fs::remove_all(s.root.parent_path() / (s.root.filename().string() + "-elsewhere"));
}

// Every name is checked before the first write: a folder where the second file goes, a file on
// the way of the third, or one file below another of the import, refuses it with nothing written.
TEST(WriteResults, APathThatCannotTakeItsFileRefusesBeforeTheFirstWrite) {
  ScratchRoot s;
  // A directory at b.toml makes the second file unwritable, and a.toml holds "old" to prove the
  // first file is not overwritten.
  fs::create_directories(s.root / "b.toml");  // a directory where the second file goes
  std::ofstream(s.root / "a.toml") << "old";
  std::ofstream(s.root / "plain") << "mine";
  struct Case {
    std::string third, error;
  } cases[] = {
      {"c.toml", (s.root / "b.toml").string() + ": a folder stands in its place"},
      {"a.toml/c.toml", (s.root / "b.toml").string() + ": a folder stands in its place"},
  };
  // Both third names fail with the error for b.toml, because the checks run in file order and
  // report the first refusal.
  for (const Case& k : cases) {
    std::vector<ImportedFile> files = {file("a.toml"), file("b.toml"), file(k.third)};
    testing::CapturedContext c;
    auto written = write_results(c.ctx, s.root, files);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().full_text(), "writing " + k.error);
    EXPECT_EQ(s.read("a.toml"), "old");
    EXPECT_EQ(c.out, "");
  }
  // With the b.toml directory gone, the next cases can fail only on their own paths.
  fs::remove(s.root / "b.toml");
  struct Other {
    std::string second, error;
  } others[] = {
      {"plain/x.toml", "writing " + (s.root / "plain/x.toml").string() + ": " + (s.root / "plain").string() +
                           " is not a folder"},
      {"n.toml/x.toml", "writing " + (s.root / "n.toml/x.toml").string() + ": below " +
                            (s.root / "n.toml").string() + ", a file the import also writes"},
  };
  // "plain/x.toml" lies under an existing regular file and is "not a folder". "n.toml/x.toml" lies
  // below n.toml, which the same import writes as a file, and is refused before either exists.
  for (const Other& k : others) {
    std::vector<ImportedFile> files = {file("a.toml"), file("n.toml"), file(k.second)};
    testing::CapturedContext c;
    auto written = write_results(c.ctx, s.root, files);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().full_text(), k.error);
    EXPECT_EQ(s.read("a.toml"), "old");
    EXPECT_EQ(c.out, "");
  }
}

}  // namespace
}  // namespace ov::import
