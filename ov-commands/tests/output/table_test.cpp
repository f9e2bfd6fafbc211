/*
 * Checks the text helpers behind tabular output: render_table pads rows of cells,
 * render_list_table and print_list pick cells from JSON elements by member name or JSON pointer,
 * and cell_text, field_cell and time_cell turn single values into cell strings. Key-value blocks,
 * selector cells and label pairs are checked too. CapturedContext records what print_list writes,
 * in table mode or in JSON mode.
 */
#include "ov/commands/output/table.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::CapturedContext;

// Two columns, each a header and the member read from every element.
constexpr Column kNameKind[] = {{"NAME", "name"}, {"KIND", "kind"}};

// Widths count characters, not bytes or screen columns: "é" counts 1 and the nine CJK characters
// 9, so NAME is 9 wide plus two spaces. Trailing empty cells and the spaces before them are
// trimmed, leaving "a\tb" alone, with the tab counted as one character.
TEST(Table, ColumnsPadToTheWidestCellInCharacters) {
  const std::vector<Row> rows = {
      {"abcdefghijkl", "x", "1"},
      {"é", "日本語日本語日本語", "2"},
      {"a\tb", "", ""},
  };
  EXPECT_EQ(render_table({"ID", "NAME", "N"}, rows),
            "ID            NAME       N\n"
            "abcdefghijkl  x          1\n"
            "é             日本語日本語日本語  2\n"
            "a\tb\n");
}

// Trailing white space, a non-breaking space included, is cut, so the second row is an empty line
// and a one-cell row ends right after its cell.
TEST(Table, TrailingWhiteSpaceIsRemovedAndShortRowsEndEarly) {
  const std::vector<Row> rows = {{"a", "b "}, {" ", "\xC2\xA0"}, {"c"}};
  EXPECT_EQ(render_table({"A", "B"}, rows), "A  B\na  b\n\nc\n");
}

// Cells past the last header still print, two spaces apart.
TEST(Table, RowsLongerThanTheHeadersKeepTheirCells) {
  const std::vector<Row> rows = {{"1", "2", "3"}};
  EXPECT_EQ(render_table({"A"}, rows), "A\n1  2  3\n");
}

// Missing, empty or non-array items and a null answer all give only the header, and print_list
// still succeeds.
TEST(Table, ListTableWithoutElementsPrintsTheHeaderLine) {
  for (const char* answer : {R"({"items": []})", R"({})", R"({"items": {"a": 1}})", "null"}) {
    CapturedContext c;
    ASSERT_TRUE(print_list(c.ctx, json::parse(answer), kNameKind));
    EXPECT_EQ(c.out, "NAME  KIND\n") << answer;
  }
}

TEST(Table, ListTableReadsCellsByMemberAndPointer) {
  const json answer = json::parse(R"({"items": [
    {"name": "web-1", "ok": false, "owner": {"display_name": "Ops"}, "n": 2.0,
     "meta": {"a/b": {"x~y": ["p", "q"]}}, "created_at": "2024-05-01T12:34:56.789Z",
     "labels": {"a": 1, "b": null}},
    {"name": "", "ok": true, "owner": [{"display_name": "Ops"}, {"display_name": "Web"}],
     "n": -3, "meta": [], "created_at": "2024-05-01", "labels": {}}
  ]})");
  constexpr Column columns[] = {{"NAME", "name"},           {"OK", "ok"},
                                {"OWNER", "owner"},         {"N", "n"},
                                {"X", "/meta/a~1b/x~0y/1"}, {"CREATED", "created_at"},
                                {"LABELS", "labels"},       {"MISSING", "/meta/0"}};
  EXPECT_EQ(render_list_table(answer["items"], columns),
            "NAME   OK   OWNER    N    X  CREATED               LABELS   MISSING\n"
            "web-1  no   Ops      2.0  q  2024-05-01T12:34:56Z  a=1,b=-  -\n"
            "-      yes  Ops,Web  -3   -  2024-05-01            -        -\n");

  // In JSON mode print_list prints the answer unchanged instead of the table.
  CapturedContext j(true);
  ASSERT_TRUE(print_list(j.ctx, answer, columns));
  EXPECT_EQ(json::parse(j.out), answer);
}

// An object with a string display_name reads as that string, even when empty; other objects become
// sorted key=value pairs, and nested arrays flatten with commas.
TEST(Table, CellText) {
  const struct {
    const char* value;
    const char* want;
  } cases[] = {
      {"null", "-"},
      {"true", "yes"},
      {"false", "no"},
      {"3", "3"},
      {"-2", "-2"},
      {"2.5", "2.5"},
      {"2.0", "2.0"},
      {R"("")", "-"},
      {R"(" x ")", " x "},
      {"[]", "-"},
      {"[[1, 2], [3]]", "1,2,3"},
      {R"(["a", ""])", "a,-"},
      {R"({"display_name": ""})", ""},
      {R"({"display_name": 5, "z": true})", "display_name=5,z=yes"},
      {R"({"a": 1, "b": null})", "a=1,b=-"},
      {R"({"a": {"b": [1, 2]}})", "a=b=1,2"},
      {"{}", "-"},
  };
  for (const auto& k : cases) EXPECT_EQ(cell_text(json::parse(k.value)), k.want) << k.value;
}

