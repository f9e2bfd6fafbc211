// The journaled move of a working copy's base, shared by pull and rebase, and the pull built on
// it.

#include "ov/commands/workcopy/journaled_move.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "ov/commands/workcopy/copy_access.hpp"
#include "ov/commands/workcopy/paths.hpp"
#include "ov/commands/workcopy/rebase_merge.hpp"
#include "ov/commands/workcopy/spec_files.hpp"
#include "workcopy/base_move.hpp"
#include "workcopy/journal.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

using layout::own_path;

std::string_view command_word(Mover mover) { return mover == Mover::rebase ? "rebase" : "pull"; }

// What stands at a working file's place.
struct Found {
  enum class Kind { none, file, folder, other } kind = Kind::none;
  std::string bytes;  // a file's
};

std::string state_text(const Found& found) {
  switch (found.kind) {
    case Found::Kind::none: return std::string(no_file);
    case Found::Kind::file: return file_state(found.bytes);
    case Found::Kind::folder:
    case Found::Kind::other: break;
  }
  return std::string(other_entry);
}

// What stands at `rel` below the root, never read through a link. Where its folder cannot be
// opened there is no file either: a write there fails naming what is in the way.
Result<Found> found_at(const std::filesystem::path& root, std::string_view rel) {
  const auto [parent, name] = split_parent(rel);
  auto dir = open_existing_dir(root, parent);
  if (!dir || dir->get() < 0) return Found{};
  const std::string entry(name);
  struct stat st {};
  if (::fstatat(dir->get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Found{};
  if (S_ISDIR(st.st_mode)) return Found{.kind = Found::Kind::folder, .bytes = {}};
  if (!S_ISREG(st.st_mode)) return Found{.kind = Found::Kind::other, .bytes = {}};
  auto bytes = read_entry(dir->get(), name);
  if (!bytes) {
    return fail(
        std::move(bytes.error())
            .context(fmt::format("reading {}", (without_dots(root) / std::string(rel)).string())));
  }
  if (!*bytes) return Found{};  // removed meanwhile
  return Found{.kind = Found::Kind::file, .bytes = std::move(**bytes)};
}

// found_at for a run that applies a move: a file it cannot read stops it, saying how to go on.
Result<Found> found_for_move(const std::filesystem::path& root, std::string_view rel, Mover mover) {
  auto found = found_at(root, rel);
  if (found) return found;
  return fail_plain(fmt::format(
      "{}; the {} cannot finish until it can read the file: make it readable, or move it out of "
      "the way, and run `{}`",
      found.error().full_text(), command_word(mover), finish_command(root, mover)));
}

// True when what stands at the place is the move's content: its file, or no file for a removal.
// A folder where a file is removed holds no file either: one the move writes into (a file that
// becomes a folder) or the user's, it is no file put back.
bool holds(const Found& now, const std::optional<std::string>& target) {
  if (!target) return now.kind == Found::Kind::none || now.kind == Found::Kind::folder;
  return now.kind == Found::Kind::file && now.bytes == *target;
}

// The state of a content, or of no file.
std::string content_state(const std::optional<std::string>& content) {
  return content ? file_state(*content) : std::string(no_file);
}

// How a file changed after a run of the move had written it was left.
Edit kept_edit(const Found& now, const std::optional<std::string>& target) {
  if (now.kind == Found::Kind::none) return Edit::kept_deleted;
  return target ? Edit::kept : Edit::kept_back;
}

// The edit a run noted with what it wrote; none for the move's own content.
std::optional<Edit> noted_edit(Outcome outcome) {
  switch (outcome) {
    case Outcome::written: break;
    case Outcome::merged: return Edit::merged;
    case Outcome::conflicted: return Edit::conflicted;
    case Outcome::restored: return Edit::restored;
  }
  return std::nullopt;
}

Outcome outcome_of(Edit edit) {
  switch (edit) {
    case Edit::merged: return Outcome::merged;
    case Edit::conflicted: return Outcome::conflicted;
    case Edit::restored: return Outcome::restored;
    default: break;
  }
  return Outcome::written;
}

// The file systems a move wrote to, each flushed once when it is applied, so that a power cut
// after the journal is cleared cannot leave a working file empty or missing, wherever a folder
// of the working tree is mounted.
class FileSystems {
 public:
  void add(DirFd dir) {
    struct stat st {};
    if (dir.get() >= 0 && ::fstat(dir.get(), &st) == 0 && !dirs_.contains(st.st_dev))
      dirs_.emplace(st.st_dev, std::move(dir));
  }
  // The file system of the folder that holds `rel` below `root`, or of the nearest one left when
  // a removal pruned it.
  Result<void> add_holder(const std::filesystem::path& root, std::string_view rel) {
    // A folder's file system is looked up once.
    if (!holders_.emplace(split_parent(rel).first).second) return {};
    for (std::string_view dir = split_parent(rel).first;; dir = split_parent(dir).first) {
      // A file that took a folder's place (a folder that becomes a file) is passed over too.
      TRY_ASSIGN(DirFd opened, open_standing_dir(root, dir));
      if (opened.get() >= 0) {
        add(std::move(opened));
        return {};
      }
      if (dir.empty()) return {};
    }
  }
  Result<void> flush() const {
    // One flush of each file system instead of one per file and folder: contents and names.
    for (const auto& [device, dir] : dirs_) TRY(sync_file_system(dir));
    return {};
  }

 private:
  std::map<dev_t, DirFd> dirs_;
  std::set<std::string, std::less<>> holders_;
};

}  // namespace

bool left_as_is(Edit edit) {
  switch (edit) {
    case Edit::merged:
    case Edit::conflicted:
    case Edit::restored: return false;
    default: break;
  }
  return true;
}

std::optional<Mover> unfinished_at(const DirFd& snapshot) {
  for (const Mover mover : {Mover::pull, Mover::rebase}) {
    const std::string mark = mark_name(mover);
    const mode_t type = entry_type(snapshot, mark);
    if (type == S_IFREG && mover == Mover::pull) return mover;
    if (type != S_IFDIR) continue;
    auto dir = open_dir_at(snapshot, mark, false);
    if (dir && entry_type(*dir, layout::journal_file) == S_IFREG) return mover;
  }
  return std::nullopt;
}

void drop_cleared_journals(const DirFd& snapshot) {
  for (const Mover mover : {Mover::pull, Mover::rebase}) {
    const std::string mark = mark_name(mover);
    if (entry_type(snapshot, mark) != S_IFDIR) continue;
    auto dir = open_dir_at(snapshot, mark, false);
    if (dir && entry_type(*dir, layout::journal_file) == 0) (void)remove_tree_at(snapshot, mark);
  }
}

namespace {

// What the move leaves in the folder `rel` once it has removed the spec files of `removed` and
// the folders they leave empty: every other entry below it (a file of the user's, a link, an empty
// folder), by its path below the root, in path order; nothing when the folder cannot be listed.
// `removes` tells whether the move removes anything from it.
struct LeftInFolder {
  std::vector<std::string> entries;
  bool removes = false;
};
std::optional<LeftInFolder> left_by_move(const std::filesystem::path& root, const std::string& rel,
                                         const std::set<std::string, std::less<>>& removed) {
  const std::filesystem::path folder = without_dots(root) / rel;
  LeftInFolder left;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const auto type = it->symlink_status(ec).type();
    if (ec) return std::nullopt;
    const std::string below = rel + "/" + it->path().lexically_relative(folder).generic_string();
    if (type == std::filesystem::file_type::directory) {
      // One that holds nothing stays, as no removal prunes it.
      if (std::filesystem::is_empty(it->path(), ec) && !ec) left.entries.push_back(below);
      continue;
    }
    if (type == std::filesystem::file_type::regular && removed.contains(below)) {
      left.removes = true;
    } else {
      left.entries.push_back(below);
    }
  }
  if (ec) return std::nullopt;
  std::sort(left.entries.begin(), left.entries.end());
  return left;
}

// The paths below the root in a message: the first few in full, then how many more.
std::string named_paths(const std::filesystem::path& root, const std::vector<std::string>& rels) {
  std::vector<std::string> paths;
  for (const auto& rel : rels) paths.push_back((without_dots(root) / rel).string());
  return shown_paths(paths);
}

}  // namespace

