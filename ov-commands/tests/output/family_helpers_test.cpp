/*
 * Unit-tests small helpers that several command families share: form and component
 * percent-encoding, truncation by character count, converting paths to text, pairing columns with
 * cells, walkers over JSON arrays, building rows for target tables, and the sort order of grouped
 * runner rows. Each walker takes a position that the caller holds. The caller starts it at zero,
 * the walker advances it, and the loop ends when the walker returns an empty optional.
 */
#include "ov/commands/api.hpp"
#include "ov/commands/output/family_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace ov {
namespace {

using nlohmann::json;

TEST(FamilyHelpers, FormUrlencode) {
  // Form encoding writes a space as + and escapes +, / and ~. The characters *, -, . and _ stay
  // literal, and é becomes its two UTF-8 bytes, each escaped.
  EXPECT_EQ(api::form_urlencode("a b+c/é*-._~"), "a+b%2Bc%2F%C3%A9*-._%7E");
  EXPECT_EQ(api::form_urlencode(""), "");
  // Component encoding differs from form encoding in writing a space as %20 rather than +.
  EXPECT_EQ(api::encode_component("a b+c/é"), "a%20b%2Bc%2F%C3%A9");
}

TEST(FamilyHelpers, TakeChars) {
  EXPECT_EQ(workcopy::take_chars("abcde", 12), "abcde");
  // The limit counts characters, not bytes. Three characters keep é and both multibyte characters
  // that follow it, and drop only x.
  EXPECT_EQ(workcopy::take_chars("é日本x", 3), "é日本");
  EXPECT_EQ(workcopy::take_chars("abc", 0), "");
}

TEST(FamilyHelpers, PathTextsAndPairs) {
  const std::vector<std::filesystem::path> paths = {"/etc/a.toml", "/tmp/\xff.env"};
  // The invalid byte 0xFF in the second path comes back as the replacement character U+FFFD, and
  // the call does not fail.
  EXPECT_EQ(enroll::path_texts(paths),
            (std::vector<std::string>{"/etc/a.toml", "/tmp/\uFFFD.env"}));
  std::vector<std::pair<std::string, json>> pairs;
  const std::vector<std::string> columns = {"host", "zone"}, cells = {"h1", ""};
  tools::cells_to_pairs(columns, cells, pairs);
  ASSERT_EQ(pairs.size(), 2u);
  // An empty cell is kept as an empty string value. It is not dropped and does not become null.
  EXPECT_EQ(pairs[1], (std::pair<std::string, json>{"zone", ""}));
}

TEST(FamilyHelpers, Walkers) {
  const json entry = json::parse(R"({"target_sets": ["a", 1, "b"]})");
  std::size_t pos = 0;
  std::vector<std::string> names;
  while (auto n = preview::next_target_set_name(entry, pos)) names.push_back(*n);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));

  // A try without a usable test run (missing, or empty: it would name the collection) is skipped.
  const json tries = json::parse(R"([{"result": "failed"}, {"result": "passed", "test_run": "t0"},
    {"result": "failed", "test_run": ""}, {"result": "error", "test_run": "t1"},
    {"result": "unknown", "test_run": "t2", "try": 3},
    {"result": "failed", "test_run": "t3", "try": 2.0}])");
  pos = 0;
  std::vector<std::pair<std::int64_t, std::string>> found;
  while (auto t = suite::next_failed_try(tries, pos)) found.push_back(*t);
  // Only tries with a non-passed result and a non-empty test_run are reported. A missing try
  // number gives 1, the integer 3 is kept, and the float 2.0 also yields 1.
  EXPECT_EQ(found,
            (std::vector<std::pair<std::int64_t, std::string>>{{1, "t1"}, {3, "t2"}, {1, "t3"}}));
}

TEST(FamilyHelpers, TargetRowsAndEntries) {
  const json targets = json::parse(R"([{"key": "k1", "attrs": {"zone": "a", "n": 5, "e": ""}},
    {"key": "k2", "attrs": 3}])");
  const std::vector<std::string> names = {"e", "n", "zone"};
  std::vector<output::Row> rows;
  targets::target_rows(targets, names, rows);
  // Each row is the key, two '-' cells, then one cell per requested name in the given order. A
  // missing attribute shows '-', an empty string stays empty, and the number 5 under n still shows
  // '-'. When attrs is not an object, every named cell is '-'.
  EXPECT_EQ(rows, (std::vector<output::Row>{{"k1", "-", "-", "", "-", "a"},
                                            {"k2", "-", "-", "-", "-", "-"}}));
  std::vector<json> entries;
  suite::file_entries({{"b", "2"}, {"a", "1"}}, entries);
  // Entries come out sorted by path, whatever the input order.
  EXPECT_EQ(json(entries),
            json::parse(R"([{"content":"1","path":"a"},{"content":"2","path":"b"}])"));
}

TEST(FamilyHelpers, RunnerRowOrder) {
  std::vector<runner::GroupedRow> rows = {
      {"-", {"z"}}, {"b", {"h2"}}, {"-", {"a"}}, {"a", {"h9"}}, {"zz", {"h"}}, {"b", {"h1"}},
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& x, const auto& y) { return runner::row_order(x, y) < 0; });
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.group + ":" + r.cells[0]);
  // Named groups sort by group and then by first cell. The '-' group sorts after every named
  // group, even after zz.
  EXPECT_EQ(order, (std::vector<std::string>{"a:h9", "b:h1", "b:h2", "zz:h", "-:a", "-:z"}));
}

}  // namespace
}  // namespace ov
