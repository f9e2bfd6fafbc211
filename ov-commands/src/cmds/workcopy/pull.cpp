#include <fmt/format.h>
#include <unistd.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/changeset/changeset.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/commands/workcopy/paths.hpp"
#include "ov/commands/workcopy/rebase_merge.hpp"
#include "ov/commands/workcopy/revisions.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

namespace {

// True when `path` equals `root` or lies below it, component by component.
bool at_or_below(const std::filesystem::path& root, const std::filesystem::path& path) {
  const auto r = path_components(root);
  const auto p = path_components(path);
  return r.size() <= p.size() && std::equal(r.begin(), r.end(), p.begin());
}

// Where a pull goes, as the refusals found it: the working copy there, if there is one, and the
// working files the pull is decided on, which the move keeps as what it found.
struct Target {
  std::optional<WorkCopy> found;
  SpecTree working;
};

// The refusal of a pull into a working copy with the changes `overlay`. Where a changed file
// holds a conflict block a move wrote, the way on is to resolve it and submit: a rebase would
// take the block for an edit (and does nothing at the revision the move brought), so it names
// the files with blocks (the first few, and how many more) and no other command.
Error changes_refusal(const Overlay& overlay) {
  std::vector<std::string> conflicts;
  for (const auto& [rel, content] : overlay)
    if (content && holds_conflict_block(*content)) conflicts.push_back(rel);
  if (conflicts.empty()) {
    return Error::usage(fmt::format(
        "the working copy has {} changed file(s); submit them, or use `orvellectl rebase`",
        overlay.size()));
  }
  return Error::usage(
      fmt::format("the working copy has {} changed file(s); resolve the conflicts in {}, then "
                  "submit them",
                  overlay.size(), shown_paths(conflicts)));
}

// The refusals of a pull into `target`. A directory that is no working copy may be pulled into
// unless it holds spec files; a working copy only when it has no changes. One whose last move
// did not finish is that move's command's to finish (a pull finishes its own first).
Result<Target> check_target(const std::filesystem::path& target) {
  TRY_ASSIGN(auto found, find_working_copy(target));
  if (!found || !at_or_below(found->root, target)) {
    TRY_ASSIGN(SpecTree tree, read_tree(target));
    if (!tree.empty())
      return fail_usage(fmt::format("{} already contains spec files", target.string()));
    return Target{std::nullopt, std::move(tree)};
  }
  if (path_components(found->root) != path_components(target)) {
    return fail_usage(
        fmt::format("{} is inside the working copy {}", target.string(), found->root.string()));
  }
  // The record, the snapshot and the working tree as they stood together.
  TRY_ASSIGN(CopyView view, read_view(found->root));
  TRY(refuse_unfinished(view.wc.root, view.unfinished));
  const Overlay overlay = diff_trees(view.base, view.working);
  if (!overlay.empty()) return fail(changes_refusal(overlay));
  return Target{std::move(view.wc), std::move(view.working)};
}

// True when `target` is the root of a working copy.
Result<bool> is_root(const std::filesystem::path& target) {
  TRY_ASSIGN(const auto found, find_working_copy(target));
  return found && path_components(found->root) == path_components(target);
}

// The result of a pull into `target`, which holds `files` files of `revision`: "r{}: {} files in
// {}" and a line "conflict: {path}" for each file holding a conflict block the pull wrote, or the
// JSON object, with "conflicts" when there are any. 3 when there are, as a rebase's conflicts.
Result<int> report_pull(CommandContext& ctx, const std::filesystem::path& target,
                        std::int64_t revision, std::size_t files,
                        const std::vector<std::string>& conflicts) {
  if (ctx.json) {
    nlohmann::json out{{"dir", utf8::decode_lossy(target.native())},
                       {"files", files},
                       {"revision", revision}};
    if (!conflicts.empty()) out["conflicts"] = conflicts;
    TRY(output::print_json(ctx, out));
  } else {
    std::string out = fmt::format("r{}: {} files in {}\n", revision, files, target.string());
    for (const auto& path : conflicts) out += fmt::format("conflict: {}\n", path);
    TRY(output::write_out(ctx, out));
  }
  return conflicts.empty() ? 0 : 3;
}

// Finishes the pull stopped at the root `target` (held under its lock), if one was: the files
// edited since it stopped are kept or merged and named. When that leaves the working copy with
// changes, the pull goes no further, since it never writes over a change, and its end is
// returned: its conflicts reported as a pull that wrote them reports them (3), or, without any,
// its refusal saying where the working copy stands. Its result goes out before its mark is
// cleared, so that a run stopped before then says the same when it is run again. Nothing when
// there was no pull to finish or it left no change.
Result<std::optional<int>> finish_stopped_pull(CommandContext& ctx,
                                               const std::filesystem::path& target) {
  TRY_ASSIGN(const auto found, find_working_copy(target));
  if (!found || unfinished_move(*found) != Mover::pull) return std::nullopt;
  // What the end of the pull refuses in the tree it reads (a link, a FIFO named as a spec
  // file) stops it before any file changes, as it stops the first run, and not after every
  // file is applied and every edit named.
  TRY(check_tree_entries(target));
  TRY_ASSIGN(const MoveReport finished, apply_move(target, found->base.revision));
  warn_edited(ctx, target, finished);
  TRY_ASSIGN(const CopyView view, read_view(target));
  const Overlay overlay = diff_trees(view.base, view.working);
  if (overlay.empty()) {
    TRY(end_move(target));
    return std::nullopt;
  }
  if (finished.conflicts.empty()) {
    TRY(end_move(target));
    return fail_usage(fmt::format(
        "the pull finished: the working copy is at r{} with {} changed file(s), kept as they were "
        "edited or with the pull's change merged in; submit them before pulling again",
        view.wc.base.revision, overlay.size()));
  }
  const Result<int> reported =
      report_pull(ctx, target, view.wc.base.revision, view.base.size(), finished.conflicts);
  (void)ctx.out->flush();
  TRY(end_move(target));
  settle_after(ctx, target);
  TRY_ASSIGN(const int code, reported);
  return code;
}

// Removes what taking the lock of a new working copy at `target` made (".orvelle" and its lock
// file, and `target` itself when `made_target`), once the pull failed before it moved anything
// in: a refused pull leaves no trace. Only empty folders are removed.
void remove_new_copy(const std::filesystem::path& target, bool made_target) {
  const auto moved = is_root(target);
  if (!moved || *moved) return;
  const auto own = target / ".orvelle";
  ::unlink((own / "lock").c_str());
  if (::rmdir(own.c_str()) == 0 && made_target) ::rmdir(target.c_str());
}

// The pull of `tree` at `revision` into `target`, held under its lock and checked.
Result<int> pull_into(CommandContext& ctx, const std::filesystem::path& target,
                      std::int64_t revision, const SpecTree& tree, Target checked) {
  const std::optional<WorkCopy>& found = checked.found;
  std::optional<ChangeSetRef> carried;
  if (found && found->base.revision == revision && found->base.change_set) {
    TRY_ASSIGN(const auto answer, changeset::fetch_changeset(ctx, found->base.change_set->id));
    if (answer && !changeset::has_ended(*answer)) carried = found->base.change_set;
  }

  // The change set that carries over is in the one record written with the snapshot; what the
  // pull finds at each working file is what it was decided on, so an edit made since is merged.
  TRY_ASSIGN(const MoveReport pulled, write_pulled_tree(target, revision, tree, checked.working,
                                                        std::move(carried), false));
  warn_edited(ctx, target, pulled);
  // The result goes out before the mark is cleared: a pull stopped before then reports its
  // conflicts again when it is run again.
  const Result<int> reported = report_pull(ctx, target, revision, tree.size(), pulled.conflicts);
  (void)ctx.out->flush();
  TRY(end_move(target));
  settle_after(ctx, target);
  return reported;
}

}  // namespace