Result<void> check_file_place(const std::filesystem::path& root, std::string_view rel, Mover mover,
                              std::int64_t revision,
                              const std::set<std::string, std::less<>>& removed) {
  const std::filesystem::path file = without_dots(root) / std::string(rel);
  const std::string_view command = command_word(mover);
  const auto refused = [&](const std::string& what) {
    return fail_usage(
        fmt::format("{}; move it out of the way and run the {} again", what, command));
  };
  std::filesystem::path at = without_dots(root);
  std::string so_far;
  for (std::string_view rest = rel; !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    at /= part;
    so_far += (so_far.empty() ? "" : "/") + part;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return {};  // what is missing is created
    if (!rest.empty() && !S_ISDIR(st.st_mode)) {
      // A spec file that the move removes first leaves its place free for the folder.
      if (S_ISREG(st.st_mode) && removed.contains(so_far)) return {};
      return refused(fmt::format("{} is {}, and the {} to r{} writes {} inside it", at.string(),
                                 S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder", command,
                                 revision, file.string()));
    }
    if (rest.empty() && !S_ISREG(st.st_mode)) {
      // A folder that holds only spec files the move removes is gone before the file is written
      // (an empty one is not: no removal prunes it). Where it holds others too, those are what
      // is in the way, not the folder: moved away whole, it would take the move's files with it,
      // and their removal would be a change.
      const auto left = S_ISDIR(st.st_mode) ? left_by_move(root, so_far, removed) : std::nullopt;
      if (left && left->removes && left->entries.empty()) return {};
      if (left && left->removes) {
        return fail_usage(fmt::format(
            "{} is a folder, where the {} to r{} writes a spec file; the {} removes the spec files "
            "in it, but not {}: move {} out of the way and run the {} again",
            at.string(), command, revision, command, named_paths(root, left->entries),
            left->entries.size() == 1 ? "that" : "those", command));
      }
      return refused(fmt::format("{} is {}, where the {} to r{} writes a spec file", at.string(),
                                 S_ISDIR(st.st_mode)   ? "a folder"
                                 : S_ISLNK(st.st_mode) ? "a symbolic link"
                                                       : "not a regular file",
                                 command, revision));
    }
  }
  return {};
}

