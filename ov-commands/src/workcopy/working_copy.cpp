#include "ov/commands/workcopy/working_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/utf8.hpp"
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

std::string linked_path_message(const std::filesystem::path& path) {
  return fmt::format("{} is a symbolic link; the working copy does not follow links",
                     path.string());
}

// The type bits of what stands at `path` (0 when nothing can be seen there); a symbolic link
// fails with the link message.
Result<mode_t> unlinked_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return mode_t{0};
  if (S_ISLNK(st.st_mode)) return fail_plain(linked_path_message(path));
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

// The record a swapped-in snapshot still carries is newer than "base.json".
std::filesystem::path current_record(const std::filesystem::path& root) {
  return carries_record(root) ? pending_record_path(root) : own_path(root, layout::record);
}

// The nearest directory from `start` up (taken lexically) that is a working copy's root.
Result<std::optional<std::filesystem::path>> locate_root(const std::filesystem::path& start) {
  for (std::filesystem::path d = start;;) {
    // Every command finds its working copy here, so a link among its own entries stops each of
    // them before it asks or writes anything.
    const std::filesystem::path own = own_path(d);
    TRY_ASSIGN(const mode_t own_type, unlinked_entry(own));
    if (own_type == S_IFDIR) {
      TRY_ASSIGN(const mode_t record_type, unlinked_entry(own_path(d, layout::record)));
      TRY_ASSIGN(const mode_t snapshot_type, unlinked_entry(own_path(d, layout::snapshot)));
      if (record_type == S_IFREG || (snapshot_type == S_IFDIR && carries_record(d))) return d;
    }
    std::filesystem::path parent = d.parent_path();
    // parent_path of "/" is "/" itself, and that of a single relative name is empty.
    if (parent.empty() || parent == d) return std::nullopt;
    d = std::move(parent);
  }
}

// The working copy at `root` as its record stands.
Result<WorkCopy> read_copy(const std::filesystem::path& root) {
  const std::filesystem::path path = current_record(root);
  auto text = lib::read_file(path);
  if (!text) return fail(reading(path, std::move(text.error())));
  auto base = parse_base_info(*text);
  if (!base) return fail(reading(path, std::move(base.error())));
  // Earlier versions could record a change set without an id, which no request can name.
  if (base->change_set && base->change_set->id.empty()) base->change_set.reset();
  return WorkCopy{root, std::move(*base)};
}

// True when an interrupted write left something for settle_base to do.
bool needs_settling(const std::filesystem::path& root) {
  auto own = open_existing_dir(root, layout::own_dir);
  if (!own || own->get() < 0) return false;
  for (const auto name : {layout::snapshot_new, layout::snapshot_old, write_temp_name,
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
Result<void> walk(const DirFd& dir, const std::string& prefix, SpecTree& out) {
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
  errno = 0;
  while (const dirent* d = ::readdir(listing)) {
    const std::string name = d->d_name;
    // A name that is not UTF-8 would need a lossy key, which could name another file.
    if (name.empty() || name.front() == '.' || !utf8::is_valid(name)) continue;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_LNK) {
      if (hides_spec_files(::dirfd(listing), name, prefix + name)) {
        link = path / name;
        break;
      }
      continue;
    }
    entries.emplace_back(name, type == DT_DIR);
  }
  const int list_errno = errno;
  Result<void> result;
  if (link) {
    result = fail_plain(linked_path_message(*link));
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
        result = fail(reading(path / name, os_error(e)));
        break;
      }
      result = walk(DirFd(sub, path / name), prefix + name + "/", out);
      continue;
    }
    if (!name.ends_with(".toml")) continue;
    std::string rel = prefix + name;
    if (!is_spec_path(rel)) continue;
    auto bytes = lib::read_file(path / name);
    if (!bytes) {
      result = fail(reading(path / name, std::move(bytes.error())));
      break;
    }
    out.emplace(std::move(rel), std::move(*bytes));
  }
  ::closedir(listing);
  return result;
}

}  // namespace

