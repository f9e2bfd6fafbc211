// The replacement of a working copy's base (the snapshot with its record) in steps that a
// command stopped at any moment leaves whole, and the pull that puts a new base in place before
// it touches a working file.

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/file_io.hpp"
#include "workcopy/dir_fd.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

using layout::own_path;

// Writes every file of the tree below the open directory.
Result<void> write_tree_at(const DirFd& dir, const SpecTree& tree) {
  for (const auto& [rel, bytes] : tree) {
    const auto [parent, name] = split_parent(rel);
    TRY_ASSIGN(const DirFd sub, open_dir_at(dir, parent, true));
    TRY(replace_file_at(sub, name, bytes));
  }
  return {};
}

std::string pull_mark_text(const std::set<std::string>& removals) {
  std::string out;
  for (const auto& rel : removals) out += rel + "\n";
  return out;
}

// Writes the tree, its pending record and, for a pull, the pull's mark into the new directory
// ".orvelle/base.new", then flushes them.
Result<void> write_new_snapshot(const DirFd& own, const WorkCopy& next, const SpecTree& tree,
                                const std::set<std::string>* pull_removals) {
  TRY(make_dir_at(own, layout::snapshot_new));
  TRY_ASSIGN(const DirFd fresh, open_dir_at(own, layout::snapshot_new, false));
  TRY(write_tree_at(fresh, tree));
  TRY(replace_file_at(fresh, layout::pending_record, base_info_text(next.base),
                      {.keep_mode = false, .sync = false}));
  if (pull_removals) {
    TRY(replace_file_at(fresh, layout::pull_mark, pull_mark_text(*pull_removals),
                        {.keep_mode = false, .sync = false}));
  }
  // One flush of the whole file system instead of one per file.
  return sync_file_system(own);
}

Result<void> stage_base(const WorkCopy& next, const SpecTree& tree,
                        const std::set<std::string>* pull_removals) {
  TRY_ASSIGN(const DirFd own, open_dir(next.root, layout::own_dir, true));
  TRY(remove_tree_at(own, layout::snapshot_new));
  if (auto written = write_new_snapshot(own, next, tree, pull_removals); !written) {
    // Likely a full disk: the partial copy goes now rather than at the next run.
    (void)remove_tree_at(own, layout::snapshot_new);
    return written;
  }
  return {};
}

// Moves the record that a swapped-in snapshot brought with it to "base.json", when it is there.
Result<void> settle_pending_record(const DirFd& own) {
  if (entry_type(own, layout::snapshot) != S_IFDIR) return {};
  TRY_ASSIGN(const DirFd base, open_dir_at(own, layout::snapshot, false));
  // Anything but a regular file there is no record of ours, and never read through.
  if (entry_type(base, layout::pending_record) != S_IFREG) return {};
  return rename_at(base, layout::pending_record, own, layout::record);
}

// The files that an earlier pull which did not finish was still to remove.
Result<std::set<std::string>> unfinished_removals(const std::filesystem::path& root) {
  std::set<std::string> out;
  TRY_ASSIGN(const DirFd base, open_existing_dir(root, layout::own_rel(layout::snapshot)));
  if (base.get() < 0 || entry_type(base, layout::pull_mark) != S_IFREG) return out;
  const auto path = base.path_of(layout::pull_mark);
  auto text = lib::read_file(path);
  if (!text) return fail(std::move(text.error()).context(fmt::format("reading {}", path.string())));
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (is_spec_path(line)) out.emplace(line);
  }
  return out;
}

}  // namespace

Result<void> prepare_base(const WorkCopy& next, const SpecTree& tree) {
  return stage_base(next, tree, nullptr);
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
  (void)unlink_at(own, write_temp_name);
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
  return {};
}

Result<WorkCopy> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                   const SpecTree& tree, std::optional<ChangeSetRef> change_set) {
  TRY_ASSIGN(const SpecTree old, read_tree(own_path(target, layout::snapshot)));
  TRY_ASSIGN(std::set<std::string> removals, unfinished_removals(target));
  for (const auto& [rel, bytes] : old) removals.insert(rel);
  for (const auto& [rel, bytes] : tree) removals.erase(rel);
  WorkCopy wc{target, BaseInfo{revision, std::move(change_set)}};
  // The new base is in place before the first working file changes, marked until the last one is
  // written: a pull stopped on the way leaves a working copy at the new revision, which the same
  // pull run again finishes (the files it wrote already equal that revision).
  TRY(stage_base(wc, tree, &removals));
  TRY(swap_base(target));
  for (const auto& rel : removals) TRY(remove_file(target, rel));
  for (const auto& [rel, bytes] : tree) TRY(write_file(target, rel, bytes));
  TRY_ASSIGN(const DirFd base, open_dir(target, layout::own_rel(layout::snapshot), false));
  TRY(unlink_at(base, layout::pull_mark));
  return wc;
}

}  // namespace ov::workcopy