Result<MoveReport> move_base(const WorkCopy& next, const SpecTree& tree, const Overlay& changes,
                             const MoveReport& report, const SpecTree& working,
                             bool write_whole_tree) {
  Journal journal{.changes = {}, .report = report, .applied = {}};
  if (write_whole_tree)
    for (const auto& [rel, bytes] : tree)
      journal.changes.emplace(rel, Change{Source::snapshot, {}});
  for (const auto& [rel, content] : changes) {
    const auto in_tree = tree.find(rel);
    journal.changes[rel].source = !content ? Source::removed
                                  : in_tree != tree.end() && in_tree->second == *content
                                      ? Source::snapshot
                                      : Source::staged;
  }
  // What the move found at each working file: the files it was decided from. A change that
  // would leave a file as the move found it is none, and a file it writes must have its place,
  // counting the files the move removes before it writes any.
  std::set<std::string, std::less<>> removed;
  for (const auto& [rel, change] : journal.changes)
    if (change.source == Source::removed && working.contains(rel)) removed.insert(rel);
  for (auto it = journal.changes.begin(); it != journal.changes.end();) {
    const auto& [rel, change] = *it;
    const std::string* target = change.source == Source::removed    ? nullptr
                                : change.source == Source::snapshot ? &tree.at(rel)
                                                                    : &*changes.at(rel);
    const auto had = working.find(rel);
    if (had == working.end() ? !target : target && had->second == *target) {
      it = journal.changes.erase(it);
      continue;
    }
    if (target) TRY(check_file_place(next.root, rel, report.mover, next.base.revision, removed));
    // A folder of another identity's, where the user may not write or remove the file, stops
    // the move here, before it changes anything.
    if (target || had != working.end()) TRY(check_may_write(next.root, rel));
    it->second.before = had == working.end() ? std::string(no_file) : file_state(had->second);
    ++it;
  }
  TRY(stage_base(next, tree, journal_writer(journal, changes, working, next.base.revision)));
  TRY(swap_base(next.root));
  TRY_ASSIGN(MoveReport applied, apply_move(next.root, next.base.revision));
  applied.finishing = false;
  return applied;
}

