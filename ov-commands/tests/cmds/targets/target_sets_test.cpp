#include "ov/commands/cmds/targets/target_sets.hpp"

#include <gtest/gtest.h>

namespace ov::targets {
namespace {

TEST(TargetsPaths, QueriesAndVersions) {
  EXPECT_EQ(*target_show_path({"a b", std::nullopt, "x y+z"}), "/api/v1/targets/a%20b?q=x%20y%2Bz");
  EXPECT_EQ(*target_show_path({"s", 0, "x"}), "/api/v1/targets/s/versions/0");
  EXPECT_EQ(*target_diff_path({"s", -2147483647 - 1, 7}),
            "/api/v1/targets/s/versions/-2147483648/diff?against=7");
  EXPECT_EQ(*target_push_path("s/t", true), "/api/v1/targets/s%2Ft/push?dry_run=true");
}

}  // namespace
}  // namespace ov::targets
