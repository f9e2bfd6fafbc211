#include "ov/commands/cmds/targets/target_sets.hpp"

#include <gtest/gtest.h>

namespace ov::targets {
namespace {

TEST(TargetsPush, ContentTypeOnlyForAThreeLetterCsvExtension) {
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"t.csv", "text/csv"},          {"dir.x/T.CsV", "text/csv"},
      {"a.b.csv", "text/csv"},        {"t.json", "application/json"},
      {"t.txt", "application/json"},  {"csv", "application/json"},
      {".csv", "application/json"},   {"..", "application/json"},
      {"t.csv.", "application/json"}, {"t.cs", "application/json"},
      {"t.csvv", "application/json"}, {"t.\xff\x63sv", "application/json"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(push_content_type(file), type) << file;
}

TEST(TargetsPaths, QueriesAndVersions) {
  EXPECT_EQ(target_show_path({"a b", std::nullopt, "x y+z"}), "/api/v1/targets/a%20b?q=x%20y%2Bz");
  EXPECT_EQ(target_show_path({"s", 0, "x"}), "/api/v1/targets/s/versions/0");
  EXPECT_EQ(target_diff_path({"s", -2147483647 - 1, 7}),
            "/api/v1/targets/s/versions/-2147483648/diff?against=7");
  EXPECT_EQ(target_push_path("s/t", true), "/api/v1/targets/s%2Ft/push?dry_run=true");
}

}  // namespace
}  // namespace ov::targets
