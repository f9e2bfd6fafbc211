/*
 * Tests the writers that turn string lists, key sets, type conflicts and MIB objects into JSON
 * records and table rows, and the name lists of CLI enums. String lists keep their order and
 * duplicates, while sets and conflict entries come out sorted. The MIB section builds one object
 * with only the required fields and one with every optional field set. Together they show which
 * members are left out and which survive even when empty.
 */
#include "ov/commands/output/record_writers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/commands/output/enum_names.hpp"
#include "ov/core/json_text.hpp"

namespace ov {
namespace {

TEST(RecordWriters, ListsSetsAndConflicts) {
  const std::vector<std::string> texts = {"b", "a", "b"};
  EXPECT_EQ(ov::json::strings_to_array(texts), nlohmann::json::parse(R"(["b","a","b"])"));
  // An empty input gives an empty JSON array, not null.
  EXPECT_EQ(ov::json::strings_to_array({}), nlohmann::json::array());
  const std::vector<std::string_view> keys = {"x", "é"};
  EXPECT_EQ(ov::json::key_list_to_array(keys), nlohmann::json::parse(R"(["x","é"])"));
  // Keys from a set come out sorted, not in insertion order.
  EXPECT_EQ(ov::json::key_set_to_array({"b", "a"}), nlohmann::json::parse(R"(["a","b"])"));
  EXPECT_EQ(ov::json::type_conflicts_to_object({{"value", {"string", "integer"}}}),
            nlohmann::json::parse(R"({"value": ["integer", "string"]})"));
  EXPECT_EQ(ov::json::type_conflicts_to_object({}), nlohmann::json::object());
  // Duplicate file texts are kept, so three inputs give three entries.
  EXPECT_EQ(import::files_to_array(texts).size(), 3u);

  std::vector<nlohmann::json> records = {nlohmann::json{{"a", {1, 2}}}, nullptr};
  // The result is independent of its source: a value pushed into the source afterwards does not
  // appear in it. A null record stays null.
  nlohmann::json copy = output::records_to_json(records);
  records[0]["a"].push_back(3);
  EXPECT_EQ(copy, nlohmann::json::parse(R"([{"a": [1, 2]}, null])"));
}

TEST(RecordWriters, PossibleNamesInTableOrder) {
  // The names follow each enum's own table order, not alphabetical order. whole_set(n) selects all
  // n entries.
  EXPECT_EQ(cli::agent_kind5_possible_names(cli::whole_set(5)),
            (std::vector<std::string>{"telegraf", "vector", "logstash", "alloy", "orvelle-agent"}));
  EXPECT_EQ(cli::agent_kind6_possible_names(cli::whole_set(6)),
            (std::vector<std::string>{"telegraf", "elastic-agent", "orvelle-agent", "vector",
                                      "logstash", "alloy"}));
  EXPECT_EQ(cli::output_format_possible_names(cli::whole_set(2)),
            (std::vector<std::string>{"table", "json"}));
  EXPECT_EQ(cli::env_file_format_possible_names(cli::whole_set(2)),
            (std::vector<std::string>{"env", "plist"}));
  // The run picks entries by index, so {2, 0} yields the name at index 2 and then the one at index
  // 0.
  const std::size_t run[] = {2, 0};
  EXPECT_EQ(cli::review_decision_possible_names(run),
            (std::vector<std::string>{"comment", "approve"}));
  EXPECT_TRUE(cli::review_decision_possible_names({}).empty());
}

}  // namespace
}  // namespace ov

namespace ov::mib {
namespace {

TEST(MibRecordWriters, ObjectRecordsAndRows) {
  const MibObject bare{"ifTable", "IF-MIB", "1.3.6.1.2.1.2.2", MibKind::table, std::nullopt,
                      std::nullopt, std::nullopt, {}, std::nullopt};
  const MibObject full{"ifEntry", "IF-MIB", "1.3.6.1.2.1.2.2.1", MibKind::row, "IfEntry",
                       "not-accessible", "", {"ifIndex"}, "An entry."};
  // Absent optional fields are left out of the record entirely, and members are written in sorted
  // key order.
  EXPECT_EQ(json::to_pretty(object_json(bare)),
            "{\n  \"kind\": \"table\",\n  \"module\": \"IF-MIB\",\n  \"name\": \"ifTable\",\n"
            "  \"oid\": \"1.3.6.1.2.1.2.2\"\n}");
  nlohmann::json record = object_json(full);
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  // With every optional field set, all nine members appear, units included, even though its value
  // is empty.
  EXPECT_EQ(keys, (std::vector<std::string>{"access", "description", "index", "kind", "module",
                                            "name", "oid", "syntax", "units"}));
  EXPECT_EQ(record["index"], nlohmann::json::parse(R"(["ifIndex"])"));
  EXPECT_EQ(record["units"], "");

  const char* kinds[] = {"node", "scalar", "table", "row", "column", "notification", "conformance"};
  for (int k = 0; k < 7; ++k) {
    // The seven MibKind values map to these names in numeric order. put_kind writes the same name
    // under the given key.
    EXPECT_EQ(kind_name(static_cast<MibKind>(k)), kinds[k]);
    put_kind(record, "kind", static_cast<MibKind>(k));
    EXPECT_EQ(record["kind"], kinds[k]);
  }

  const std::vector<UnresolvedObject> lost = {{"a", "M", ""}, {"b", "M", "a"}};
  // An empty parent stays an empty string in the summary.
  EXPECT_EQ(objects_to_summary_array(lost),
            nlohmann::json::parse(R"([{"module":"M","name":"a","parent":""},
                                      {"module":"M","name":"b","parent":"a"}])"));
  const std::vector<const MibObject*> chosen = {&full, &bare};
  EXPECT_EQ(objects_to_array(chosen).size(), 2u);
  EXPECT_EQ(objects_to_array({}), nlohmann::json::array());
  std::vector<std::vector<std::string>> rows = {{"kept"}};
  collect_object_rows(chosen, rows);
  // New rows are appended after existing ones. A missing optional field becomes an empty cell, and
  // the index list is not one of the columns.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"kept"},
                      {"ifEntry", "1.3.6.1.2.1.2.2.1", "row", "IfEntry", "not-accessible", ""},
                      {"ifTable", "1.3.6.1.2.1.2.2", "table", "", "", ""}}));
}

}  // namespace
}  // namespace ov::mib
