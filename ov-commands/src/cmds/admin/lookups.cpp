/*
 * Turns what the user typed into a server id. Text in a UUID form is taken as the id itself with
 * no request; otherwise a collection is fetched and searched. Every resolver first runs given_id,
 * so empty text is a usage error before any request. Teams and tenants match on `slug`, generic
 * collections on a caller-chosen key, and members through users_matching, which must find exactly
 * one.
 */
#include "ov/commands/cmds/admin/lookups.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/lookup.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/paging.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/quote.hpp"

namespace ov::admin {

namespace {

// Returns true for empty text; the callers below only pass fixed non-zero lengths.
bool all_hex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Checks the 8-4-4-4-12 layout: dashes at 8, 13, 18 and 23, and hex in the five groups between
// them.
bool is_hyphenated_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (const std::size_t dash : {8u, 13u, 18u, 23u}) {
    if (text[dash] != '-') return false;
  }
  return all_hex(text.substr(0, 8)) && all_hex(text.substr(9, 4)) && all_hex(text.substr(14, 4)) &&
         all_hex(text.substr(19, 4)) && all_hex(text.substr(24));
}

// The first step of every look-up: an empty text names nothing and is the usage error of
// `argument` before any request; a UUID is the id itself, also without a request.
Result<std::optional<std::string>> given_id(std::string_view text, std::string_view argument) {
  TRY(api::require_named(text, argument));
  if (is_uuid(text)) return std::optional<std::string>(text);
  return std::optional<std::string>();
}

}  // namespace

// Four forms are accepted: 32 bare hex digits, a 36-character hyphenated form, that form in braces
// (38 characters), or that form after a `urn:uuid:` prefix, which matches in any case.
bool is_uuid(std::string_view text) {
  if (text.size() == 32) return all_hex(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return is_hyphenated_uuid(text.substr(1, 36));
  }
  constexpr std::string_view urn = "urn:uuid:";
  if (text.size() == urn.size() + 36 && ascii::iequals(text.substr(0, urn.size()), urn)) {
    return is_hyphenated_uuid(text.substr(urn.size()));
  }
  return is_hyphenated_uuid(text);
}

// For example, with key `name` and text `ci`, the collection is fetched once and the first item
// whose `name` is `ci` supplies its id. Only the plain GET answer is searched.
Result<std::string> resolve_id_by_name(CommandContext& ctx, std::string_view collection,
                                       std::string_view key, std::string_view text,
                                       std::string_view argument) {
  TRY_ASSIGN(auto given, given_id(text, argument));
  if (given) return std::move(*given);
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, collection));
  if (const std::string* id = api::first_named_id(answer, key, text)) return *id;
  return fail_plain(fmt::format("no {} in {}", ov::quoted(text), collection));
}

Result<std::string> resolve_team(CommandContext& ctx, std::string_view text,
                                 std::string_view argument) {
  TRY_ASSIGN(auto given, given_id(text, argument));
  if (given) return std::move(*given);
  // All teams are fetched and the first one whose slug equals the text wins.
  TRY_ASSIGN(const auto teams, api::list_all(*ctx.transport, "/api/v1/teams"));
  if (const std::string* id = api::first_named_id(teams, "slug", text)) return *id;
  return fail_plain(fmt::format("no team {}", ov::quoted(text)));
}

Result<std::string> resolve_platform_tenant(CommandContext& ctx, std::string_view text,
                                            std::string_view argument) {
  TRY_ASSIGN(auto given, given_id(text, argument));
  if (given) return std::move(*given);
  // The `q` query narrows the list at the server; only an exact slug match is accepted here.
  const auto path = api::with_query("/api/v1/platform/tenants", {{"q", std::string(text)}});
  TRY_ASSIGN(const auto tenants, api::list_all(*ctx.transport, path));
  if (const std::string* id = api::first_named_id(tenants, "slug", text)) return *id;
  return fail_plain(fmt::format("no tenant {}", ov::quoted(text)));
}

Result<std::string> resolve_member(CommandContext& ctx, std::string_view text,
                                   std::string_view argument) {
  TRY_ASSIGN(auto given, given_id(text, argument));
  if (given) return std::move(*given);
  const auto path = api::with_query("/api/v1/users", {{"q", std::string(text)}});
  TRY_ASSIGN(const auto users, api::list_all(*ctx.transport, path));
  const auto matches = users_matching(output::member(users, "items"), text);
  // More than one match is a usage error that asks for the id, so a member is never chosen by
  // guess.
  if (matches.size() > 1) {
    return fail_usage(fmt::format("{} matches several members; give the id", ov::quoted(text)));
  }
  // A match without a non-empty text id cannot be named in a path: it is no member to act on.
  const std::string* id = matches.empty() ? nullptr : api::usable_id(matches[0], "id");
  if (!id) return fail_plain(fmt::format("no member {}", ov::quoted(text)));
  return *id;
}

}  // namespace ov::admin
