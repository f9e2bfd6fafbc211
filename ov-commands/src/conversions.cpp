/*
 * Small converters between command arguments, API JSON rows and display texts, grouped by the
 * command area that uses them. Most read JSON members through text_member or usable_id and treat a
 * missing or ill-typed member as absent, giving nullopt or null or skipping the row instead of
 * failing; table_rows is the one that reports an error.
 */
#include "ov/commands/conversions.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/utf8.hpp"

namespace ov {

namespace {

// True only when the member is text equal to the kind's name; a missing or non-text member matches
// no kind.
bool kind_is(const nlohmann::json& row, const char* key, types::AgentKind kind) {
  const auto* text = output::text_member(row, key);
  return text && *text == types::agent_kind_text(kind);
}

}  // namespace

namespace test {

std::string import_owner(const std::optional<std::string>& owner) {
  return owner.value_or("unowned");
}

std::optional<nlohmann::json> import_selector(const std::optional<selector::Selector>& selector) {
  if (!selector) return std::nullopt;
  return selector::to_json(*selector);
}

std::optional<std::string> history_days(std::optional<std::uint16_t> days) {
  if (!days) return std::nullopt;
  return std::to_string(*days);
}

nlohmann::json path_file_entry(const std::optional<std::string>& monitor_path,
                               const std::vector<std::string>& written) {
  if (!monitor_path) return nullptr;
  // The entry names the second written file; with fewer than two written, it holds an empty
  // string.
  return nlohmann::json{{"path", *monitor_path},
                        {"file", written.size() > 1 ? written[1] : std::string()}};
}

}  // namespace test

namespace targets {

std::optional<std::string> extension_text(const std::filesystem::path& path) {
  // extension() keeps the leading dot, which substr(1) drops, so "data.CSV" gives "CSV"; bytes
  // that are not valid UTF-8 give no extension.
  const std::string ext = path.extension().native();
  if (ext.empty()) return std::nullopt;
  const std::string text = ext.substr(1);
  if (!utf8::is_valid(text)) return std::nullopt;
  return text;
}

bool is_csv(const std::optional<std::string>& extension) {
  // The comparison ignores case, so "CSV" and "csv" both count, while no extension never does.
  return extension && ascii::iequals(*extension, "csv");
}

}  // namespace targets

namespace fleet {

std::optional<std::string> log_level(const std::optional<std::string>& level) {
  if (!level) return std::nullopt;
  return output::upper_case(*level);
}

std::string telegraf_env_text(const std::optional<std::string>& env, const nlohmann::json& answer) {
  // Explicit env text is used as given; otherwise two lines are built from the answer, with an
  // empty value after "=" for any missing member.
  if (env) return *env;
  const auto* token = output::text_member(answer, "token");
  const auto* instance = output::text_member(answer, "instance_id");
  return fmt::format("TELEGRAF_CONTROLLER_TOKEN={}\nORVELLE_INSTANCE_ID={}\n",
                     token ? *token : std::string(), instance ? *instance : std::string());
}

std::optional<std::string> version_of_kind(const nlohmann::json& row, types::AgentKind kind) {
  if (!kind_is(row, "agent_kind", kind)) return std::nullopt;
  // The version becomes a segment of the catalog's paths: an empty one names no bundle.
  const auto* version = api::usable_id(row, "version");
  if (!version) return std::nullopt;
  return *version;
}

bool matches_action_id(const nlohmann::json& row, std::string_view action_id) {
  const auto* id = api::usable_id(row, "action_id");
  return id && *id == action_id;
}

}  // namespace fleet

namespace admin {

std::vector<nlohmann::json> users_matching(const nlohmann::json& users, std::string_view query) {
  std::vector<nlohmann::json> found;
  // An empty query names nobody, so a user whose fields are empty is never its match.
  if (!users.is_array() || query.empty()) return found;
  for (const auto& user : users) {
    // The first field equal to the query, ignoring case, adds the user once; the match is on the
    // whole text, not a substring.
    for (const char* key : {"subject", "email", "display_name"}) {
      const auto* text = output::text_member(user, key);
      if (text && ascii::iequals(*text, query)) {
        found.push_back(user);
        break;
      }
    }
  }
  return found;
}

}  // namespace admin

namespace preview {

std::vector<nlohmann::json> agents_of_kind(std::span<const nlohmann::json> agents,
                                           types::AgentKind kind) {
  std::vector<nlohmann::json> kept;
  for (const auto& agent : agents)
    if (kind_is(agent, "kind", kind)) kept.push_back(agent);
  return kept;
}

}  // namespace preview

namespace output {

std::vector<std::string> collect_with_kind(std::span<const nlohmann::json> agents) {
  std::vector<std::string> kinds;
  for (const auto& agent : agents)
    if (const auto* kind = output::text_member(agent, "kind")) kinds.push_back(*kind);
  return kinds;
}

}  // namespace output

namespace tools {

std::vector<std::string> collect_kind_versions(std::span<const nlohmann::json> rows,
                                               types::AgentKind kind) {
  std::vector<std::string> versions;
  for (const auto& row : rows)
    if (auto v = fleet::version_of_kind(row, kind)) versions.push_back(std::move(*v));
  return versions;
}

std::optional<VersionCount> version_count(const nlohmann::json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto key = row.find("key");
  if (key == row.end()) return std::nullopt;
  const auto* version = output::text_member(*key, "version");
  if (!version || version->empty()) return std::nullopt;
  const auto count = row.find("count");
  // A row without "count" counts as zero; the version lives in the nested "key" object, and a
  // missing or empty one drops the row.
  return VersionCount{count == row.end() ? 0 : output::integer_of(*count), *version};
}

// Versions compare as text, not as numbers: with equal counts for "1.4" and "1.10", "1.4" wins
// because '4' sorts after '1'.
std::optional<VersionCount> max_version_by_count(std::optional<VersionCount> held,
                                                 const nlohmann::json& row) {
  auto pair = version_count(row);
  if (!pair) return held;
  if (!held) return pair;
  // Among equally common versions the greater text wins, and a later equal one replaces.
  if (pair->first > held->first || (pair->first == held->first && pair->second >= held->second)) {
    return pair;
  }
  return held;
}

std::optional<std::string> most_common_version(const nlohmann::json& groups) {
  if (!groups.is_array()) return std::nullopt;
  std::optional<VersionCount> held;
  // Rows with no usable version leave the held best unchanged; if no row is usable, the result is
  // nullopt.
  for (const auto& row : groups) held = max_version_by_count(std::move(held), row);
  if (!held) return std::nullopt;
  return held->second;
}

Result<std::vector<nlohmann::json>> table_rows(const nlohmann::json& elements) {
  std::vector<nlohmann::json> rows;
  // Non-array input or any non-object element fails the whole table, while an empty array gives no
  // rows.
  if (!elements.is_array()) return fail_plain("a JSON table is an array of objects");
  for (const auto& element : elements) {
    if (!element.is_object()) return fail_plain("a JSON table is an array of objects");
    rows.push_back(element);
  }
  return rows;
}

}  // namespace tools

namespace rollout {

std::vector<std::string> agent_kind_names(std::span<const types::AgentKind> kinds) {
  std::vector<std::string> names;
  for (const auto kind : kinds) names.emplace_back(types::agent_kind_text(kind));
  return names;
}

}  // namespace rollout

namespace suite {

std::vector<std::string> collect_joined_maps(
    const std::map<std::string, std::vector<std::string>>& matrix) {
  std::vector<std::string> texts;
  for (const auto& [name, values] : matrix)
    texts.push_back(fmt::format("{}=[{}]", name, fmt::join(values, ",")));
  return texts;
}

std::vector<std::string> collect_formatted(
    std::span<const std::pair<std::string, std::string>> notifications) {
  std::vector<std::string> texts;
  for (const auto& [kind, url] : notifications) texts.push_back(fmt::format("{}:{}", kind, url));
  return texts;
}

std::vector<std::string> case_count_texts(
    std::span<const std::pair<std::string, std::vector<std::string>>> groups) {
  std::vector<std::string> texts;
  for (const auto& [text, cases] : groups) {
    // A single case is named ("c1: text"); any other count, zero included, gives "N cases text"
    // and never calls front().
    if (cases.size() == 1) {
      texts.push_back(fmt::format("{}: {}", cases.front(), text));
    } else {
      texts.push_back(fmt::format("{} cases {}", cases.size(), text));
    }
  }
  return texts;
}

}  // namespace suite

}  // namespace ov
