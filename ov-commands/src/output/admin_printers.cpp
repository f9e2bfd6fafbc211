/*
 * Turns admin API answers, such as role bindings, trust anchors, tokens, teams and tenants, into
 * terminal output. Each list printer passes one fixed column table to the shared print_list, so a
 * listing's column order and header text live only in the arrays at the top. The show printers
 * give print_text the answer and a lambda that builds key/value blocks, and for teams a member
 * table. print_new_token writes the whole answer as JSON when ctx.json is set; otherwise it writes
 * only the token value to standard output and the notice to the error stream.
 */
#include "ov/commands/output/admin_printers.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>

#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"

namespace ov::output {

namespace {

// Each Column pairs the header shown in a table with the answer member it reads. The order of
// entries is the left-to-right order of the printed columns, so reordering an array reorders its
// table.
constexpr Column role_binding_columns[] = {
    {"ID", "id"},           {"SUBJECT", "subject_kind"},  {"SUBJECT ID", "subject_id"},
    {"ROLE", "role"},       {"SCOPE", "scope"},           {"EXPIRES", "expires_at"},
    {"EXPIRED", "expired"}, {"REVIEW DUE", "review_due"}, {"REVIEWED", "reviewed_at"}};
constexpr Column trust_anchor_columns[] = {
    {"ID", "id"},           {"NAME", "name"},
    {"SUBJECT", "subject"}, {"NOT AFTER", "not_after"},
    {"CRL", "crl_url"},     {"HOST MAPPING", "host_mapping"}};
constexpr Column service_account_columns[] = {
    {"ID", "id"}, {"NAME", "name"}, {"OWNER", "owner"}, {"CREATED", "created_at"}};
constexpr Column enrollment_token_columns[] = {{"ID", "id"},
                                               {"NAME", "name"},
                                               {"AGENT KIND", "agent_kind"},
                                               {"MODE", "mode"},
                                               {"PREFIX", "prefix"},
                                               {"LABELS", "labels"},
                                               {"USES", "uses"},
                                               {"MAX", "max_uses"},
                                               {"APPROVAL", "requires_approval"},
                                               {"EXPIRES", "expires_at"},
                                               {"REVOKED", "revoked"}};
// ID is deliberately last here, after the slug and the name.
constexpr Column team_columns[] = {{"SLUG", "slug"},
                                   {"NAME", "display_name"},
                                   {"SOURCE", "source"},
                                   {"EXTERNAL ID", "external_id"},
                                   {"ID", "id"}};
constexpr Column user_columns[] = {
    {"ID", "id"},       {"KIND", "kind"},   {"NAME", "display_name"}, {"SUBJECT", "subject"},
    {"EMAIL", "email"}, {"TEAMS", "teams"}, {"DISABLED", "disabled"}};
constexpr Column zone_columns[] = {{"ID", "id"}, {"CIDR", "cidr"}, {"LABELS", "labels"}};
constexpr Column audit_sink_columns[] = {{"ID", "id"},         {"KIND", "kind"},
                                         {"CONFIG", "config"}, {"CURSOR", "cursor_seq"},
                                         {"LAG", "lag"},       {"LAST ERROR", "last_error"}};
constexpr Column audit_event_columns[] = {{"SEQ", "seq"},
                                          {"TIME", "ts"},
                                          {"ACTOR", "actor_id"},
                                          {"ACTION", "action"},
                                          {"OBJECT", "object_kind"},
                                          {"ID", "object_id"},
                                          {"DETAILS", "details"}};
constexpr Column token_columns[] = {{"ID", "id"},
                                    {"NAME", "name"},
                                    {"PREFIX", "prefix"},
                                    {"OWNER", "owner"},
                                    {"ROLES", "roles"},
                                    {"EXPIRES", "expires_at"},
                                    {"LAST USED", "last_used_at"},
                                    {"REVOKED", "revoked"}};
constexpr Column tenant_columns[] = {{"SLUG", "slug"},
                                     {"NAME", "display_name"},
                                     {"STATE", "state"},
                                     {"ID", "id"},
                                     {"CREATED", "created_at"}};
// The API KEY column reads api_key_set, a member of the answer, not the key itself.
constexpr Column provider_columns[] = {{"NAME", "name"},         {"KIND", "kind"},
                                       {"BASE URL", "base_url"}, {"API KEY", "api_key_set"},
                                       {"ENABLED", "enabled"},   {"MODELS", "models"}};
constexpr Column mcp_grant_columns[] = {{"ID", "id"},
                                        {"CLIENT", "client_name"},
                                        {"USER", "user"},
                                        {"ROLES", "roles"},
                                        {"CONNECTED", "created_at"},
                                        {"LAST USED", "last_used_at"},
                                        {"EXPIRES", "expires_at"}};
// These columns are applied to the objects in a team's "members" array, not to a top-level list
// answer.
constexpr Column member_columns[] = {
    {"MEMBER", "display_name"}, {"SUBJECT", "subject"}, {"EMAIL", "email"}, {"ID", "id"}};

}  // namespace

// The list printers differ only in their column table, so adding a field to a listing means
// editing the array, not the function.
Result<void> print_role_bindings(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, role_binding_columns);
}
Result<void> print_trust_anchors(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, trust_anchor_columns);
}
Result<void> print_service_accounts(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, service_account_columns);
}
Result<void> print_enrollment_tokens(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, enrollment_token_columns);
}
Result<void> print_team_list(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, team_columns);
}
Result<void> print_user_list(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, user_columns);
}
Result<void> print_zone_list(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, zone_columns);
}
Result<void> print_audit_sinks(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, audit_sink_columns);
}
Result<void> print_audit_events(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, audit_event_columns);
}
Result<void> print_token_list(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, token_columns);
}
Result<void> print_platform_tenants(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, tenant_columns);
}
Result<void> print_assistant_providers(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, provider_columns);
}
Result<void> print_mcp_grants(CommandContext& ctx, const nlohmann::json& a) {
  return print_list(ctx, a, mcp_grant_columns);
}

