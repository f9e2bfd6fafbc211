#include "ov/commands/workcopy/working_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "ov/commands/workcopy/copy_access.hpp"
#include "ov/commands/workcopy/paths.hpp"
#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "workcopy/base_move.hpp"
#include "workcopy/dir_fd.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

using layout::own_path;

// The failure of a command that needs a working copy and is in none.
constexpr std::string_view no_working_copy =
    "not in a working copy (run `orvellectl spec pull` first)";

Error reading(const std::filesystem::path& path, Error cause) {
  return std::move(cause).context(fmt::format("reading {}", path.string()));
}

// Whose entry a link stands at: one of the user's files, or one of the working copy's own
// (".orvelle", its record, its snapshot and what the snapshot holds).
enum class Owner { user, copy };

// The way out: the link's target put in its place, or, for the user's own files, the link moved
// away. The copy's own entries have only the first: moved away, the copy is no working copy any
// more, or its base loses files the user never changed.
std::string linked_path_message(const std::filesystem::path& path, Owner owner) {
  return fmt::format(
      "{} is a symbolic link; the working copy does not follow links: put what it links to in "
      "its place{} and run the command again",
      path.string(), owner == Owner::user ? ", or move it out of the way," : "");
}

// The type bits of what stands at `path`, one of the copy's own entries (0 when nothing can be
// seen there); a symbolic link fails with the link message.
Result<mode_t> unlinked_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return mode_t{0};
  if (S_ISLNK(st.st_mode)) return fail_plain(linked_path_message(path, Owner::copy));
  return st.st_mode & S_IFMT;
}

bool plain_file_at(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::filesystem::path pending_record_path(const std::filesystem::path& root) {
  return own_path(root, layout::snapshot) / std::string(layout::pending_record);
}

// True when a swapped-in snapshot still carries its record; only a regular file counts, so a
// link there is never read through.
bool carries_record(const std::filesystem::path& root) {
  return plain_file_at(pending_record_path(root));
}

// The nearest directory from `start` up (taken lexically) that is a working copy's root.
Result<std::optional<std::filesystem::path>> locate_root(const std::filesystem::path& start) {
  for (std::filesystem::path d = start;;) {
    // Every command finds its working copy here, so a link among its own entries stops each of
    // them before it asks or writes anything.
    const std::filesystem::path own = own_path(d);
    TRY_ASSIGN(const mode_t own_type, unlinked_entry(own));
    if (own_type == S_IFDIR) {
      // The snapshot's record first: a settle beside this moves it to "base.json", never back.
      TRY_ASSIGN(const mode_t snapshot_type, unlinked_entry(own_path(d, layout::snapshot)));
      const bool carried = snapshot_type == S_IFDIR && carries_record(d);
      TRY_ASSIGN(const mode_t record_type, unlinked_entry(own_path(d, layout::record)));
      if (carried || record_type == S_IFREG) return d;
    }
    std::filesystem::path parent = d.parent_path();
    // parent_path of "/" is "/" itself, and that of a single relative name is empty.
    if (parent.empty() || parent == d) return std::nullopt;
    d = std::move(parent);
  }
}

// The working copy at `root` with the record of the snapshot open as `snapshot` (closed: none):
// the record the snapshot still carries (only a regular file counts, never read through a
// link), else "base.json". Tried in this order, a record that a settle moves meanwhile is still
// found, at its new place.
Result<WorkCopy> read_record(const std::filesystem::path& root, const DirFd& snapshot) {
  std::optional<std::string> text;
  std::filesystem::path path = pending_record_path(root);
  if (snapshot.get() >= 0) {
    auto carried = read_entry(snapshot.get(), layout::pending_record);
    if (carried) {
      text = std::move(*carried);
    } else if (entry_type(snapshot, layout::pending_record) == S_IFREG) {
      return fail(reading(path, std::move(carried.error())));
    }
  }
  if (!text) {
    path = own_path(root, layout::record);
    auto record = lib::read_file(path);
    if (!record) return fail(reading(path, std::move(record.error())));
    text = std::move(*record);
  }
  auto base = parse_base_info(*text);
  if (!base) return fail(reading(path, std::move(base.error())));
  // Earlier versions could record a change set without an id, which no request can name.
  if (base->change_set && base->change_set->id.empty()) base->change_set.reset();
  return WorkCopy{root, std::move(*base)};
}

// The working copy at `root` as its record stands.
Result<WorkCopy> read_copy(const std::filesystem::path& root) {
  TRY_ASSIGN(const DirFd snapshot, open_snapshot(root));
  return read_record(root, snapshot);
}

// True when an interrupted write left something for settle_base to do.
bool needs_settling(const std::filesystem::path& root) {
  auto own = open_existing_dir(root, layout::own_dir);
  if (!own || own->get() < 0) return false;
  for (const auto name : {layout::snapshot_new, layout::snapshot_old, legacy_write_temp_name,
                          layout::legacy_record_temp})
    if (entry_type(*own, name) != 0) return true;
  return carries_record(root);
}

// True for a link that stands where spec files could be: one named as a spec file, one to a
// directory, and one whose target cannot be told (dangling, or not ours to look at). Skipping it
// would show everything behind it as deleted. A link to another kind of file is no concern.
bool hides_spec_files(int dir, const std::string& name, const std::string& rel) {
  if (name.ends_with(".toml") && is_spec_path(rel)) return true;
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, 0) != 0) return true;
  return S_ISDIR(st.st_mode);
}

