#include "ov/commands/output/record_writers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/commands/output/enum_names.hpp"

namespace ov {
namespace {

TEST(RecordWriters, ListsSetsAndConflicts) {
  const std::vector<std::string> texts = {"b", "a", "b"};
  EXPECT_EQ(ov::json::strings_to_array(texts), nlohmann::json::parse(R"(["b","a","b"])"));
  EXPECT_EQ(ov::json::strings_to_array({}), nlohmann::json::array());
  const std::vector<std::string_view> keys = {"x", "é"};
  EXPECT_EQ(ov::json::key_list_to_array(keys), nlohmann::json::parse(R"(["x","é"])"));
  EXPECT_EQ(ov::json::key_set_to_array({"b", "a"}), nlohmann::json::parse(R"(["a","b"])"));
  EXPECT_EQ(ov::json::type_conflicts_to_object({{"value", {"string", "integer"}}}),
            nlohmann::json::parse(R"({"value": ["integer", "string"]})"));
  EXPECT_EQ(ov::json::type_conflicts_to_object({}), nlohmann::json::object());
  EXPECT_EQ(import::files_to_array(texts).size(), 3u);

  std::vector<nlohmann::json> records = {nlohmann::json{{"a", {1, 2}}}, nullptr};
  nlohmann::json copy = output::records_to_json(records);
  records[0]["a"].push_back(3);
  EXPECT_EQ(copy, nlohmann::json::parse(R"([{"a": [1, 2]}, null])"));
}

TEST(RecordWriters, PossibleNamesInTableOrder) {
  EXPECT_EQ(cli::agent_kind5_possible_names(cli::whole_set(5)),
            (std::vector<std::string>{"telegraf", "vector", "logstash", "alloy", "orvelle-agent"}));
  EXPECT_EQ(cli::agent_kind6_possible_names(cli::whole_set(6)),
            (std::vector<std::string>{"telegraf", "elastic-agent", "orvelle-agent", "vector",
                                      "logstash", "alloy"}));
  EXPECT_EQ(cli::output_format_possible_names(cli::whole_set(2)),
            (std::vector<std::string>{"table", "json"}));
  EXPECT_EQ(cli::env_file_format_possible_names(cli::whole_set(2)),
            (std::vector<std::string>{"env", "plist"}));
  const std::size_t run[] = {2, 0};
  EXPECT_EQ(cli::review_decision_possible_names(run),
            (std::vector<std::string>{"comment", "approve"}));
  EXPECT_TRUE(cli::review_decision_possible_names({}).empty());
}

}  // namespace
}  // namespace ov
