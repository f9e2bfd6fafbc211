/*
 * Runs the change-set subcommands against the /api/v1/change-sets endpoints. run_changeset
 * dispatches the parsed variant to one run_* handler per subcommand. Validate, show, merge and
 * close first turn an optional CS into a number with resolve_number, which falls back to the
 * change set recorded in the working copy, then build the request path with changeset_path. Review
 * and merge send back the digest they have just fetched, which ties the action to the content that
 * was read. Validation posts an operation, then wait_validation and validation_passed decide the
 * outcome, with exit code 3 for a failed check; submit uses these same helpers.
 */
#include "ov/commands/cmds/changeset/changeset.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/operation_wait.hpp"
#include "ov/commands/output/changeset_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/paging.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/quote.hpp"

namespace ov::changeset {

namespace {

using output::member;

// Maps the enum to its wire text; the return after the switch covers a value outside the three
// enumerators and answers "comment".
std::string_view decision_text(cli::ReviewDecision decision) {
  switch (decision) {
    case cli::ReviewDecision::approve: return "approve";
    case cli::ReviewDecision::reject: return "reject";
    case cli::ReviewDecision::comment: return "comment";
  }
  return "comment";
}

// Absent text becomes JSON null, so the key is still sent rather than left out.
nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// Exit code 0 means validation passed and 3 means it ran and failed; a failure to run comes back
// as an error from wait_validation.
Result<int> run_validate(CommandContext& ctx, const cli::ChangesetValidate& args) {
  TRY_ASSIGN(const std::string id, resolve_number(ctx, args.cs));
  TRY_ASSIGN(const std::string p, changeset_path(id));
  TRY_ASSIGN(const nlohmann::json operation,
             api::post(*ctx.transport, p + "/validate", nlohmann::json::object()));
  // With no_wait only the created operation is printed, and the exit code is 0 whatever validation
  // later finds.
  if (ctx.no_wait) {
    TRY(output::print_created_id(ctx, operation));
    return 0;
  }
  TRY(wait_validation(ctx, operation));
  // The change set is read again after the wait, so validation_passed sees the state that
  // validation left behind.
  TRY_ASSIGN(const nlohmann::json change_set, api::get(*ctx.transport, p));
  const bool passed = validation_passed(change_set);
  TRY(output::print_changeset_validation(ctx, change_set, passed));
  return passed ? 0 : 3;
}

// Creates a new change set whose body names the revision to revert; external_ref is sent as null
// when --ref was not given.
Result<int> run_revert(CommandContext& ctx, const cli::ChangesetRevert& args) {
  // rev is parsed as a u64; signed_argument converts it to the int64 sent in the JSON, and an
  // error from it ends the command before any request.
  TRY_ASSIGN(const std::int64_t rev, workcopy::signed_argument(args.rev));
  TRY_ASSIGN(const nlohmann::json answer,
             api::post(*ctx.transport, "/api/v1/change-sets",
                       nlohmann::json{{"external_ref", optional_text(args.external_ref)},
                                      {"revert_revision", rev},
                                      {"title", args.message}}));
  TRY(output::print_changeset_reverted(ctx, answer, rev, web_link(ctx, member(answer, "number"))));
  return 0;
}

Result<int> run_list(CommandContext& ctx, const cli::ChangesetList& args) {
  std::optional<std::string> author;
  if (args.mine) {
    // Without the user's id the list would hold every author's change sets: not "mine".
    TRY_ASSIGN(const nlohmann::json me, api::get(*ctx.transport, "/api/v1/me"));
    TRY_ASSIGN(author, api::answer_text(me, "id", "GET /api/v1/me"));
  }
  // needs_review_by_me is given as the text "true" only when the flag is set, and as nullopt
  // otherwise.
  const std::string path =
      api::with_query("/api/v1/change-sets",
                      {{"state", args.state},
                       {"author", author},
                       {"needs_review_by_me",
                        args.needs_review ? std::optional<std::string>("true") : std::nullopt}});
  // The whole result of list_all reaches the printer in one call.
  TRY_ASSIGN(const nlohmann::json all, api::list_all(*ctx.transport, path));
  TRY(output::print_changesets(ctx, all));
  return 0;
}

// Two requests, one for the change set and one for its reviews; JSON mode wraps both in one
// object, and text mode also prints the web link built from the number.
Result<int> run_show(CommandContext& ctx, const cli::ChangesetShow& args) {
  TRY_ASSIGN(const std::string id, resolve_number(ctx, args.cs));
  TRY_ASSIGN(const std::string p, changeset_path(id));
  TRY_ASSIGN(const nlohmann::json change_set, api::get(*ctx.transport, p));
  TRY_ASSIGN(const nlohmann::json reviews, api::get(*ctx.transport, p + "/reviews"));
  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"change_set", change_set}, {"reviews", reviews}}));
  } else {
    TRY(output::write_out(
        ctx, output::print_changeset_show(change_set, reviews,
                                          web_link(ctx, member(change_set, "number")))));
  }
  return 0;
}

// Unlike validate, show, merge and close, the CS is required and used as given, without the
// working-copy fallback.
Result<int> run_review(CommandContext& ctx, const cli::ChangesetReview& args) {
  TRY_ASSIGN(const std::string p, changeset_path(args.cs));
  TRY_ASSIGN(const nlohmann::json change_set, api::get(*ctx.transport, p));
  nlohmann::json body{{"decision", decision_text(args.decision)},
                      {"digest", member(change_set, "digest")}};
  if (args.message) body["comment"] = *args.message;
  if (!args.acting_as.empty()) body["acting_teams"] = args.acting_as;
  TRY_ASSIGN(const nlohmann::json answer,
             api::post(*ctx.transport, p + "/reviews", std::move(body)));
  TRY(output::print_changeset_review(ctx, answer, change_set));
  return 0;
}