// Walks one directory of the tree; `prefix` is its relative path text with a trailing "/".
// Every entry is taken through the directory listed, so a directory renamed meanwhile is still
// read whole; an entry listed but gone before it is read sets `vanished`. Without `out` it only
// looks at the entries, reading no file. A link refused names `owner`'s way out.
Result<void> walk(const DirFd& dir, const std::string& prefix, SpecTree* out, bool& vanished,
                  Owner owner) {
  const std::filesystem::path& path = dir.path();
  const int fd = ::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(reading(path, os_error(errno)));
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    const int e = errno;
    ::close(fd);
    return fail(reading(path, os_error(e)));
  }
  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  std::optional<std::filesystem::path> link;            // a link that stops the walk
  std::optional<std::filesystem::path> other;           // another kind of file that does
  errno = 0;
  while (const dirent* d = ::readdir(listing)) {
    const std::string name = d->d_name;
    // A name that is not UTF-8 would need a lossy key, which could name another file.
    if (name.empty() || name.front() == '.' || !utf8::is_valid(name)) continue;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        vanished = vanished || errno == ENOENT;
        continue;
      }
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISLNK(st.st_mode) ? DT_LNK
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_FIFO;  // some other kind: no spec file
    }
    if (type == DT_LNK) {
      if (hides_spec_files(::dirfd(listing), name, prefix + name)) {
        link = path / name;
        break;
      }
      continue;
    }
    if (type != DT_DIR && type != DT_REG && name.ends_with(".toml") && is_spec_path(prefix + name)) {
      // A FIFO, socket or device named as a spec file is none, and no command can write one
      // there: the user moves it away.
      other = path / name;
      break;
    }
    entries.emplace_back(name, type == DT_DIR);
  }
  const int list_errno = errno;
  Result<void> result;
  if (link) {
    result = fail_plain(linked_path_message(*link, owner));
  } else if (other) {
    result = fail_usage(fmt::format(
        "{} is not a regular file, where a spec file goes; move it out of the way and run the "
        "command again",
        other->string()));
  } else if (list_errno != 0) {
    result = fail(reading(path, os_error(list_errno)));
  }
  for (const auto& [name, is_dir] : entries) {
    if (!result) break;
    if (is_dir) {
      const int sub = ::openat(::dirfd(listing), name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        const int e = errno;
        if (e == ENOENT) {
          vanished = true;
          continue;
        }
        result = fail(reading(path / name, os_error(e)));
        break;
      }
      result = walk(DirFd(sub, path / name), prefix + name + "/", out, vanished, owner);
      continue;
    }
    if (!out || !name.ends_with(".toml")) continue;
    std::string rel = prefix + name;
    if (!is_spec_path(rel)) continue;
    auto bytes = read_entry(::dirfd(listing), name);
    if (!bytes) {
      result = fail(reading(path / name, std::move(bytes.error())));
      break;
    }
    if (!*bytes) {
      vanished = true;
      continue;
    }
    out->emplace(std::move(rel), std::move(**bytes));
  }
  ::closedir(listing);
  return result;
}

// The spec files below `dir` into `out` (nothing when it is no directory); without `out`, only
// the walk's refusals.
Result<void> read_tree_into(const std::filesystem::path& dir, SpecTree* out, bool& vanished,
                            Owner owner) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(reading(dir, os_error(errno)));
  }
  return walk(DirFd(fd, dir.empty() ? dir : without_dots(dir)), "", out, vanished, owner);
}

// Which directory stands at a place: device and inode, or nothing.
using Identity = std::optional<std::pair<dev_t, ino_t>>;

Identity identity_of(const DirFd& dir) {
  struct stat st {};
  if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) return std::nullopt;
  return std::pair(st.st_dev, st.st_ino);
}

Identity identity_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::pair(st.st_dev, st.st_ino);
}

// True when the snapshot was missing while another tree stood aside or waited beside it: a swap
// in two renames (no atomic exchange on this file system) was under way, and the record and the
// working tree read then belong to neither state.
bool between_renames(const std::filesystem::path& root, const DirFd& snapshot) {
  if (snapshot.get() >= 0) return false;
  auto own = open_existing_dir(root, layout::own_dir);
  if (!own || own->get() < 0) return false;
  return entry_type(*own, layout::snapshot_old) != 0 || entry_type(*own, layout::snapshot_new) != 0;
}