Result<MoveReport> apply_move(const std::filesystem::path& root, std::int64_t revision) {
  TRY_ASSIGN(const DirFd snapshot, open_snapshot(root));
  const auto mover = snapshot.get() >= 0 ? unfinished_at(snapshot) : std::nullopt;
  if (!mover) return fail_plain(fmt::format("no unfinished command in {}", root.string()));
  TRY_ASSIGN(const Journal journal, read_journal(snapshot, *mover, revision));
  TRY_ASSIGN(JournalFiles files, JournalFiles::open(snapshot, *mover));
  MoveReport report{.mover = *mover,
                    .from = journal.report.from,
                    .changed = {},
                    .conflicts = {},
                    .edited = {},
                    .finishing = true};
  // The files given a conflict block: the journal's, and those a merge gives one; each listed
  // where the block still stands once the file is decided, whichever run wrote it.
  std::set<std::string, std::less<>> candidates(journal.report.conflicts.begin(),
                                                journal.report.conflicts.end());
  std::set<std::string> conflicts;
  FileSystems written;
  TRY_ASSIGN(DirFd journal_dir, open_existing_dir_at(snapshot, ""));
  written.add(std::move(journal_dir));
  // Notes in the journal what stands at a working file as the move's, and counts it.
  const auto note = [&](const std::string& rel, const std::optional<std::string>& content,
                        Outcome outcome) -> Result<void> {
    TRY(files.note_applied(rel, Applied{outcome, content_state(content), std::nullopt}));
    report.changed.push_back(rel);
    return {};
  };
  // Puts the content in place (absent: removes the file), and notes it. A merge, which a run
  // could not tell from an edit once written, is noted on disk first, with the state it
  // replaces (`over`), and its content reaches the disk before its name: a run stopped after
  // the rename, by a kill, a power cut or a full disk, leaves a file that the next run knows.
  const auto put = [&](const std::string& rel, const std::optional<std::string>& content,
                       Outcome outcome, const std::string& over) -> Result<void> {
    if (content) {
      TRY(check_file_place(root, rel, *mover, revision));
      const bool merge = outcome != Outcome::written;
      if (merge) TRY(files.note_applied(rel, Applied{outcome, content_state(content), over}));
      TRY(write_file(root, rel, *content, merge));
    } else {
      TRY(remove_file(root, rel));  // prunes the folders it empties
    }
    TRY(written.add_holder(root, rel));
    return note(rel, content, outcome);
  };
  // In path order, but a file written where the move empties a folder comes after the
  // removals that empty it.
  const auto empties = [&](const std::string& rel) {
    for (auto it = journal.changes.upper_bound(rel + "/");
         it != journal.changes.end() && it->first.starts_with(rel + "/"); ++it)
      if (it->second.source == Source::removed) return true;
    return false;
  };
  std::vector<const std::pair<const std::string, Change>*> order, later;
  for (const auto& entry : journal.changes)
    (entry.second.source != Source::removed && empties(entry.first) ? later : order)
        .push_back(&entry);
  order.insert(order.end(), later.begin(), later.end());
  for (const auto* entry : order) {
    const std::string& rel = entry->first;
    const Change& change = entry->second;
    TRY_ASSIGN(const std::optional<std::string> target, files.target(rel, change));
    TRY_ASSIGN(const Found now, found_for_move(root, rel, *mover));
    std::optional<FileMerge> merged;
    // Decides the file, and returns what it holds once decided: a conflict is listed only where
    // its block still stands there.
    const auto decide = [&]() -> Result<const std::string*> {
      const std::string* const holding = now.kind == Found::Kind::file ? &now.bytes : nullptr;
      const std::string* const moved = target ? &*target : nullptr;
      const std::string now_state = state_text(now);
      // What a run of this move is known to have left at the file: a write noted after it was
      // made, or one noted before whose content the file holds.
      std::optional<Applied> made;
      if (const auto noted = journal.applied.find(rel); noted != journal.applied.end()) {
        const Applied& applied = noted->second;
        if (!applied.over || applied.state == now_state) {
          made = Applied{applied.outcome, applied.state, std::nullopt};
        } else if (*applied.over != now_state && !holds(now, target)) {
          // Neither what that run wrote nor what it wrote over: changed since, and the user's.
          report.edited.push_back({rel, Edit::interrupted});
          return holding;
        }
        // Holding what that run wrote over, the file was never written: it is decided anew.
      }
      if (holds(now, target)) {
        if (now.kind == Found::Kind::none) {
          // Gone already; the folders its removal empties go too.
          TRY(remove_file(root, rel));
          TRY(written.add_holder(root, rel));
        }
        if (!made || made->state != content_state(target)) {
          TRY(note(rel, target, Outcome::written));
        } else {
          report.changed.push_back(rel);
        }
        return moved;
      }
      if (made) {
        // A run of this move wrote the file: what stands there now, if not that, is the user's.
        if (made->state != now_state) {
          report.edited.push_back({rel, kept_edit(now, target)});
          return holding;
        }
        report.changed.push_back(rel);
        if (const auto edit = noted_edit(made->outcome)) {
          report.edited.push_back({rel, *edit});
          if (*edit != Edit::merged) candidates.insert(rel);
        }
        return holding;
      }
      if (now.kind == Found::Kind::folder || now.kind == Found::Kind::other) {
        // A folder or a link where the move writes a file stops it, named; none of the move's
        // files stands where it removes one.
        if (target) TRY(check_file_place(root, rel, *mover, revision));
        report.changed.push_back(rel);
        return nullptr;
      }
      if (!change.before) {
        // An earlier version's journal does not say what the move found: only a missing file is
        // written, which loses nothing; any other is left as it is, named.
        if (now.kind == Found::Kind::none) {
          TRY(put(rel, target, Outcome::written, now_state));
          return moved;
        }
        report.edited.push_back({rel, Edit::unknown});
        return holding;
      }
      if (*change.before == now_state) {
        TRY(put(rel, target, Outcome::written, now_state));
        return moved;
      }
      // Edited before the move reached it: the edit and the move's change merged, as a rebase
      // merges them, with what the move found as their base.
      std::optional<std::string> found;
      if (*change.before != no_file) {
        TRY_ASSIGN(found, files.found(rel));
        if (!found || file_state(*found) != *change.before) {
          report.edited.push_back({rel, Edit::unmerged});
          return holding;
        }
      }
      merged = merge_file(rel, found ? &*found : nullptr, holding, moved, revision);
      if (!merged->touched) return nullptr;  // deleted, and the move does not change it
      if (merged->content == target && !merged->conflict) {
        // Nothing of the edit is left after the merge (a change of layout): the move's content.
        TRY(put(rel, target, Outcome::written, now_state));
        return moved;
      }
      const Edit edit = !holding           ? Edit::restored
                        : merged->conflict ? Edit::conflicted
                                           : Edit::merged;
      TRY(put(rel, merged->content, outcome_of(edit), now_state));
      report.edited.push_back({rel, edit});
      if (merged->conflict) candidates.insert(rel);
      return merged->content ? &*merged->content : nullptr;
    };
    TRY_ASSIGN(const std::string* left, decide());
    if (left && candidates.contains(rel) && holds_conflict_block(*left)) conflicts.insert(rel);
  }
  // Told in path order, whatever order the files were applied in.
  std::sort(report.changed.begin(), report.changed.end());
  std::sort(report.edited.begin(), report.edited.end(),
            [](const EditedFile& a, const EditedFile& b) { return a.path < b.path; });
  TRY(written.flush());
  report.conflicts.assign(conflicts.begin(), conflicts.end());
  return report;
}

