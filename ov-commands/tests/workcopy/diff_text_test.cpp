#include "ov/commands/workcopy/diff_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "ov/commands/workcopy/line_diff.hpp"
#include "shell_output.hpp"

namespace ov::workcopy {
namespace {

// GNU diff's unified output for the same labels, or nullopt when diff is not installed.
std::optional<std::string> gnu_diff(const std::string& old_text, const std::string& new_text) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("ov-gnu-diff-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "old", std::ios::binary) << old_text;
  std::ofstream(dir / "new", std::ios::binary) << new_text;
  const std::string command = "diff -u --minimal --label a/f.toml --label b/f.toml " +
                              (dir / "old").string() + " " + (dir / "new").string() +
                              " 2>/dev/null";
  // diff exits with 1 where the texts differ.
  auto out = testing::shell_output(command, 1);
  std::filesystem::remove_all(dir);
  return out;
}

std::pair<std::size_t, std::size_t> counted(const std::string& diff) {
  std::size_t plus = 0, minus = 0;
  std::size_t pos = 0;
  while (pos < diff.size()) {
    const auto end = diff.find('\n', pos);
    const std::string_view line(diff.data() + pos,
                                (end == std::string::npos ? diff.size() : end) - pos);
    if (line.starts_with('+') && !line.starts_with("+++ ")) ++plus;
    if (line.starts_with('-') && !line.starts_with("--- ")) ++minus;
    pos = end == std::string::npos ? diff.size() : end + 1;
  }
  return {plus, minus};
}

TEST(UnifiedDiff, SameTextAsGnuDiffOnUnambiguousInputs) {
  std::string ten;
  for (int i = 1; i <= 20; ++i) ten += "line " + std::to_string(i) + "\n";
  std::string changed_two = ten;
  changed_two.replace(changed_two.find("line 3\n"), 7, "LINE 3\n");
  changed_two.replace(changed_two.find("line 17\n"), 8, "");
  std::string near = ten;
  near.replace(near.find("line 5\n"), 7, "five\n");
  near.replace(near.find("line 11\n"), 8, "eleven\n");
  const std::pair<std::string, std::string> cases[] = {
      {"", "a = 1\n"},          {"a = 1\nb = 2\n", ""}, {"a\nb\nc", "a\nb\nc\n"},
      {"a\nb\nc\n", "a\nB\nc"}, {ten, changed_two},     {ten, near},
      {ten, ten + "tail\n"},    {"x\n", "y\n"},
  };
  for (const auto& [a, b] : cases) {
    const auto gnu = gnu_diff(a, b);
    if (!gnu) GTEST_SKIP() << "GNU diff is not installed";
    EXPECT_EQ(unified_diff("f.toml", a, b), *gnu) << a << "---\n" << b;
  }
  EXPECT_EQ(unified_diff("f.toml", "same\n", "same\n"), "");
  EXPECT_EQ(unified_diff("n.toml", "", "x = 1\n"),
            "--- a/n.toml\n+++ b/n.toml\n@@ -0,0 +1 @@\n+x = 1\n");
}

TEST(UnifiedDiff, AsFewChangedLinesAsGnuDiffOnRandomInputs) {
  std::mt19937 random(20261214);
  for (int round = 0; round < 60; ++round) {
    auto text = [&](int lines) {
      std::string out;
      for (int i = 0; i < lines; ++i)
        out += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
      return out;
    };
    const std::string a = text(static_cast<int>(random() % 40));
    const std::string b = text(static_cast<int>(random() % 40));
    const auto gnu = gnu_diff(a, b);
    if (!gnu) GTEST_SKIP() << "GNU diff is not installed";
    const auto ours = counted(unified_diff("f.toml", a, b));
    const auto theirs = counted(*gnu);
    EXPECT_EQ(ours.first + ours.second, theirs.first + theirs.second) << a << "---\n" << b;
    // The diff applied to the old side gives the new side.
    const auto al = split_lines(a);
    const auto bl = split_lines(b);
    std::string rebuilt;
    for (const auto& op : diff_lines(al, bl))
      for (std::size_t i = op.new_begin; i < op.new_end; ++i) rebuilt += bl[i];
    EXPECT_EQ(rebuilt, b);
  }
}

TEST(DiffStat, GroupsRepeatedReplacements) {
  const SpecTree base = {{"a.toml", "x = 1\nkeep\n"},
                         {"b.toml", "x = 1  \nother\n"},
                         {"c.toml", "  x = 1\n"},
                         {"d.toml", "gone\n"}};
  const Overlay entries = {{"a.toml", "x = 2\nkeep\n"},
                           {"b.toml", "x = 2\nother\n"},
                           {"c.toml", "  x = 2\n"},
                           {"d.toml", std::nullopt},
                           {"e.toml", "new\n"}};
  EXPECT_EQ(print_status_stat(base, entries),
            " a.toml | +1 -1\n"
            " b.toml | +1 -1\n"
            " c.toml | +1 -1\n"
            " d.toml | +0 -1 (deleted)\n"
            " e.toml | +1 -0 (added)\n"
            " 5 file(s) changed\n"
            "repeated replacements:\n"
            " 2 files:\n"
            "   -x = 1\n"
            "   +x = 2\n");
  EXPECT_EQ(print_status_stat(base, {}), " 0 file(s) changed\n");
}

TEST(DiffStat, PureInsertionsGroupWithAnEmptyRemovedList) {
  const SpecTree base = {{"a.toml", "a\n"}, {"b.toml", "b\n"}};
  const Overlay entries = {{"a.toml", "a\nnew\n"}, {"b.toml", "b\nnew\n"}};
  EXPECT_EQ(print_status_stat(base, entries),
            " a.toml | +1 -0\n b.toml | +1 -0\n 2 file(s) changed\n"
            "repeated replacements:\n 2 files:\n   +new\n");
}

TEST(DiffLines, JsonEntries) {
  const SpecTree base = {{"a.toml", "x\n"}};
  const Overlay entries = {{"a.toml", std::nullopt}, {"b.toml", "y\n"}};
  EXPECT_EQ(collect_diff_lines(entries, base), nlohmann::json::parse(R"([
    {"change": "deleted", "path": "a.toml", "unified": "--- a/a.toml\n+++ b/a.toml\n@@ -1 +0,0 @@\n-x\n"},
    {"change": "added", "path": "b.toml", "unified": "--- a/b.toml\n+++ b/b.toml\n@@ -0,0 +1 @@\n+y\n"}])"));
}

}  // namespace
}  // namespace ov::workcopy