std::string changed_text(const std::filesystem::path& what) {
  return fmt::format("{} changed while it was read; run the command again", what.string());
}

// One reading of the working copy, with the snapshot open as `snapshot`; `vanished` tells that
// an entry listed was gone before it was read.
Result<CopyView> read_view_once(const std::filesystem::path& root, const DirFd& snapshot,
                                bool& vanished) {
  CopyView view;
  // Taken before the working tree is read: a move is applied only after its swap, so a mark
  // absent now stays absent while this snapshot stays in place.
  if (snapshot.get() >= 0) view.unfinished = unfinished_at(snapshot);
  TRY_ASSIGN(view.wc, read_record(root, snapshot));
  if (snapshot.get() >= 0) TRY(walk(snapshot, "", &view.base, vanished, Owner::copy));
  TRY(read_tree_into(root, &view.working, vanished, Owner::user));
  return view;
}

Result<SpecTree> read_whose_tree(const std::filesystem::path& dir, Owner owner) {
  SpecTree tree;
  bool vanished = false;
  TRY(read_tree_into(dir, &tree, vanished, owner));
  if (vanished) return fail_plain(changed_text(dir));
  return tree;
}

}  // namespace

Result<DirFd> open_snapshot(const std::filesystem::path& root) {
  return open_existing_dir(root, layout::own_rel(layout::snapshot));
}

Result<CopyView> read_view(const std::filesystem::path& root) {
  const auto snapshot_path = own_path(root, layout::snapshot);
  // A writer swaps the base a few times a command at most: a reader that meets a swap on each of
  // a few tries is beside a stream of writers, and says so.
  for (int attempt = 0; attempt < 3; ++attempt) {
    TRY_ASSIGN(const DirFd snapshot, open_snapshot(root));
    bool vanished = false;
    auto view = read_view_once(root, snapshot, vanished);
    const bool moved =
        identity_of(snapshot) != identity_at(snapshot_path) || between_renames(root, snapshot);
    if (!moved && (!vanished || !view)) return view;
  }
  return fail_plain(changed_text("the working copy at " + root.string()));
}

Result<std::optional<WorkCopy>> find_working_copy(const std::filesystem::path& start) {
  TRY_ASSIGN(const auto root, locate_root(start));
  if (!root) return std::nullopt;
  // Settling beside a writer would undo its work; read-only folders cannot be settled at all.
  if (needs_settling(*root)) {
    auto own = open_existing_dir(*root, layout::own_dir);
    if (own && own->get() >= 0) {
      auto lock = lib::try_lock_file(own_path(*root, layout::lock), own->owner());
      if (lock && *lock) (void)settle_base(*root);
    }
  }
  TRY_ASSIGN(WorkCopy wc, read_copy(*root));
  return wc;
}

Result<WorkCopy> require_working_copy(const std::filesystem::path& cwd) {
  TRY_ASSIGN(auto found, find_working_copy(cwd));
  if (!found) return fail_plain(std::string(no_working_copy));
  return std::move(*found);
}

Result<lib::FileLock> lock_root(const std::filesystem::path& root) {
  // What an earlier version's run as another user left there stops a user before anything
  // changes, named.
  TRY(check_may_change_own(root));
  // Opened without following a ".orvelle" that is a link.
  TRY_ASSIGN(const DirFd own, open_dir(root, layout::own_dir, true));
  TRY_ASSIGN(auto lock, lib::try_lock_file(own_path(root, layout::lock), own.owner()));
  if (!lock) {
    return fail_plain(fmt::format("another orvellectl command is using the working copy at {}",
                                  root.string()));
  }
  TRY(settle_base(root));
  return std::move(*lock);
}

Result<std::optional<LockedCopy>> find_locked_working_copy(const std::filesystem::path& start,
                                                            std::optional<Mover> finishing) {
  TRY_ASSIGN(const auto root, locate_root(start));
  if (!root) return std::nullopt;
  TRY_ASSIGN(lib::FileLock lock, lock_root(*root));
  TRY_ASSIGN(WorkCopy wc, read_copy(*root));
  TRY(refuse_unfinished(wc.root, unfinished_move(wc), finishing));
  return LockedCopy{std::move(wc), std::move(lock)};
}

Result<LockedCopy> lock_working_copy(const std::filesystem::path& cwd,
                                     std::optional<Mover> finishing) {
  TRY_ASSIGN(auto found, find_locked_working_copy(cwd, finishing));
  if (!found) return fail_plain(std::string(no_working_copy));
  return std::move(*found);
}

std::optional<Mover> unfinished_move(const WorkCopy& wc) {
  auto snapshot = open_snapshot(wc.root);
  if (!snapshot || snapshot->get() < 0) return std::nullopt;
  return unfinished_at(*snapshot);
}

