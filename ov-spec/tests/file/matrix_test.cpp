/*
 * Tests expand_matrix and matches_matrix_exclude. expand_matrix turns a table of value lists into
 * every combination except those an exclude entry matches. matches_matrix_exclude tests one
 * combination against exclude entries with extra fixed values. expanded prints the result so that
 * each case compares it as one string.
 */
#include "ov/spec/matrix.hpp"

#include <gtest/gtest.h>

#include "ov/core/json_text.hpp"

namespace ov::file {
namespace {

using nlohmann::json;
using Matrix = spec::Table<std::vector<json>>;
using Excludes = std::vector<spec::Table<json>>;

// The combinations as compact JSON texts joined by " ".
std::string expanded(const Matrix& matrix, const Excludes& exclude) {
  std::string out;
  for (const Combination& c : expand_matrix(matrix, exclude)) {
    if (!out.empty()) out += " ";
    out += ov::json::to_compact(json(c));
  }
  return out;
}

TEST(ExpandMatrix, Combinations) {
  const Matrix os_browser{{"os", {"linux", "windows"}}, {"browser", {"chromium", "firefox"}}};
  struct Case {
    const char* name;
    Matrix matrix;
    Excludes exclude;
    std::string want;
  };
  // Keys come out sorted, with the first varying slowest. An entry removes a combination only when
  // every key it names is present with an equal value, so a key outside the matrix or an empty
  // entry removes nothing. Equality is by JSON type and whole value: 1.0 differs from 1, and [2,1]
  // from [1,2]. An empty list or matrix gives no combinations, and repeated values are kept.
  const Case cases[] = {
      {"first key slowest", os_browser, {},
       R"({"browser":"chromium","os":"linux"} {"browser":"chromium","os":"windows"} )"
       R"({"browser":"firefox","os":"linux"} {"browser":"firefox","os":"windows"})"},
      {"one key excludes two", os_browser, {{{"os", "windows"}}},
       R"({"browser":"chromium","os":"linux"} {"browser":"firefox","os":"linux"})"},
      {"two keys exclude one", os_browser, {{{"os", "windows"}, {"browser", "firefox"}}},
       R"({"browser":"chromium","os":"linux"} {"browser":"chromium","os":"windows"} )"
       R"({"browser":"firefox","os":"linux"})"},
      {"key outside the matrix", {{"n", {1}}}, {{{"n", 1u}, {"other", 1u}}}, R"({"n":1})"},
      {"empty entry", {{"n", {1}}}, {{}}, R"({"n":1})"},
      {"1.0 is not 1", {{"n", {1u, 2u}}}, {{{"n", 1.0}}}, R"({"n":1} {"n":2})"},
      {"1 is 1", {{"n", {1u, 2u}}}, {{{"n", 1u}}}, R"({"n":2})"},
      {"every combination excluded", {{"n", {1u}}}, {{{"n", 1u}}}, ""},
      {"empty list", {{"a", {1u}}, {"b", {}}}, {}, ""},
      {"empty matrix", {}, {}, ""},
      {"repeated values", {{"n", {1u, 1u}}}, {}, R"({"n":1} {"n":1})"},
      {"arrays and tables compared whole", {{"v", {json{1u, 2u}, json{{"a", 1u}}}}},
       {{{"v", json{2u, 1u}}}, {{"v", json{{"a", 1u}}}}}, R"({"v":[1,2]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(c.matrix, c.exclude), c.want) << c.name;
}

TEST(MatchesMatrixExclude, FixedValues) {
  // Fixed values supply keys the combination lacks, so region can satisfy an entry only when fixed
  // holds it.
  const Combination combination{{"os", "linux"}};
  const Combination fixed{{"region", "eu"}};
  EXPECT_TRUE(matches_matrix_exclude(combination, fixed, {{{"os", "linux"}, {"region", "eu"}}}));
  EXPECT_FALSE(matches_matrix_exclude(combination, fixed, {{{"os", "linux"}, {"region", "us"}}}));
  EXPECT_FALSE(matches_matrix_exclude(combination, {}, {{{"os", "linux"}, {"region", "eu"}}}));
  // The combination's own value wins over a fixed one of the same key.
  EXPECT_TRUE(matches_matrix_exclude(combination, {{"os", "mac"}}, {{{"os", "linux"}}}));
}

}  // namespace
}  // namespace ov::file