Result<void> end_move(const std::filesystem::path& root) {
  TRY_ASSIGN(const DirFd snapshot, open_snapshot(root));
  for (const Mover mover : {Mover::pull, Mover::rebase}) {
    const std::string mark = mark_name(mover);
    const mode_t type = entry_type(snapshot, mark);
    if (type == S_IFREG) TRY(unlink_at(snapshot, mark));
    if (type != S_IFDIR) continue;
    TRY_ASSIGN(const DirFd dir, open_dir_at(snapshot, mark, false));
    // Once the journal file is gone the move is over; the rest is tidying up.
    TRY(unlink_at(dir, layout::journal_file));
    (void)remove_tree_at(snapshot, mark);
  }
  return {};
}

Result<MoveReport> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                     const SpecTree& tree, const SpecTree& working,
                                     std::optional<ChangeSetRef> change_set, bool clear_mark) {
  {
    TRY_ASSIGN(const DirFd snapshot, open_existing_dir(target, layout::own_rel(layout::snapshot)));
    // A move left unfinished is finished by its own command first, which keeps what was
    // edited since; writing the whole tree over it would not.
    if (snapshot.get() >= 0) TRY(refuse_unfinished(target, unfinished_at(snapshot)));
  }
  TRY_ASSIGN(const SpecTree old, read_snapshot_tree(own_path(target, layout::snapshot)));
  Overlay removals;
  for (const auto& [rel, bytes] : old)
    if (!tree.contains(rel)) removals.emplace(rel, std::nullopt);
  WorkCopy wc{target, BaseInfo{revision, std::move(change_set)}};
  // The new base is in place before the first working file changes, marked until the last one is
  // written: a pull stopped on the way leaves a working copy at the new revision, which the same
  // pull run again finishes.
  const MoveReport pulled{.mover = Mover::pull,
                          .from = 0,
                          .changed = {},
                          .conflicts = {},
                          .edited = {},
                          .finishing = false};
  TRY_ASSIGN(MoveReport report, move_base(wc, tree, removals, pulled, working, true));
  if (clear_mark) TRY(end_move(target));
  return report;
}

}  // namespace ov::workcopy