std::string finish_command(const std::filesystem::path& root, Mover mover) {
  const std::string word = shell_word(root.native());
  if (mover == Mover::rebase) return fmt::format("cd {} && orvellectl rebase", word);
  return fmt::format("orvellectl spec pull {}", word);
}

std::string unfinished_text(const std::filesystem::path& root, Mover mover) {
  if (mover == Mover::rebase) {
    return fmt::format("the last rebase of {} did not finish; run `{}` to finish it", root.string(),
                       finish_command(root, mover));
  }
  return fmt::format("the last pull into {} did not finish; run `{}` to finish it", root.string(),
                     finish_command(root, mover));
}

Result<void> refuse_unfinished(const std::filesystem::path& root, std::optional<Mover> unfinished,
                               std::optional<Mover> finishing) {
  if (unfinished && unfinished != finishing) return fail_plain(unfinished_text(root, *unfinished));
  return {};
}

Result<void> refuse_linked_path(const std::filesystem::path& root, std::string_view rel) {
  std::filesystem::path at = root;
  while (!rel.empty()) {
    const auto slash = rel.find('/');
    at /= std::string(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return {};  // what is missing is created, not followed
    if (S_ISLNK(st.st_mode)) return fail_plain(linked_path_message(at, Owner::user));
  }
  return {};
}

Result<SpecTree> read_tree(const std::filesystem::path& dir) {
  return read_whose_tree(dir, Owner::user);
}

Result<SpecTree> read_snapshot_tree(const std::filesystem::path& dir) {
  return read_whose_tree(dir, Owner::copy);
}

Result<void> check_tree_entries(const std::filesystem::path& dir) {
  bool vanished = false;
  return read_tree_into(dir, nullptr, vanished, Owner::user);
}

Result<SpecTree> read_base_tree(const WorkCopy& wc) {
  return read_snapshot_tree(own_path(wc.root, layout::snapshot));
}

Result<SpecTree> read_working_tree(const WorkCopy& wc) { return read_tree(wc.root); }

Result<void> write_file(const std::filesystem::path& root, std::string_view rel,
                        std::string_view bytes, bool sync) {
  TRY(check_may_write(root, rel));
  const auto [parent, name] = split_parent(rel);
  auto dir = open_dir(root, parent, true);
  if (!dir) {
    return fail(std::move(dir.error())
                    .context(fmt::format("writing {}", (without_dots(root) / rel).string())));
  }
  return replace_file_at(*dir, name, bytes, {.keep_mode = true, .sync = sync});
}

Result<void> remove_file(const std::filesystem::path& root, std::string_view rel) {
  const auto [parent, name] = split_parent(rel);
  {
    // Where its folder is gone, or a file stands on the way, there is no file to remove.
    TRY_ASSIGN(const DirFd dir, open_standing_dir(root, parent));
    if (dir.get() >= 0 && entry_type(dir, name) != 0) {
      TRY(check_may_write(root, rel));
      TRY(unlink_at(dir, name));
    }
  }
  // Prune the directories the removal left empty, deepest first; the root stays. One already
  // gone is passed over: a removal stopped after it pruned the deeper ones left those above it
  // empty, and running it again takes them too. Only an empty directory is ever removed, and a
  // file on the way (or in a directory's place) ends the pruning.
  for (std::string_view d = parent; !d.empty(); d = split_parent(d).first) {
    const auto [up, last] = split_parent(d);
    auto dir = open_existing_dir(root, up);
    if (!dir) break;
    if (dir->get() < 0) continue;
    const std::string entry(last);
    if (::unlinkat(dir->get(), entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) break;
  }
  return {};
}

Result<void> apply_file_change(const WorkCopy& wc, std::string_view rel,
                               const std::optional<std::string>& content) {
  if (content) return write_file(wc.root, rel, *content);
  return remove_file(wc.root, rel);
}

std::string base_info_text(const BaseInfo& base) {
  std::string out = fmt::format("{{\n  \"revision\": {}", base.revision);
  if (base.change_set) {
    out += ",\n  \"change_set\": ";
    types::write_changeset_ref(*base.change_set, out, 1);
  }
  out += "\n}\n";
  return out;
}

Result<void> write_base_info(const WorkCopy& wc) {
  // Opened without following a ".orvelle" that is a link.
  TRY_ASSIGN(const DirFd own, open_dir(wc.root, layout::own_dir, true));
  // A new file each time, so it follows the umask as the snapshot's files do; it holds no secret.
  TRY(replace_file_at(own, layout::record, base_info_text(wc.base),
                      {.keep_mode = false, .sync = true}));
  (void)::fsync(own.get());  // the rename itself made durable; a failure changes nothing here
  return {};
}

}  // namespace ov::workcopy
