#pragma once
// The administration look-ups: a name as people type it (a slug, an e-mail address, a CIDR)
// turned into the id the API wants. A UUID is taken as the id without a request. An empty text
// names nothing: it is the usage error "{argument} must not be empty" before any request, where
// `argument` is the command's argument as its help shows it ("<USER>", "--team <TEAM>"). Teams,
// tenants and named items are picked by the rule of api::first_named_id: the first listed object
// of that name decides, and when its id is missing or empty the name is not found.

#include <string>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// True for a UUID in one of its four text forms: 32 hexadecimal digits, the hyphenated
// 8-4-4-4-12 form, that form in braces, or that form behind "urn:uuid:" (any letter case).
bool is_uuid(std::string_view text);

// The "id" of the first item of the collection's one answer whose member `key` equals the text
// byte for byte; "no {text} in {collection}" when none does, or that first one has no usable id.
Result<std::string> resolve_id_by_name(CommandContext& ctx, std::string_view collection,
                                       std::string_view key, std::string_view text,
                                       std::string_view argument);

// The id of the first team, over every page, whose "slug" equals the text; "no team {text}" when
// none does or that first one has no usable id.
Result<std::string> resolve_team(CommandContext& ctx, std::string_view text,
                                 std::string_view argument);

// The id of the one member whose subject, e-mail address or display name equals the text with
// ASCII letters folded; "no member {text}", or the usage error for several matches.
Result<std::string> resolve_member(CommandContext& ctx, std::string_view text,
                                   std::string_view argument);

// The id of the first platform tenant whose "slug" equals the text; "no tenant {text}" when none
// does or that first one has no usable id.
Result<std::string> resolve_platform_tenant(CommandContext& ctx, std::string_view text,
                                            std::string_view argument);

}  // namespace ov::admin
