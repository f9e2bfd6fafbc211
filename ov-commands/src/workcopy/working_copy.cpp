#include "ov/commands/workcopy/working_copy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/utf8.hpp"
#include "workcopy/dir_fd.hpp"

namespace ov::workcopy {

namespace {

constexpr std::string_view own_dir = ".orvelle";
constexpr const char* record = "base.json";
constexpr const char* snapshot = "base";
constexpr const char* snapshot_new = "base.new";
constexpr const char* snapshot_old = "base.old";
// The record of the revision a new snapshot holds, written inside it before the swap and moved
// out to "base.json" after it: only a rename follows the swap, and a snapshot that still holds
// it names its own revision. Hidden, so never part of the tree.
constexpr const char* pending_record = ".base.json";
// The temporary file of a record write interrupted in an earlier version of the program.
constexpr const char* legacy_record_temp = "base.json.tmp";

bool entry_exists(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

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

// Moves the record that a swapped-in snapshot brought with it to "base.json", when it is there.
Result<void> settle_pending_record(int own) {
  auto base = open_dir_at(own, snapshot, false);
  if (!base || !entry_exists(base->get(), pending_record)) return {};
  if (::renameat(base->get(), pending_record, own, record) != 0) return fail(os_error(errno));
  return {};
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
Result<void> walk(int dir, const std::filesystem::path& path, const std::string& prefix,
                  SpecTree& out) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    result = fail(os_error(list_errno));
  }
  for (const auto& [name, is_dir] : entries) {
    if (!result) break;
    if (is_dir) {
      auto sub = open_dir_at(::dirfd(listing), name, false);
      if (!sub) {
        result = fail(reading(path / name, std::move(sub.error())));
        break;
      }
      result = walk(sub->get(), path / name, prefix + name + "/", out);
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

// Writes every file of the tree below the open directory `dir`, reporting paths below `shown`.
Result<void> write_tree_at(int dir, const std::filesystem::path& shown, const SpecTree& tree) {
  for (const auto& [rel, bytes] : tree) {
    const auto [parent, name] = split_parent(rel);
    TRY_ASSIGN(const DirFd sub, open_dir_at(dir, parent, true));
    if (auto ok = replace_file_at(sub.get(), name, bytes); !ok)
      return fail(std::move(ok.error()).context(fmt::format("writing {}", (shown / rel).string())));
  }
  return {};
}

Result<void> remove_entry(int dir, const char* name) { return remove_tree_at(dir, name); }

}  // namespace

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

Result<void> recover_snapshot(const std::filesystem::path& root) {
  auto own = open_dir(root, own_dir, false);
  if (!own) return {};  // no ".orvelle" directory to mend
  const int dir = own->get();
  // Harmless (the next write of the record replaces them) but clutter: failing to remove them is
  // no reason to stop the command.
  (void)::unlinkat(dir, std::string(write_temp_name).c_str(), 0);
  (void)::unlinkat(dir, legacy_record_temp, 0);
  const bool has_base = entry_exists(dir, snapshot);
  const bool has_new = entry_exists(dir, snapshot_new);
  const bool has_old = entry_exists(dir, snapshot_old);
  if (has_new && !has_base && has_old) {
    // Interrupted between the two renames of a swap: the new tree was complete.
    if (::renameat(dir, snapshot_new, dir, snapshot) != 0) return fail(os_error(errno));
    TRY(remove_entry(dir, snapshot_old));
  } else {
    // A new tree not yet swapped in, or the old one swapped out: either way it goes.
    if (has_new) TRY(remove_entry(dir, snapshot_new));
    if (has_old && has_base) TRY(remove_entry(dir, snapshot_old));
  }
  // Swapped in, but its record not yet moved out: the snapshot says which revision it holds.
  return settle_pending_record(dir);
}

Result<std::optional<WorkCopy>> find_working_copy(const std::filesystem::path& start) {
  for (std::filesystem::path d = start;;) {
    // Every command finds its working copy here, so a link among its own entries stops each of
    // them before it asks or writes anything.
    const std::filesystem::path own = d / own_dir;
    TRY_ASSIGN(const mode_t own_type, unlinked_entry(own));
    if (own_type == S_IFDIR) {
      TRY_ASSIGN(const mode_t record_type, unlinked_entry(own / record));
      TRY_ASSIGN(const mode_t snapshot_type, unlinked_entry(own / snapshot));
      const bool pending = snapshot_type == S_IFDIR &&
                           entry_exists(AT_FDCWD, (own / snapshot / pending_record).c_str());
      if (record_type == S_IFREG || pending) {
        // Recovery may complete the record, so it is read only after.
        TRY(recover_snapshot(d));
        TRY_ASSIGN(const std::string text, lib::read_file(own / record));
        auto base = parse_base_info(text);
        if (!base) return fail(reading(own / record, std::move(base.error())));
        return WorkCopy{d, std::move(*base)};
      }
    }
    std::filesystem::path parent = d.parent_path();
    // parent_path of "/" is "/" itself, and that of a single relative name is empty.
    if (parent.empty() || parent == d) return std::nullopt;
    d = std::move(parent);
  }
}

Result<WorkCopy> require_working_copy(const std::filesystem::path& cwd) {
  TRY_ASSIGN(auto found, find_working_copy(cwd));
  if (!found) return fail_plain("not in a working copy (run `orvellectl spec pull` first)");
  return std::move(*found);
}

Result<SpecTree> read_tree(const std::filesystem::path& dir) {
  SpecTree tree;
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return tree;
    return fail(reading(dir, os_error(errno)));
  }
  const DirFd root(fd);
  TRY(walk(root.get(), dir, "", tree));
  return tree;
}

Result<SpecTree> read_base_tree(const WorkCopy& wc) {
  return read_tree(wc.root / own_dir / snapshot);
}

Result<SpecTree> read_working_tree(const WorkCopy& wc) { return read_tree(wc.root); }

Result<void> write_file(const std::filesystem::path& root, std::string_view rel,
                        std::string_view bytes) {
  const auto [parent, name] = split_parent(rel);
  const auto shown = root / rel;
  auto dir = open_dir(root, parent, true);
  if (!dir) return fail(std::move(dir.error()).context(fmt::format("writing {}", shown.string())));
  if (auto ok = replace_file_at(dir->get(), name, bytes); !ok)
    return fail(std::move(ok.error()).context(fmt::format("writing {}", shown.string())));
  return {};
}

Result<void> remove_file(const std::filesystem::path& root, std::string_view rel) {
  const auto [parent, name] = split_parent(rel);
  {
    TRY_ASSIGN(const DirFd dir, open_existing_dir(root, parent));
    if (dir.get() < 0) return {};
    const std::string file(name);
    if (::unlinkat(dir.get(), file.c_str(), 0) != 0 && errno != ENOENT)
      return fail(os_error(errno));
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

namespace {

// Writes the tree and its pending record into the new directory ".orvelle/base.new".
Result<void> write_new_snapshot(const WorkCopy& wc, const SpecTree& tree, int own) {
  if (::mkdirat(own, snapshot_new, 0777) != 0) return fail(os_error(errno));
  TRY_ASSIGN(const DirFd fresh, open_dir_at(own, snapshot_new, false));
  TRY(write_tree_at(fresh.get(), wc.root / own_dir / snapshot, tree));
  TRY(replace_file_at(fresh.get(), pending_record, base_info_text(wc.base),
                      {.keep_mode = false, .sync = false}));
  // One flush of the whole file system instead of one per file.
  if (::syncfs(own) != 0) return fail(os_error(errno));
  return {};
}

// Writes the tree as ".orvelle/base.new", flushes it and swaps it in as ".orvelle/base". Returns
// the name under which the old tree now lies (nothing when there was none), for the caller to
// remove once it no longer needs it; a leftover is swept by the next run's recovery.
Result<const char*> swap_in_snapshot(const WorkCopy& wc, const SpecTree& tree, const DirFd& own) {
  const int dir = own.get();
  TRY(remove_entry(dir, snapshot_new));
  if (auto written = write_new_snapshot(wc, tree, dir); !written) {
    // Likely a full disk: the partial copy goes now rather than at the next run.
    (void)remove_entry(dir, snapshot_new);
    return fail(std::move(written.error()));
  }
  if (::renameat2(dir, snapshot_new, dir, snapshot, RENAME_EXCHANGE) == 0) return snapshot_new;
  if (errno == ENOENT) {
    if (::renameat(dir, snapshot_new, dir, snapshot) != 0) return fail(os_error(errno));
    return nullptr;
  }
  if (errno != EINVAL && errno != ENOSYS) return fail(os_error(errno));
  // No atomic exchange on this file system: the old tree steps aside first.
  TRY(remove_entry(dir, snapshot_old));
  if (::renameat(dir, snapshot, dir, snapshot_old) != 0) return fail(os_error(errno));
  if (::renameat(dir, snapshot_new, dir, snapshot) != 0) return fail(os_error(errno));
  return snapshot_old;
}

}  // namespace

Result<void> replace_base(const WorkCopy& wc, const SpecTree& tree) {
  TRY(recover_snapshot(wc.root));
  TRY_ASSIGN(const DirFd own, open_dir(wc.root, own_dir, true));
  TRY_ASSIGN(const char* old, swap_in_snapshot(wc, tree, own));
  // Only a rename follows the swap, before the long removal of the old tree: a snapshot of the
  // new revision under a record of the old one would make the next rebase take every file,
  // conflict markers included, as the user's own text. Should the rename fail, the snapshot
  // keeps the record for the next run's recovery.
  TRY(settle_pending_record(own.get()));
  if (old) TRY(remove_entry(own.get(), old));
  return {};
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
  TRY_ASSIGN(const DirFd own, open_dir(wc.root, own_dir, true));
  // A new file each time, so it follows the umask as the snapshot's files do; it holds no secret.
  TRY(replace_file_at(own.get(), record, base_info_text(wc.base),
                      {.keep_mode = false, .sync = true}));
  (void)::fsync(own.get());  // the rename itself made durable; a failure changes nothing here
  return {};
}

Result<WorkCopy> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                   const SpecTree& tree, std::optional<ChangeSetRef> change_set) {
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  if (ec) return fail(os_error(ec.value()));
  TRY(recover_snapshot(target));
  TRY_ASSIGN(const SpecTree old, read_tree(target / own_dir / snapshot));
  for (const auto& [rel, bytes] : old)
    if (!tree.contains(rel)) TRY(remove_file(target, rel));
  for (const auto& [rel, bytes] : tree) TRY(write_file(target, rel, bytes));
  WorkCopy wc{target, BaseInfo{revision, std::move(change_set)}};
  TRY(replace_base(wc, tree));
  return wc;
}

}  // namespace ov::workcopy
