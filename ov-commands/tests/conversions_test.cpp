/*
 * Calls the small conversions that commands rely on directly on plain values and JSON, with no
 * transport or files involved. They cover turning optional arguments into texts, writing the
 * Telegraf environment file, matching users by query, and picking the most common agent version
 * from summary groups. They also cover filtering agent and catalog rows and formatting lists for
 * display. Each case shows how empty, missing, mistyped or tied input is treated.
 */
#include "ov/commands/conversions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov {
namespace {

using nlohmann::json;
using types::AgentKind;

TEST(Conversions, OptionalArguments) {
  // An absent owner becomes "unowned". The days number is written as text, and an absent value
  // stays absent. A log level is turned to upper case.
  EXPECT_EQ(test::import_owner(std::nullopt), "unowned");
  EXPECT_EQ(test::import_owner("ops"), "ops");
  EXPECT_EQ(test::history_days(7), "7");
  EXPECT_EQ(test::history_days(std::nullopt), std::nullopt);
  EXPECT_EQ(fleet::log_level("warn"), "WARN");
  EXPECT_EQ(fleet::log_level(std::nullopt), std::nullopt);
  // The CSV check ignores case. A name without an extension, or with a non-UTF-8 extension, is not
  // CSV.
  for (const char* name : {"hosts.CSV", "hosts.csv", "h.CsV"})
    EXPECT_TRUE(targets::is_csv(targets::extension_text(name))) << name;
  for (const char* name : {"hosts.json", "hosts", "hosts.\xff"})
    EXPECT_FALSE(targets::is_csv(targets::extension_text(name))) << name;
  // Without a path the entry is JSON null. With one, the entry pairs the path with
  // "monitors/m.toml" taken from the list.
  EXPECT_EQ(test::path_file_entry(std::nullopt, {"a"}), json(nullptr));
  EXPECT_EQ(test::path_file_entry("tests/m", {"tests/t.toml", "monitors/m.toml"}),
            (json{{"path", "tests/m"}, {"file", "monitors/m.toml"}}));
}

TEST(Conversions, TelegrafEnvironment) {
  // A missing token still writes its line, with an empty value. When existing text is given, it is
  // returned unchanged and the token is not used.
  EXPECT_EQ(fleet::telegraf_env_text(std::nullopt, {{"token", "t1"}, {"instance_id", "i1"}}),
            "TELEGRAF_CONTROLLER_TOKEN=t1\nORVELLE_INSTANCE_ID=i1\n");
  EXPECT_EQ(fleet::telegraf_env_text(std::nullopt, {{"instance_id", "i1"}}),
            "TELEGRAF_CONTROLLER_TOKEN=\nORVELLE_INSTANCE_ID=i1\n");
  EXPECT_EQ(fleet::telegraf_env_text("X=1\n", {{"token", "t"}}), "X=1\n");
}

TEST(Conversions, UserMatch) {
  const json users = json::array({
      {{"subject", "u1"}, {"email", "Ann.Lee@Example.com"}, {"display_name", "Ann Lee"}},
      {{"subject", "U2"}, {"email", "bob@example.com"}},
  });
  // A query matches a whole subject, email or display name, ignoring case. Partial texts such as
  // "ann.lee" or "Ann" match nobody, and a non-array gives no users.
  EXPECT_EQ(admin::users_matching(users, "ann.lee@example.com").size(), 1u);
  EXPECT_EQ(admin::users_matching(users, "ANN LEE").size(), 1u);
  EXPECT_EQ(admin::users_matching(users, "u2").size(), 1u);
  EXPECT_TRUE(admin::users_matching(users, "ann.lee").empty());
  EXPECT_TRUE(admin::users_matching(users, "Ann").empty());
  EXPECT_TRUE(admin::users_matching(json::object(), "u1").empty());
  // An empty query names nobody, not the users whose fields are empty.
  const json blank = json::array({{{"id", "u3"}, {"subject", ""}, {"display_name", ""}}});
  EXPECT_TRUE(admin::users_matching(blank, "").empty());
}

TEST(Conversions, DefaultAgentVersion) {
  // The highest count wins. On a tie, the larger text wins: "1.29.1" over "1.29.0", and "1.9.0"
  // over "1.10.0", because '9' sorts after '1'. A row without a version is skipped even with a
  // count of 100.
  auto row = [](json key, json count) { return json{{"key", key}, {"count", count}}; };
  const json groups = json::array({
      row({{"version", "1.28.1"}}, 5),
      row({{"version", "1.29.0"}}, 7),
      row({{"version", "1.29.1"}}, 7),
      row({{"health", "ok"}}, 100),
  });
  EXPECT_EQ(tools::most_common_version(groups), "1.29.1");
  EXPECT_EQ(tools::most_common_version(
                json::array({row({{"version", "1.9.0"}}, 1), row({{"version", "1.10.0"}}, 1)})),
            "1.9.0");
  // A count that is not a whole number counts as 0, as 1.5 shows. An empty version, or groups that
  // are not an array, yield no version.
  EXPECT_EQ(tools::version_count(row({{"version", "2"}}, 1.5)), (tools::VersionCount{0, "2"}));
  EXPECT_EQ(tools::most_common_version(json::array({row({{"version", ""}}, 3)})), std::nullopt);
  EXPECT_EQ(tools::most_common_version(json::object()), std::nullopt);
}

TEST(Conversions, AgentRows) {
  // Rows without a "kind" are left out of both the filter and the collected kinds.
  const std::vector<json> agents = {{{"kind", "vector"}}, {{"name", "x"}}, {{"kind", "telegraf"}}};
  EXPECT_EQ(preview::agents_of_kind(agents, AgentKind::Vector).size(), 1u);
  EXPECT_EQ(output::collect_with_kind(agents), (std::vector<std::string>{"vector", "telegraf"}));
  // A version or an action id becomes a path segment: an empty one names nothing.
  const std::vector<json> catalog = {{{"agent_kind", "vector"}, {"version", "0.40.0"}},
                                     {{"agent_kind", "telegraf"}, {"version", "1.30"}},
                                     {{"agent_kind", "vector"}},
                                     {{"agent_kind", "vector"}, {"version", ""}}};
  // Only vector rows with a non-empty version are collected.
  EXPECT_EQ(tools::collect_kind_versions(catalog, AgentKind::Vector),
            (std::vector<std::string>{"0.40.0"}));
  // The action id must be a string equal to a non-empty query. The number 1 does not match "1".
  EXPECT_TRUE(fleet::matches_action_id({{"action_id", "a1"}}, "a1"));
  EXPECT_FALSE(fleet::matches_action_id({{"action_id", 1}}, "1"));
  EXPECT_FALSE(fleet::matches_action_id({{"action_id", ""}}, ""));
  const std::vector<AgentKind> kinds = {AgentKind::ElasticAgent, AgentKind::Alloy};
  EXPECT_EQ(rollout::agent_kind_names(kinds), (std::vector<std::string>{"elastic-agent", "alloy"}));
}

TEST(Conversions, Gatherers) {
  // Keys come out sorted, so "arch" comes before "os", and values are joined with commas inside
  // brackets. Case counts name a single case, and count two or more.
  EXPECT_EQ(suite::collect_joined_maps({{"os", {"linux", "windows"}}, {"arch", {"amd64"}}}),
            (std::vector<std::string>{"arch=[amd64]", "os=[linux,windows]"}));
  const std::vector<std::pair<std::string, std::string>> notify = {{"github", "https://g/x"}};
  EXPECT_EQ(suite::collect_formatted(notify), (std::vector<std::string>{"github:https://g/x"}));
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"timed out", {"login"}}, {"failed", {"a", "b"}}};
  EXPECT_EQ(suite::case_count_texts(groups),
            (std::vector<std::string>{"login: timed out", "2 cases failed"}));
  // A table is refused as soon as any element is not an object.
  EXPECT_EQ(tools::table_rows(json::array({{{"a", 1}}})).value().size(), 1u);
  EXPECT_EQ(tools::table_rows(json::array({{{"a", 1}}, 2})).error().full_text(),
            "a JSON table is an array of objects");
}

}  // namespace
}  // namespace ov