Result<std::int64_t> signed_argument(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return fail_usage(fmt::format("{} is out of range", value));
  return static_cast<std::int64_t>(value);
}

void settle_after(CommandContext& ctx, const std::filesystem::path& root) {
  // The result is out first: a kill from here on cannot take it back.
  (void)ctx.out->flush();
  if (auto settled = settle_base(root); !settled) {
    output::write_err_line(
        ctx, "warning: " + std::move(settled.error()).context("tidying up the working copy").full_text());
  }
}

Result<int> run_spec_pull(CommandContext& ctx, const cli::PullArgs& args) {
  std::optional<std::int64_t> wanted;
  if (args.revision) {
    TRY_ASSIGN(wanted, signed_argument(*args.revision));
  }
  const std::filesystem::path target = ctx.cwd / args.dir.value_or(".");

  // An existing working copy is held before the first request; a new one only once there is
  // something to write, so that a pull that fails before leaves no trace.
  std::optional<lib::FileLock> lock;
  TRY_ASSIGN(const bool existing, is_root(target));
  if (existing) {
    TRY_ASSIGN(lock, lock_root(target));
    TRY_ASSIGN(const auto ended, finish_stopped_pull(ctx, target));
    if (ended) return *ended;
  }
  TRY_ASSIGN(Target checked, check_target(target));

  std::int64_t revision = 0;
  if (wanted) {
    revision = *wanted;
  } else {
    TRY_ASSIGN(revision, latest_revision(ctx));
  }
  TRY_ASSIGN(const SpecTree tree, download_revision(ctx, revision));
  if (lock) return pull_into(ctx, target, revision, tree, std::move(checked));
  // A new working copy: what taking its lock made goes again if the pull stops before its move.
  std::error_code ec;
  const bool made_target = !std::filesystem::exists(target, ec);
  const bool made_own = !std::filesystem::exists(target / ".orvelle", ec);
  TRY_ASSIGN(lock, lock_root(target));
  auto pulled = [&]() -> Result<int> {
    // Another command may have pulled into it meanwhile.
    TRY_ASSIGN(checked, check_target(target));
    return pull_into(ctx, target, revision, tree, std::move(checked));
  }();
  if (!pulled && made_own) remove_new_copy(target, made_target);
  return pulled;
}

}  // namespace ov::workcopy
