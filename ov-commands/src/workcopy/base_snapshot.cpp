// The replacement of a working copy's base (the snapshot with its record) in steps that a
// command stopped at any moment leaves whole.

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "ov/commands/workcopy/working_copy.hpp"
#include "workcopy/base_move.hpp"
#include "workcopy/dir_fd.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

// Writes every file of the tree below the open directory.
Result<void> write_tree_at(const DirFd& dir, const SpecTree& tree) {
  for (const auto& [rel, bytes] : tree) {
    const auto [parent, name] = split_parent(rel);
    TRY_ASSIGN(const DirFd sub, open_dir_at(dir, parent, true));
    TRY(replace_file_at(sub, name, bytes));
  }
  return {};
}

// Writes the tree, its pending record and the extra entries into the new directory
// ".orvelle/base.new", then flushes them.
Result<void> write_new_snapshot(const DirFd& own, const WorkCopy& next, const SpecTree& tree,
                                const StageExtra& extra) {
  TRY(make_dir_at(own, layout::snapshot_new));
  TRY_ASSIGN(const DirFd fresh, open_dir_at(own, layout::snapshot_new, false));
  TRY(write_tree_at(fresh, tree));
  TRY(replace_file_at(fresh, layout::pending_record, base_info_text(next.base),
                      {.keep_mode = false, .sync = false}));
  if (extra) TRY(extra(fresh));
  // One flush of the whole file system instead of one per file.
  return sync_file_system(own);
}

// Moves the record that a swapped-in snapshot brought with it to "base.json", when it is there.
Result<void> settle_pending_record(const DirFd& own) {
  if (entry_type(own, layout::snapshot) != S_IFDIR) return {};
  TRY_ASSIGN(const DirFd base, open_dir_at(own, layout::snapshot, false));
  // Anything but a regular file there is no record of ours, and never read through.
  if (entry_type(base, layout::pending_record) != S_IFREG) return {};
  return rename_at(base, layout::pending_record, own, layout::record);
}

}  // namespace

Result<void> stage_base(const WorkCopy& next, const SpecTree& tree, const StageExtra& extra) {
  TRY_ASSIGN(const DirFd own, open_dir(next.root, layout::own_dir, true));
  TRY(remove_tree_at(own, layout::snapshot_new));
  if (auto written = write_new_snapshot(own, next, tree, extra); !written) {
    // Likely a full disk: the partial copy goes now rather than at the next run.
    (void)remove_tree_at(own, layout::snapshot_new);
    return written;
  }
  return {};
}

Result<void> swap_base(const std::filesystem::path& root) {
  TRY_ASSIGN(const DirFd own, open_dir(root, layout::own_dir, false));
  const std::string fresh(layout::snapshot_new), current(layout::snapshot);
  if (::renameat2(own.get(), fresh.c_str(), own.get(), current.c_str(), RENAME_EXCHANGE) == 0)
    return {};
  const int e = errno;
  if (e == ENOENT) return rename_at(own, layout::snapshot_new, own, layout::snapshot);
  if (e != EINVAL && e != ENOSYS) return fail(path_error(own.path_of(layout::snapshot), e));
  // No atomic exchange on this file system: the old tree steps aside first.
  TRY(remove_tree_at(own, layout::snapshot_old));
  TRY(rename_at(own, layout::snapshot, own, layout::snapshot_old));
  return rename_at(own, layout::snapshot_new, own, layout::snapshot);
}

Result<void> settle_base(const std::filesystem::path& root) {
  TRY_ASSIGN(const DirFd own, open_existing_dir(root, layout::own_dir));
  if (own.get() < 0) return {};  // no ".orvelle" directory to mend
  // Harmless (the next write of the record replaces them) but clutter: failing to remove them is
  // no reason to stop the command.
  (void)unlink_at(own, legacy_write_temp_name);
  (void)unlink_at(own, layout::legacy_record_temp);
  bool has_base = entry_type(own, layout::snapshot) != 0;
  bool has_new = entry_type(own, layout::snapshot_new) != 0;
  const bool has_old = entry_type(own, layout::snapshot_old) != 0;
  if (has_new && !has_base && has_old) {
    // Interrupted between the two renames of a swap: the new tree was complete.
    TRY(rename_at(own, layout::snapshot_new, own, layout::snapshot));
    has_new = false;
    has_base = true;
  }
  // Swapped in, but its record not yet moved out: the snapshot says which revision it holds.
  // This comes before the long removals, so that the record is right however they end.
  TRY(settle_pending_record(own));
  // A new tree not yet swapped in, or the old one swapped out: either way it goes.
  if (has_new) TRY(remove_tree_at(own, layout::snapshot_new));
  if (has_old && has_base) TRY(remove_tree_at(own, layout::snapshot_old));
  if (has_base) {
    if (auto base = open_dir_at(own, layout::snapshot, false)) drop_cleared_journals(*base);
  }
  return {};
}

}  // namespace ov::workcopy
