#pragma once
// The small conversions the command families share: optional arguments turned into query or
// file texts, row pickers over API answers, and gatherers of rows and texts for the printers.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"
#include "ov/core/selector.hpp"

namespace ov::test {

// The owner of an imported test: the given one, else "unowned".
std::string import_owner(const std::optional<std::string>& owner);

// The selector of an imported test in its JSON table form, when one is given.
std::optional<nlohmann::json> import_selector(const std::optional<selector::Selector>& selector);

// The days of the test history as the decimal text of the query key "days".
std::optional<std::string> history_days(std::optional<std::uint16_t> days);

// The monitor entry of an import result: null without a monitor, else {"path": its working-copy
// path, "file": the second path written}.
nlohmann::json path_file_entry(const std::optional<std::string>& monitor_path,
                               const std::vector<std::string>& written);

}  // namespace ov::test

namespace ov::targets {

// The extension of a file name without its dot, when it is valid UTF-8.
std::optional<std::string> extension_text(const std::filesystem::path& path);

// True when the extension is "csv" in any case of its letters.
bool is_csv(const std::optional<std::string>& extension);

}  // namespace ov::targets

namespace ov::fleet {

// The level of `agent logs` upper-cased for the query key "level".
std::optional<std::string> log_level(const std::optional<std::string>& level);

// The environment file of an enrolled Telegraf: the answer's "env" when given, else the two
// lines TELEGRAF_CONTROLLER_TOKEN= and ORVELLE_INSTANCE_ID= from its "token" and "instance_id".
std::string telegraf_env_text(const std::optional<std::string>& env, const nlohmann::json& answer);

// The row's non-empty text "version" when its text "agent_kind" is the kind's text.
std::optional<std::string> version_of_kind(const nlohmann::json& row, types::AgentKind kind);

// True when the row's non-empty text "action_id" equals the id exactly.
bool matches_action_id(const nlohmann::json& row, std::string_view action_id);

}  // namespace ov::fleet

namespace ov::admin {

// The users of an answer (an array) whose "subject", "email" or "display_name" equals the query
// ignoring the case of ASCII letters; no substring or prefix match, and none for an empty query.
std::vector<nlohmann::json> users_matching(const nlohmann::json& users, std::string_view query);

}  // namespace ov::admin

namespace ov::preview {

// The agents whose text "kind" is the kind's text.
std::vector<nlohmann::json> agents_of_kind(std::span<const nlohmann::json> agents,
                                           types::AgentKind kind);

}  // namespace ov::preview

namespace ov::output {

// The text "kind" of each agent that has one, in order.
std::vector<std::string> collect_with_kind(std::span<const nlohmann::json> agents);

}  // namespace ov::output

namespace ov::tools {

// The versions of the kind that the rows (a catalog answer's items, flattened) give, in order.
std::vector<std::string> collect_kind_versions(std::span<const nlohmann::json> rows,
                                               types::AgentKind kind);

// (count, version) of a row of the agent summary's "groups" whose "key" has a non-empty text
// "version"; the count is 0 when it is not a signed 64-bit integer.
using VersionCount = std::pair<std::int64_t, std::string>;
std::optional<VersionCount> version_count(const nlohmann::json& row);

// The better of the held pair and the row's: the greater count, then the greater version text.
std::optional<VersionCount> max_version_by_count(std::optional<VersionCount> held,
                                                 const nlohmann::json& row);

// The most common version among the groups (an array), or absent when no row gives one.
std::optional<std::string> most_common_version(const nlohmann::json& groups);

// The rows of an enrichment table read from a JSON array: its elements, each an object; the
// first that is not one fails with "a JSON table is an array of objects".
Result<std::vector<nlohmann::json>> table_rows(const nlohmann::json& elements);

}  // namespace ov::tools

namespace ov::rollout {

// The text of each agent kind, in order.
std::vector<std::string> agent_kind_names(std::span<const types::AgentKind> kinds);

}  // namespace ov::rollout

namespace ov::suite {

// "{name}=[{values joined by ","}]" for each parameter of a matrix, in the map's order.
std::vector<std::string> collect_joined_maps(
    const std::map<std::string, std::vector<std::string>>& matrix);

// "{kind}:{url}" for each notification.
std::vector<std::string> collect_formatted(
    std::span<const std::pair<std::string, std::string>> notifications);

// "{case}: {text}" for a group of exactly one case, else "{n} cases {text}".
std::vector<std::string> case_count_texts(
    std::span<const std::pair<std::string, std::vector<std::string>>> groups);

}  // namespace ov::suite
