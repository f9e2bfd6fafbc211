/*
 * Tests for two functions. `explain_entry_text` reads one source object of an explain answer into
 * optional typed fields, and any member whose JSON type is wrong is left absent. `explain_entries`
 * turns the answer's entries array into rows, with each row's sources listing the winner first and
 * then the overridden ones in order. The cases cover integer-only precedence, the two hidden
 * directives, string-only target sets, and the object text. For a template source, that text is
 * built from the template name, the use and the object path.
 */
#include "ov/commands/cmds/preview/explain_entries.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace ov::preview {
namespace {

using nlohmann::json;

TEST(ExplainEntries, SourceFieldsAreReadByTheirTypes) {
  // In target_sets the number 3 and the null are dropped and only the strings remain. The object
  // path "Layer/team/a" becomes "Layer:team/a", prefixed with "template:cpu(main)@" because both
  // template and use are present.
  const auto s = explain_entry_text(json::parse(R"({"precedence": 400, "directive": "replace",
    "file": "layers/a.toml", "target_sets": ["web", 3, null, "db"], "template": "cpu",
    "template_file": "templates/cpu.toml", "use": "main", "value": {"x": 1},
    "object": "Layer/team/a"})"));
  EXPECT_EQ(s.precedence, 400);
  EXPECT_EQ(s.directive, "replace");
  EXPECT_EQ(s.file, "layers/a.toml");
  EXPECT_EQ(s.target_sets, (std::vector<std::string>{"web", "db"}));
  EXPECT_EQ(s.template_name, "cpu");
  EXPECT_EQ(s.template_file, "templates/cpu.toml");
  EXPECT_EQ(s.use, "main");
  EXPECT_EQ(s.value, json::parse(R"({"x": 1})"));
  EXPECT_EQ(s.object, "template:cpu(main)@Layer:team/a");
}

TEST(ExplainEntries, MissingOrMistypedMembersStayAbsent) {
  // A mistyped file leaves an empty string rather than an absent value. An object with no slash,
  // "Route", comes back unchanged.
  const auto empty = explain_entry_text(json::parse(R"({"value": null, "file": 3,
    "target_sets": "web", "use": 1, "object": "Route"})"));
  EXPECT_FALSE(empty.precedence);
  EXPECT_FALSE(empty.directive);
  EXPECT_EQ(empty.file, "");
  EXPECT_TRUE(empty.target_sets.empty());
  EXPECT_FALSE(empty.use);
  EXPECT_FALSE(empty.value);
  EXPECT_EQ(empty.object, "Route");
  // Input that is not an object at all still yields a record, with an empty file.
  EXPECT_FALSE(explain_entry_text(json("not an object")).file.size());

  // The object text of a template source needs both the template and the use.
  EXPECT_EQ(explain_entry_text(json::parse(R"({"template": "t", "object": "Layer/a"})")).object,
            "Layer:a");
}

// Only values that fit a signed 64-bit integer are taken. 2^63 is dropped even though it is a
// valid unsigned number, and floats are dropped even when whole, such as 400.0.
TEST(ExplainEntries, PrecedenceMustBeASigned64BitInteger) {
  const struct {
    json precedence;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {json(-3), -3},
      {json(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max()},
      {json(std::uint64_t{1} << 63), std::nullopt},
      {json(2.5), std::nullopt},
      {json(400.0), std::nullopt},
      {json("400"), std::nullopt},
  };
  // The JSON dump of each precedence is printed when its case fails.
  for (const auto& c : cases)
    EXPECT_EQ(explain_entry_text(json{{"precedence", c.precedence}}).precedence, c.expected)
        << c.precedence.dump();
}

// Only the exact words "set" and "absent" are hidden. An empty string is still shown, and a
// non-string value is absent.
TEST(ExplainEntries, DirectivesSetAndAbsentAreNotShown) {
  for (const char* d : {"set", "absent"})
    EXPECT_FALSE(explain_entry_text(json{{"directive", d}}).directive) << d;
  EXPECT_EQ(explain_entry_text(json{{"directive", ""}}).directive, "");
  EXPECT_FALSE(explain_entry_text(json{{"directive", true}}).directive);
}

TEST(ExplainEntries, RowsTakeTheWinnerFirstThenTheOverridden) {
  // The second entry has a numeric path, which reads as "", and no winner, so its only source is
  // the overridden one. A non-object entry ("junk") still makes a row, with no sources, so the row
  // count always matches the array length.
  const auto rows = explain_entries(json::parse(R"({"entries": [
    {"path": "a", "value": 1, "winner": {"file": "w"}, "overridden": [{"file": "o1"}, {"file": "o2"}]},
    {"path": 5, "overridden": [{"file": "o3"}]},
    "junk"]})"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].path, "a");
  EXPECT_EQ(rows[0].value, json(1));
  ASSERT_EQ(rows[0].sources.size(), 3u);
  EXPECT_EQ(rows[0].sources[0].file, "w");
  EXPECT_EQ(rows[0].sources[2].file, "o2");
  EXPECT_EQ(rows[1].path, "");
  EXPECT_FALSE(rows[1].value);
  ASSERT_EQ(rows[1].sources.size(), 1u);
  EXPECT_EQ(rows[1].sources[0].file, "o3");
  EXPECT_TRUE(rows[2].sources.empty());
  // When entries is null, no rows are produced.
  EXPECT_TRUE(explain_entries(json::parse(R"({"entries": null})")).empty());
}

}  // namespace
}  // namespace ov::preview