// In text form, a block of team fields is followed by a table built from the "members" member of
// the same answer.
Result<void> print_team_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    const std::vector<KeyValueLine> block = {
        {"team", field_cell(answer, "slug")},
        {"name", field_cell(answer, "display_name")},
        {"source", field_cell(answer, "source")},
        {"external id", field_cell(answer, "external_id")},
        {"id", field_cell(answer, "id")},
    };
    // The extra newline separates the key/value block from the members table.
    return render_key_values(block) + "\n" +
           render_list_table(member(answer, "members"), member_columns);
  });
}

// In text form, a "tenant" line of slug and display name is followed by one "usage / limit" line
// for each quota name.
Result<void> print_tenant_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::vector<KeyValueLine> lines = {
        {"tenant",
         fmt::format("{} ({})", field_cell(answer, "slug"), field_cell(answer, "display_name"))},
        {"state", field_cell(answer, "state")},
    };
    const nlohmann::json& usage = member(answer, "usage");
    const nlohmann::json& limits = member(answer, "limits");
    // Names are gathered from usage first and then limits, in first-seen order, and seen drops
    // duplicates, so a quota present in both objects appears once. Example: usage {hosts:3} and
    // limits {agents:50, hosts:10} give the names hosts, agents.
    std::vector<std::string> names;
    std::set<std::string> seen;
    // A usage or limits value that is not an object adds no names, so a tenant answer without
    // either shows only the tenant and state lines.
    for (const nlohmann::json* source : {&usage, &limits})
      if (source->is_object())
        for (const auto& [name, value] : source->items())
          if (seen.insert(name).second) names.push_back(name);
    // Each quota line pairs the usage with the limit under the same name. Example: hosts with
    // usage 3 and limit 10 prints "3 / 10". A name found in only one object still gets a line,
    // with the other side formatted from whatever member returns for it.
    for (const auto& name : names)
      lines.push_back({name, fmt::format("{} / {}", cell_text(member(usage, name)),
                                         cell_text(member(limits, name)))});
    return render_key_values(lines);
  });
}

// Prints a generic platform answer as one key/value line per top-level member, in the order
// items() yields them. An answer that is not an object gives an empty block.
Result<void> print_platform_result(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::vector<KeyValueLine> lines;
    if (answer.is_object())
      for (const auto& [name, value] : answer.items()) lines.push_back({name, cell_text(value)});
    return render_key_values(lines);
  });
}

// Output is split so that standard output carries only the token string, and the notice goes to
// the error stream after it.
Result<void> print_new_token(CommandContext& ctx, const nlohmann::json& answer,
                             std::string_view notice) {
  if (ctx.json) return print_json(ctx, answer);
  const std::string* token = text_member(answer, "token");
  // A missing or non-string token prints an empty line rather than failing. Only a failure of
  // write_out_line is returned early, through TRY.
  TRY(write_out_line(ctx, token ? std::string_view(*token) : std::string_view()));
  // The notice is written after the token, and its outcome does not change the result.
  write_err_line(ctx, notice);
  return {};
}

}  // namespace ov::output
