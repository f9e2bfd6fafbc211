#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/changeset/changeset.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/commands/workcopy/paths.hpp"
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
  if (!overlay.empty()) {
    return fail_usage(fmt::format(
        "the working copy has {} changed file(s); submit them, or use `orvellectl rebase`",
        overlay.size()));
  }
  return Target{std::move(view.wc), std::move(view.working)};
}

// Finishes the pull stopped at the root `root` (held under its lock), if one was: the files
// edited since it stopped are kept and named, and then count as changes like any other.
Result<void> finish_stopped_pull(CommandContext& ctx, const std::filesystem::path& root) {
  TRY_ASSIGN(const auto found, find_working_copy(root));
  if (!found || unfinished_move(*found) != Mover::pull) return {};
  TRY_ASSIGN(const MoveReport report, apply_move(root, found->base.revision));
  warn_edited(ctx, root, report);
  return end_move(root);
}

// True when `target` is the root of a working copy.
Result<bool> is_root(const std::filesystem::path& target) {
  TRY_ASSIGN(const auto found, find_working_copy(target));
  return found && path_components(found->root) == path_components(target);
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
    TRY(finish_stopped_pull(ctx, target));
  }
  TRY_ASSIGN(Target checked, check_target(target));

  std::int64_t revision = 0;
  if (wanted) {
    revision = *wanted;
  } else {
    TRY_ASSIGN(revision, latest_revision(ctx));
  }
  TRY_ASSIGN(const SpecTree tree, download_revision(ctx, revision));
  if (!lock) {
    TRY_ASSIGN(lock, lock_root(target));
    // Another command may have pulled into it meanwhile.
    TRY_ASSIGN(checked, check_target(target));
  }

  const std::optional<WorkCopy>& found = checked.found;
  std::optional<ChangeSetRef> carried;
  if (found && found->base.revision == revision && found->base.change_set) {
    TRY_ASSIGN(const auto answer, changeset::fetch_changeset(ctx, found->base.change_set->id));
    if (answer && !changeset::has_ended(*answer)) carried = found->base.change_set;
  }

  // The change set that carries over is in the one record written with the snapshot; what the
  // pull finds at each working file is what it was decided on, so an edit made since is merged.
  TRY_ASSIGN(const MoveReport pulled,
             write_pulled_tree(target, revision, tree, checked.working, std::move(carried)));
  warn_edited(ctx, target, pulled);

  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"dir", utf8::decode_lossy(target.native())},
                                               {"files", tree.size()},
                                               {"revision", revision}}));
  } else {
    TRY(output::write_out_line(
        ctx, fmt::format("r{}: {} files in {}", revision, tree.size(), target.string())));
  }
  settle_after(ctx, target);
  return 0;
}

}  // namespace ov::workcopy
