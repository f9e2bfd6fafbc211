/*
 * Implements submit: it sends the working copy's differences from its base tree to the platform as
 * a change set, validates that change set, then submits it for review. Under the working-copy lock
 * it diffs the base tree against the working tree into an overlay. It then either creates a new
 * change set, or rebases and patches the open one that the base info names so that it matches the
 * overlay. The change set's id, number and state are written into the working copy as soon as the
 * change set exists and again after submission. A failed validation returns 3 with a summary, and
 * no_wait stops once validation has started.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/changeset/changeset.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/operation_wait.hpp"
#include "ov/commands/output/changeset_printers.hpp"
#include "ov/commands/output/diagnostic_lines.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::changeset {

namespace {

using output::member;

// One {"path", "content"} entry; a file that is not UTF-8 cannot travel as JSON text.
Result<nlohmann::json> change_entry(const std::string& path,
                                    const std::optional<std::string>& content) {
  // A nullopt content is sent as null; update_changeset uses it for a path the base tree does not
  // have.
  if (content && !utf8::is_valid(*content))
    return fail_plain(fmt::format("{}: stream did not contain valid UTF-8", path));
  return nlohmann::json{{"path", path}, {"content", content ? nlohmann::json(*content) : nullptr}};
}

// Converts the entries in overlay order; the first file that is not UTF-8 fails the whole
// conversion.
Result<nlohmann::json> overlay_entries(const workcopy::Overlay& overlay) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [path, content] : overlay) {
    TRY_ASSIGN(auto entry, change_entry(path, content));
    out.push_back(std::move(entry));
  }
  return out;
}

// Brings the open change set at `p` in step with the overlay: onto the working copy's revision,
// every change set file the overlay lacks reset to its base, the title and reference updated.
Result<nlohmann::json> update_changeset(CommandContext& ctx, const std::string& p,
                                        const nlohmann::json& change_set,
                                        const workcopy::WorkCopy& wc,
                                        const workcopy::Overlay& overlay,
                                        const workcopy::SpecTree& base,
                                        const cli::ChangesetSubmit& args) {
  auto& transport = *ctx.transport;
  // Rebases only when the server's base_revision differs from the working copy's; for example, 40
  // there and 42 here posts a rebase onto 42.
  if (output::exact_int64(member(change_set, "base_revision")) != wc.base.revision)
    TRY(api::post(transport, p + "/rebase", nlohmann::json{{"onto", wc.base.revision}},
                  api::unread));

  // Only the paths are needed, so file contents are not requested.
  TRY_ASSIGN(const nlohmann::json files, api::get(transport, p + "/files?include_content=false"));
  TRY_ASSIGN(nlohmann::json changes, overlay_entries(overlay));
  const nlohmann::json& items = member(files, "items");
  if (items.is_array()) {
    for (const auto& item : items) {
      const std::string path = output::text_of(member(item, "path"));
      // Overlay files are already in changes. Every other file the change set touches is reset to
      // its base content, or null when the base lacks it, so an edit undone locally is undone on
      // the server too.
      if (overlay.contains(path)) continue;
      const auto b = base.find(path);
      TRY_ASSIGN(auto entry,
                 change_entry(path, b == base.end() ? std::nullopt : std::optional(b->second)));
      changes.push_back(std::move(entry));
    }
  }
  // The PATCH is skipped when there is nothing to send.
  if (!changes.empty())
    TRY(api::patch(transport, p + "/files", nlohmann::json{{"changes", std::move(changes)}},
                   api::unread));

  nlohmann::json metadata = nlohmann::json::object();
  const std::string* title = output::text_member(change_set, "title");
  // Metadata is sent only for fields that differ; a stored ref is never cleared, because an absent
  // --ref sends nothing.
  if (!title || *title != args.message) metadata["title"] = args.message;
  const std::string* ref = output::text_member(change_set, "external_ref");
  if (args.external_ref && (!ref || *ref != *args.external_ref))
    metadata["external_ref"] = *args.external_ref;
  if (!metadata.empty()) TRY(api::patch(transport, p, std::move(metadata), api::unread));
  // Read again so the caller sees the state after every update, including files_changed.
  return api::get(transport, p);
}

// Writes the record naming the change set. The change set exists on the platform whatever
// happens to the file, so a failure names it: otherwise the next submit would make a second one.
Result<void> record_change_set(const workcopy::WorkCopy& wc) {
  auto written = workcopy::write_base_info(wc);
  if (written) return {};
  // Requires wc.base.change_set to be set; both callers assign it before calling.
  const ChangeSetRef& ref = *wc.base.change_set;
  return fail_plain(fmt::format("CS-{} (id {}) is not recorded in the working copy: {}", ref.number,
                                ov::quoted(ref.id), written.error().full_text()));
}

}  // namespace

Result<int> run_submit(CommandContext& ctx, const cli::ChangesetSubmit& args) {
  // The lock lives as long as held, which covers both writes of the base info below.
  TRY_ASSIGN(workcopy::LockedCopy held, workcopy::lock_working_copy(ctx.cwd));
  workcopy::WorkCopy& wc = held.wc;
  TRY_ASSIGN(const workcopy::CopyView view,
             workcopy::read_tree_view(ctx, wc.root, workcopy::TreeUse::send));
  const workcopy::SpecTree& base = view.base;
  const workcopy::Overlay overlay = workcopy::diff_trees(base, view.working);
  auto& transport = *ctx.transport;

  std::optional<nlohmann::json> usable;
  std::string recorded;
  // A recorded change set is reused only when the server still returns it and it is neither merged
  // nor closed; otherwise a new one is created.
  if (wc.base.change_set) {
    TRY_ASSIGN(recorded, changeset_path(wc.base.change_set->id));
    TRY_ASSIGN(usable, api::get_optional(transport, recorded));
    if (usable && has_ended(*usable)) usable.reset();
  }

  // The change set as last received, and the request that answered it.
  nlohmann::json change_set;
  std::string answered;
  if (!usable) {
    // With no usable change set, an empty overlay is refused before any write; with one, the
    // update still runs and files_changed decides.
    if (overlay.empty()) return fail_usage("nothing to submit: the working copy has no changes");
    TRY_ASSIGN(nlohmann::json changes, overlay_entries(overlay));
    TRY_ASSIGN(change_set,
               api::post(transport, "/api/v1/change-sets",
                         nlohmann::json{
                             {"base_revision", wc.base.revision},
                             {"changes", std::move(changes)},
                             {"external_ref", args.external_ref ? nlohmann::json(*args.external_ref)
                                                                : nlohmann::json(nullptr)},
                             {"title", args.message}}));
    answered = "POST /api/v1/change-sets";
  } else {
    // The id comes from the server's answer, and the path is rebuilt from it.
    TRY_ASSIGN(const std::string id, api::answer_text(*usable, "id", "GET " + recorded));
    TRY_ASSIGN(const std::string at, changeset_path(id));
    TRY_ASSIGN(change_set, update_changeset(ctx, at, *usable, wc, overlay, base, args));
    answered = "GET " + at;
  }

  // Every later request and the next submit name the change set by this id, and the other
  // change-set commands by its number, so base.json records only usable ones. The change set
  // exists on the platform by now: a refused number is told with its id, for the user to find it.
  TRY_ASSIGN(const std::string id, api::answer_text(change_set, "id", answered));
  TRY_ASSIGN(
      const std::int64_t number,
      api::answer_number(change_set, "number", fmt::format("{} (change set {})", answered, id)));
  const std::string* state = output::text_member(change_set, "state");
  ChangeSetRef ref{id, number, state ? std::optional(*state) : std::nullopt};
  // Recorded before validation, so the change set is found again even if a later step fails.
  wc.base.change_set = ref;
  TRY(record_change_set(wc));
  TRY_ASSIGN(const std::string p, changeset_path(ref.id));

  const nlohmann::json& files_changed = member(change_set, "files_changed");
  output::write_err_line(
      ctx, fmt::format("CS-{}: {} file(s)", ref.number, output::json_text(files_changed)));
  // Zero changed files, for example after every local edit was undone, stops here as a usage error
  // while the change set stays recorded.
  if (output::exact_int64(files_changed) == 0) {
    return fail_usage(fmt::format("nothing to submit: CS-{} has no changes against r{}", ref.number,
                                  wc.base.revision));
  }

  TRY_ASSIGN(const nlohmann::json operation,
             api::post(transport, p + "/validate", nlohmann::json::object()));
  // The change set is left validating; running submit again picks it up through the recorded id.
  if (ctx.no_wait) {
    if (ctx.json) {
      TRY(output::print_json(ctx,
                             nlohmann::json{{"change_set", change_set}, {"operation", operation}}));
    } else {
      TRY(output::write_out(
          ctx, fmt::format("CS-{}: validating, operation {}; submit again to submit\n{}\n",
                           output::json_text(member(change_set, "number")),
                           output::text_of(member(operation, "id")),
                           web_link(ctx, member(change_set, "number")))));
    }
    return 0;
  }
  TRY(wait_validation(ctx, operation));

  TRY_ASSIGN(const nlohmann::json validated, api::get(transport, p));
  // Exit code 3 separates a failed check from other errors, and nothing is submitted.
  if (!validation_passed(validated)) {
    if (ctx.json) {
      TRY(output::print_json(ctx, validated));
    } else {
      TRY(output::write_out(ctx, output::format_validation_summary(validated, false)));
    }
    return 3;
  }
  // The digest of the validated read is sent, which ties the submission to that content.
  TRY_ASSIGN(
      const nlohmann::json answer,
      api::post(transport, p + "/submit", nlohmann::json{{"digest", member(validated, "digest")}}));
  const std::string* submitted = output::text_member(answer, "state");
  // The state from the submit answer replaces the one recorded earlier and is written again.
  wc.base.change_set->state = submitted ? std::optional(*submitted) : std::nullopt;
  TRY(record_change_set(wc));
  TRY(output::print_changeset_submitted(ctx, answer, web_link(ctx, member(answer, "number"))));
  return 0;
}

}  // namespace ov::changeset