Result<std::optional<WorkCopy>> find_working_copy(const std::filesystem::path& start) {
  TRY_ASSIGN(const auto root, locate_root(start));
  if (!root) return std::nullopt;
  // Settling beside a writer would undo its work; read-only folders cannot be settled at all.
  if (needs_settling(*root)) {
    if (auto lock = lib::try_lock_file(own_path(*root, layout::lock)); lock && *lock)
      (void)settle_base(*root);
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
  // Opened without following a ".orvelle" that is a link.
  TRY(open_dir(root, layout::own_dir, true));
  TRY_ASSIGN(auto lock, lib::try_lock_file(own_path(root, layout::lock)));
  if (!lock) {
    return fail_plain(fmt::format("another orvellectl command is using the working copy at {}",
                                  root.string()));
  }
  TRY(settle_base(root));
  return std::move(*lock);
}

Result<std::optional<LockedCopy>> find_locked_working_copy(const std::filesystem::path& start) {
  TRY_ASSIGN(const auto root, locate_root(start));
  if (!root) return std::nullopt;
  TRY_ASSIGN(lib::FileLock lock, lock_root(*root));
  TRY_ASSIGN(WorkCopy wc, read_copy(*root));
  if (pull_unfinished(wc)) return fail_plain(unfinished_pull_text(wc));
  return LockedCopy{std::move(wc), std::move(lock)};
}

Result<LockedCopy> lock_working_copy(const std::filesystem::path& cwd) {
  TRY_ASSIGN(auto found, find_locked_working_copy(cwd));
  if (!found) return fail_plain(std::string(no_working_copy));
  return std::move(*found);
}

bool pull_unfinished(const WorkCopy& wc) {
  return plain_file_at(own_path(wc.root, layout::snapshot) / std::string(layout::pull_mark));
}

std::string unfinished_pull_text(const WorkCopy& wc) {
  return fmt::format(
      "the last pull into {0} did not finish; run `orvellectl spec pull {0}` to finish it",
      wc.root.string());
}

Result<void> refuse_linked_path(const std::filesystem::path& root, std::string_view rel) {
  std::filesystem::path at = root;
  while (!rel.empty()) {
    const auto slash = rel.find('/');
    at /= std::string(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return {};  // what is missing is created, not followed
    if (S_ISLNK(st.st_mode)) return fail_plain(linked_path_message(at));
  }
  return {};
}

Result<SpecTree> read_tree(const std::filesystem::path& dir) {
  SpecTree tree;
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return tree;
    return fail(reading(dir, os_error(errno)));
  }
  TRY(walk(DirFd(fd, dir), "", tree));
  return tree;
}

Result<SpecTree> read_base_tree(const WorkCopy& wc) {
  return read_tree(own_path(wc.root, layout::snapshot));
}

Result<SpecTree> read_working_tree(const WorkCopy& wc) { return read_tree(wc.root); }

Result<void> write_file(const std::filesystem::path& root, std::string_view rel,
                        std::string_view bytes) {
  const auto [parent, name] = split_parent(rel);
  auto dir = open_dir(root, parent, true);
  if (!dir)
    return fail(std::move(dir.error()).context(fmt::format("writing {}", (root / rel).string())));
  return replace_file_at(*dir, name, bytes);
}

Result<void> remove_file(const std::filesystem::path& root, std::string_view rel) {
  const auto [parent, name] = split_parent(rel);
  {
    TRY_ASSIGN(const DirFd dir, open_existing_dir(root, parent));
    if (dir.get() < 0) return {};
    TRY(unlink_at(dir, name));
  }
  // Prune the directories the removal left empty, deepest first; the root stays.
  for (std::string_view d = parent; !d.empty();) {
    const auto [up, last] = split_parent(d);
    auto dir = open_dir(root, up, false);
    const std::string entry(last);
    if (!dir || ::unlinkat(dir->get(), entry.c_str(), AT_REMOVEDIR) != 0) break;
    d = up;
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
