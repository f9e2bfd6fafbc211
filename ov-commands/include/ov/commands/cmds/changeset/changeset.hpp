#pragma once
// The change-set commands: submit, validate, revert, list, show, review, merge and close, and
// how every one of them names a change set.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/changeset/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::changeset {

// "/api/v1/change-sets/{}" with the identifier encoded as one path segment; an empty identifier
// is a usage error.
Result<std::string> changeset_path(std::string_view id);

// "{server}/change-sets/{number}": the server URL without trailing "/", the number as JSON text.
std::string web_link(const CommandContext& ctx, const nlohmann::json& number);

// GET of the change set of that id; nothing when the platform answers 404.
Result<std::optional<nlohmann::json>> fetch_changeset(CommandContext& ctx, std::string_view id);

// True when the change set's "state" is the text "merged" or "closed".
bool has_ended(const nlohmann::json& change_set);

// Waits for a validation operation; one that ends "failed" fails with "validation failed to
// run: {}" (the error's "detail", else the error as JSON text).
Result<void> wait_validation(CommandContext& ctx, const nlohmann::json& operation);

// True when the change set's "validation"."ok" and its "validated" are both the boolean true.
bool validation_passed(const nlohmann::json& change_set);

// The change set to act on: CS as given, else the number the working copy records; without
// either the UsageError "no change set given and the working copy has none". A recorded number
// that is not positive (earlier versions wrote 0) names no change set: a UsageError as well.
Result<std::string> resolve_number(CommandContext& ctx, const std::optional<std::string>& cs);

// `changeset submit`: 0 when submitted (or validating under --no-wait), 3 when the validation
// did not pass.
Result<int> run_submit(CommandContext& ctx, const cli::ChangesetSubmit& args);

// Runs a `changeset` subcommand.
Result<int> run_changeset(CommandContext& ctx, const cli::ChangesetCommand& command);

}  // namespace ov::changeset