Result<int> run_merge(CommandContext& ctx, const cli::ChangesetMerge& args) {
  TRY_ASSIGN(const std::string id, resolve_number(ctx, args.cs));
  TRY_ASSIGN(const std::string p, changeset_path(id));
  TRY_ASSIGN(const nlohmann::json change_set, api::get(*ctx.transport, p));
  // The merge carries the digest of the change set read just before, and start_rollout is the
  // --rollout flag as given.
  TRY_ASSIGN(const nlohmann::json answer,
             api::post(*ctx.transport, p + "/merge",
                       nlohmann::json{{"digest", member(change_set, "digest")},
                                      {"start_rollout", args.rollout}}));
  TRY(output::print_changeset_merged(ctx, answer, change_set));
  return 0;
}

Result<int> run_close(CommandContext& ctx, const cli::ChangesetClose& args) {
  TRY_ASSIGN(const std::string id, resolve_number(ctx, args.cs));
  TRY_ASSIGN(const std::string p, changeset_path(id));
  // The answer body is not read; the output names the id that was requested.
  TRY(api::post(*ctx.transport, p + "/close", nlohmann::json::object(), api::unread));
  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"closed", id}}));
  } else {
    TRY(output::write_out_line(ctx, "closed " + id));
  }
  return 0;
}

}  // namespace

// path_segment checks id as a single path segment, with "<CS>" labelling its errors; for example,
// "42" gives /api/v1/change-sets/42.
Result<std::string> changeset_path(std::string_view id) {
  TRY_ASSIGN(const auto segment, api::path_segment(id, "<CS>"));
  return "/api/v1/change-sets/" + segment;
}

// No transport or no server gives a link that starts with "/". Trailing slashes are stripped
// first, so a server "srv//" with number 7 gives "srv/change-sets/7".
std::string web_link(const CommandContext& ctx, const nlohmann::json& number) {
  std::string server = ctx.transport ? ctx.transport->server().value_or("") : "";
  while (server.ends_with('/')) server.pop_back();
  return fmt::format("{}/change-sets/{}", server, output::json_text(number));
}

Result<std::optional<nlohmann::json>> fetch_changeset(CommandContext& ctx, std::string_view id) {
  // An id rejected by changeset_path fails before any request is sent.
  TRY_ASSIGN(const std::string p, changeset_path(id));
  return api::get_optional(*ctx.transport, p);
}

// A missing or non-text state counts as not ended; only "merged" and "closed" end a change set
// here.
bool has_ended(const nlohmann::json& change_set) {
  const std::string* state = output::text_member(change_set, "state");
  return state && (*state == "merged" || *state == "closed");
}

// Only an end state of "failed" is an error, and its message prefers error.detail over the whole
// error JSON; any other end state returns success and leaves the verdict to validation_passed.
Result<void> wait_validation(CommandContext& ctx, const nlohmann::json& operation) {
  TRY_ASSIGN(const nlohmann::json done, cmds::wait_operation(ctx, operation));
  if (output::text_of(member(done, "state")) != "failed") return {};
  const nlohmann::json& error = member(done, "error");
  const std::string* detail = output::text_member(error, "detail");
  return fail_plain(
      fmt::format("validation failed to run: {}", detail ? *detail : output::json_text(error)));
}

// Passes only when validation.ok and validated are both true.
bool validation_passed(const nlohmann::json& change_set) {
  return output::is_true(member(member(change_set, "validation"), "ok")) &&
         output::is_true(member(change_set, "validated"));
}

// An explicit CS is returned unchanged. Otherwise the number recorded in the working copy is used,
// so 12 gives "12"; no working copy, no recorded change set, or a number of 0 or less is a usage
// error.
Result<std::string> resolve_number(CommandContext& ctx, const std::optional<std::string>& cs) {
  if (cs) return *cs;
  TRY_ASSIGN(const auto found, workcopy::find_working_copy(ctx.cwd));
  if (!found || !found->base.change_set)
    return fail_usage("no change set given and the working copy has none");
  const ChangeSetRef& recorded = *found->base.change_set;
  // Earlier versions recorded 0 for an answer without a number; no change set is named so.
  if (recorded.number <= 0) {
    return fail_usage(fmt::format(
        "no change set given and the working copy's change set {} has no number",
        ov::quoted(recorded.id)));
  }
  return std::to_string(recorded.number);
}

// Each alternative of the variant goes to its own handler; the final else assumes ChangesetClose,
// so any other alternative reaching it would not compile.
Result<int> run_changeset(CommandContext& ctx, const cli::ChangesetCommand& command) {
  return std::visit(
      [&](const auto& args) -> Result<int> {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, cli::ChangesetSubmit>)
          return run_submit(ctx, args);
        else if constexpr (std::is_same_v<T, cli::ChangesetValidate>)
          return run_validate(ctx, args);
        else if constexpr (std::is_same_v<T, cli::ChangesetRevert>)
          return run_revert(ctx, args);
        else if constexpr (std::is_same_v<T, cli::ChangesetList>)
          return run_list(ctx, args);
        else if constexpr (std::is_same_v<T, cli::ChangesetShow>)
          return run_show(ctx, args);
        else if constexpr (std::is_same_v<T, cli::ChangesetReview>)
          return run_review(ctx, args);
        else if constexpr (std::is_same_v<T, cli::ChangesetMerge>)
          return run_merge(ctx, args);
        else
          return run_close(ctx, args);
      },
      command);
}

}  // namespace ov::changeset
