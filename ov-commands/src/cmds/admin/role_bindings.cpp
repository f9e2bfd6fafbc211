/*
 * Runs the role-binding commands: listing all bindings or only due ones, creating a binding,
 * recording a review, and deleting one. Create resolves the named user or team to an id first,
 * then checks and builds the scope, and only then posts the body. Review and delete take the
 * binding id as given and pass it through item_path, so it lands in the URL as one encoded
 * segment. Each branch prints through the output layer and returns 0; any failure leaves early
 * through TRY.
 */
#include "ov/commands/cmds/admin/role_bindings.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/admin/lookups.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view bindings_path = "/api/v1/role-bindings";

// The subject kind and its id, looked up by the name given.
Result<std::pair<std::string, std::string>> subject_of(CommandContext& ctx,
                                                       const RoleBindingCreate& create) {
  // Exactly one of --user and --team must be given; both or neither fall through to the usage
  // error below.
  if (create.user && !create.team) {
    // The name becomes a member id by look-up; the flag text names the argument in any error the
    // look-up reports.
    TRY_ASSIGN(auto id, resolve_member(ctx, *create.user, "--user <USER>"));
    return std::pair<std::string, std::string>("user", std::move(id));
  }
  if (create.team && !create.user) {
    TRY_ASSIGN(auto id, resolve_team(ctx, *create.team, "--team <TEAM>"));
    return std::pair<std::string, std::string>("team", std::move(id));
  }
  // Reached for `--user alice --team ops` as well as when neither flag is given.
  return fail_usage("give --user or --team");
}

Result<void> create_binding(CommandContext& ctx, const RoleBindingCreate& create) {
  // The subject is resolved before the scope is checked, so a bad scope flag is only reported
  // after the look-up has succeeded.
  TRY_ASSIGN(const auto subject, subject_of(ctx, create));
  TRY_ASSIGN(auto scope, role_binding_scope(create));
  // expires_at and review_due are sent as JSON null when their flags are absent, so both keys are
  // always present.
  const nlohmann::json body = {{"subject_kind", subject.first},
                               {"subject_id", subject.second},
                               {"role", create.role},
                               {"scope", std::move(scope)},
                               {"expires_at", text_or_null(create.expires)},
                               {"review_due", text_or_null(create.review_due)}};
  // The answer is kept so its "id" field can go into the message and the printed result.
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, bindings_path, body));
  return output::print_done(
      ctx, fmt::format("created role binding {}", output::field_cell(answer, "id")), answer);
}

}  // namespace

Result<nlohmann::json> role_binding_scope(const RoleBindingCreate& create) {
  // Each flag counts as 0 or 1; `--tenant --owner ops` gives 2 and is rejected, and so is giving
  // none.
  const int given = int{create.tenant} + int{create.owner.has_value()} +
                    int{create.selector.has_value()};
  if (given != 1) return fail_usage("give one of --tenant, --owner TEAM or --selector S");
  if (create.tenant) return nlohmann::json{{"tenant", true}};
  if (create.owner) return nlohmann::json{{"owner", *create.owner}};
  // A selector that does not parse returns its error here, before any request is made.
  TRY_ASSIGN(const auto parsed, selector::parse_selector_arg(*create.selector));
  return nlohmann::json{{"selector", selector::to_json(parsed)}};
}

nlohmann::json role_binding_review_body(const RoleBindingReview& review) {
  // review_due is always sent (null without --next); expires_at has three states: --no-expiry
  // sends null, --expires sends the text, and with neither flag the key is left out.
  nlohmann::json body = {{"review_due", text_or_null(review.next)}};
  if (review.no_expiry) {
    body["expires_at"] = nullptr;
  } else if (review.expires) {
    body["expires_at"] = *review.expires;
  }
  return body;
}

Result<int> run_role_binding_command(CommandContext& ctx, const RoleBindingCommand& command) {
  if (const auto* list = std::get_if<RoleBindingList>(&command)) {
    // --due only adds the query `?due=true`; the same printer reads either answer.
    const std::string path = list->due ? std::string(bindings_path) + "?due=true"
                                       : std::string(bindings_path);
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
    TRY(output::print_role_bindings(ctx, answer));
  } else if (const auto* create = std::get_if<RoleBindingCreate>(&command)) {
    TRY(create_binding(ctx, *create));
  } else if (const auto* review = std::get_if<RoleBindingReview>(&command)) {
    // The id is not looked up by name; an empty id is the usage error for <ID>.
    TRY_ASSIGN(const auto path, item_path(bindings_path, review->id, "<ID>"));
    TRY_ASSIGN(const auto answer, api::post(*ctx.transport, path + "/review",
                                            role_binding_review_body(*review), api::unread));
    TRY(output::print_done(ctx, fmt::format("reviewed role binding {}", review->id), answer));
  } else {
    // Every alternative not matched above reaches here; std::get throws std::bad_variant_access if
    // it is not RoleBindingDelete.
    const auto& remove = std::get<RoleBindingDelete>(command);
    TRY_ASSIGN(const auto path, item_path(bindings_path, remove.id, "<ID>"));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    // nullptr stands for the result data, since the delete's answer is not kept.
    TRY(output::print_done(ctx, fmt::format("deleted role binding {}", remove.id), nullptr));
  }
  return 0;
}

}  // namespace ov::admin