// Pointer tokens with a leading zero, "-" or "+" select nothing, "/" selects the empty key, and a
// path through null, a bad ~ escape or a non-object element gives "-".
TEST(Table, FieldCellSelectsNothingAsDash) {
  const json e = json::parse(R"({"a": [10, 20], "b": null, "": 1})");
  const struct {
    const char* key;
    const char* want;
  } cases[] = {{"missing", "-"}, {"b", "-"},    {"/a/1", "20"}, {"/a/2", "-"},
               {"/a/01", "-"},   {"/a/-", "-"}, {"/a/+1", "-"}, {"/", "1"},
               {"/b/x", "-"},    {"/~2", "-"},  {"/a~", "-"}};
  for (const auto& k : cases) EXPECT_EQ(field_cell(e, k.key), k.want) << k.key;
  EXPECT_EQ(field_cell(json::array({1}), "name"), "-");
}

// Z or a zero offset becomes Z, a non-zero offset is applied even across a year or into a leap
// day, and fractions are dropped. Exactly 19 bytes without zone, or a space instead of T, stays as
// given; a longer text with T at byte 10 and no offset is cut after 19 bytes and gets Z.
TEST(Table, TimestampsAreShortenedToUtcSeconds) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"2024-05-01T12:34:56.789Z", "2024-05-01T12:34:56Z"},
      {"2024-05-01T12:34:56+00:00", "2024-05-01T12:34:56Z"},
      {"2024-05-01T12:34:56-00:00", "2024-05-01T12:34:56Z"},
      // A non-zero offset is applied, so the shown instant is the server's.
      {"2024-05-01T14:34:56+02:00", "2024-05-01T12:34:56Z"},
      {"2024-12-31T23:30:00.5-01:45", "2025-01-01T01:15:00Z"},
      {"2024-03-01T00:10:00+05:30", "2024-02-29T18:40:00Z"},
      {"2024-05-01T12:34:56", "2024-05-01T12:34:56"},
      {"2024-05-01 12:34:56.789Z", "2024-05-01 12:34:56.789Z"},
      {"2024-05-01T12:34:56.000000001", "2024-05-01T12:34:56Z"},
      {"-", "-"},
      // Not a timestamp: the cut would fall inside "é".
      {"abcdefghijTabcdefg\xC3\xA9xyz", "abcdefghijTabcdefg\xC3\xA9xyz"},
      {"abcdefghijTabcdefghijk", "abcdefghijTabcdefghZ"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(time_cell(json{{"created_at", k.text}}, "created_at"), k.want) << k.text;
  }
  EXPECT_EQ(time_cell(json::object(), "created_at"), "-");
}

// Keys pad by bytes to the longest key plus colon, so two-byte "é" gets one space less than "a";
// later lines of a value start at column 0, an empty value keeps the space after the colon, and no
// lines give an empty string.
TEST(Table, KeyValueLabelsAlignByBytes) {
  const std::vector<KeyValueLine> lines = {{"a", "1"}, {"bbb", ""}, {"é", "multi\nline"}};
  EXPECT_EQ(render_key_values(lines), "a:   1\nbbb: \né:  multi\nline\n");
  const std::vector<KeyValueLine> run = {{"run", "r1"}, {"exceeded", "no"}};
  EXPECT_EQ(render_key_values(run), "run:      r1\nexceeded: no\n");
  EXPECT_EQ(render_key_values({}), "");
}

// Empty or missing matchLabels mean all hosts, non-empty matchLabels print as compact JSON, a
// string prints as is and another object as key=value pairs.
TEST(Table, SelectorCells) {
  EXPECT_EQ(selector_cell_text(json::parse(R"({"matchLabels": {}})")), "(all hosts)");
  EXPECT_EQ(selector_cell_text(json::object()), "(all hosts)");
  EXPECT_EQ(selector_cell_text(json::parse(R"({"matchLabels": {"env": "prod"}})")),
            R"({"matchLabels":{"env":"prod"}})");
  EXPECT_EQ(selector_cell_text(json("env=prod")), "env=prod");
  EXPECT_EQ(selector_cell_text(json::parse(R"({"other": 1})")), "other=1");
}

// label_pair sorts keys, leaves non-string values empty after "=" and gives nothing for null;
// object_cell_pairs uses cell text, so [] reads "-"; collect_json_strings keeps an array's strings
// and gives nothing for an object.
TEST(Table, LabelPairsAndStrings) {
  EXPECT_EQ(label_pair(json::parse(R"({"b": "2", "a": 1})")),
            (std::vector<std::string>{"a=", "b=2"}));
  EXPECT_TRUE(label_pair(nullptr).empty());
  EXPECT_EQ(object_cell_pairs(json::parse(R"({"b": [], "a": "x"})")),
            (std::vector<std::string>{"a=x", "b=-"}));
  EXPECT_EQ(collect_json_strings(json::parse(R"(["a", 1, null, "b"])")),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(collect_json_strings(json::parse(R"({"a": "b"})")).empty());
}

}  // namespace
}  // namespace ov::output
