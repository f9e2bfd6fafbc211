#include "ov/core/private_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "inode_marks.hpp"
#include "ov/core/entry_owner.hpp"
#include "ov/core/inherited_descriptors.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/sudo_user.hpp"
#include "ov/core/temporary_files.hpp"
#include "ov/core/unique_fd.hpp"

namespace ov::lib {
namespace {

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor the process was started with may have been left non-blocking by whoever
      // shares it: the write waits for room, as a blocking one does.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd room{fd, POLLOUT, 0};
        if (::poll(&room, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return fail(os_error(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Whether nobody but the process's user, root or the owner `owner` of the file met there may add
// files to the folder (private_file.hpp says why that decides a replaced file's owner). The user
// that sudo runs root for counts as the process's user (sudo_user.hpp).
bool closed_folder(const struct stat& folder, uid_t owner) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         (is_own_or_root(folder.st_uid) || folder.st_uid == owner);
}

// Whether nobody but the process's user, root or the owner `owner` of the file met at the end could
// have changed what the name looked up in `folder`, an entry owned by `entry`, leads to: the folder
// is closed, or it is sticky and of one of them, and the entry is the process user's or root's
// (which no one else may then rename or remove).
bool closed_lookup(const struct stat& folder, uid_t entry, uid_t owner) {
  if (closed_folder(folder, owner)) return true;
  return (folder.st_mode & S_ISVTX) != 0 &&
         (is_own_or_root(folder.st_uid) || folder.st_uid == owner) && is_own_or_root(entry);
}

// Fails with "No space left on device" when the file system of the open file has no block left
// for this process; one that tells no sizes passes.
Result<void> check_space(int fd) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0) return {};
  const auto available = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  if (available == 0) return fail(os_error(ENOSPC));
  return {};
}

// Takes room for the file begun as the open temporary `fd`: the temporary grown to as much as the
// file it replaces holds (`replaced` bytes), and at least to a block of its file system, so that
// the old file and the new one fit beside each other. A file system that takes no reservation
// (EOPNOTSUPP, EINVAL) is judged as `check_space` judges it. Whether room was taken.
Result<bool> reserve_room(int fd, off_t replaced) {
  struct statvfs fs {};
  const off_t block =
      ::fstatvfs(fd, &fs) == 0 && fs.f_frsize > 0 ? static_cast<off_t>(fs.f_frsize) : off_t{4096};
  const off_t length = std::max(replaced, block);
  int err = 0;
  do {
    err = ::fallocate(fd, 0, 0, length) == 0 ? 0 : errno;
  } while (err == EINTR);
  if (err == 0) return true;
  if (err == EOPNOTSUPP || err == EINVAL) {
    TRY(check_space(fd));
    return false;
  }
  if (err != ENOSPC && err != EDQUOT) return fail(os_error(err));
  return fail(Error::facility(
      os_error(err).full_text(),
      {replaced > 0
           ? fmt::format("{} bytes must be free to write it beside the file it replaces", length)
           : fmt::format("{} bytes (a block) must be free to write it", length)}));
}

// The refusal of a folder (or the file at the name) marked `mark`, saying how to clear it.
std::unexpected<Error> refused_by_mark(bool folder, InodeMark mark) {
  const std::string_view kind = mark_word(mark);
  const char letter = mark_letter(mark);
  if (folder) {
    return fail(Error::facility(
        fmt::format("its folder is {} (chattr +{}), so no file in it can be replaced until the "
                    "mark is cleared (chattr -{})",
                    kind, letter, letter)));
  }
  return fail(
      Error::facility(fmt::format("the file is {} (chattr +{}), so it cannot be replaced until the "
                                  "mark is cleared (chattr -{})",
                                  kind, letter, letter)));
}

// Fails, saying which mark and how to clear it, when the folder or the regular file at `name` in
// it (`replacing`) is immutable or append-only: the kernel would refuse the temporary there (an
// immutable folder), or leave it behind where it could be made but never renamed nor removed (an
// append-only one), or refuse the rename over the file. Judged before the temporary is made, so
// that such a place fails with nothing made in it.
Result<void> check_inode_flags(int dir_fd, const std::string& name, bool replacing) {
  UniqueFd dir(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (const InodeMark mark = inode_mark(dir.get()); mark != InodeMark::none) {
    return refused_by_mark(true, mark);
  }
  if (!replacing) return {};
  UniqueFd file(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (const InodeMark mark = inode_mark(file.get()); mark != InodeMark::none) {
    return refused_by_mark(false, mark);
  }
  return {};
}

// Whether two stats are of one file.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes the missing folders of a typed path as `folders` says, each known to `made` for removal.
Result<void> make_typed_folders(const std::filesystem::path& dir, MissingFolders folders,
                                MadeFolders& made) {
  switch (folders) {
    case MissingFolders::refused: return {};
    case MissingFolders::made_private:
      return make_folders(dir, FolderMaking{.mode = 0700, .umask_applies = false, .made = &made});
    case MissingFolders::made: return make_folders(dir, FolderMaking{.made = &made});
  }
  return {};
}

// The names of a path's text, in order; a text ending in "/" ends in "." (what is there must be
// a folder).
std::deque<std::string> names_of(std::string_view text) {
  std::deque<std::string> names;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('/', at), text.size());
    if (end > at) names.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (!text.empty() && text.back() == '/') names.emplace_back(".");
  return names;
}

// Whether the open folder is of the process table (/proc), whose links to open files and folders
// (/proc/PID/fd/N, /proc/PID/cwd) lead where the kernel says, not always where their text does.
bool process_table(int dir_fd) {
  struct statfs fs {};
  return ::fstatfs(dir_fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The inode number of the root of the process table.
constexpr ino_t process_table_root = 1;

// Whether the open folder of the process table is the process's own table of descriptors: the
// folder that "self/fd" or "thread-self/fd" leads to from the root of that process table, as the
// kernel resolves them for this process (/dev/fd is a link to /proc/self/fd).
bool own_descriptor_table(int folder) {
  struct stat here {};
  if (::fstat(folder, &here) != 0) return false;
  // Up to the root: /proc/PID/fd lies two folders below it, /proc/PID/task/TID/fd four.
  UniqueFd root(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  for (int up = 0; up < 4 && root.get() >= 0; ++up) {
    root = UniqueFd(::openat(root.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (root.get() < 0 || ::fstat(root.get(), &st) != 0) return false;
    if (st.st_ino != process_table_root || !process_table(root.get())) continue;
    for (const char* own : {"self/fd", "thread-self/fd"}) {
      UniqueFd table(::openat(root.get(), own, O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat mine {};
      if (table.get() >= 0 && ::fstat(table.get(), &mine) == 0 && same_file(mine, here)) {
        return true;
      }
    }
    return false;
  }
  return false;
}

// The descriptor a name in a table of descriptors stands for; -1 for any other name.
int descriptor_number(const std::string& name) {
  int fd = -1;
  const char* end = name.data() + name.size();
  const auto [at, ec] = std::from_chars(name.data(), end, fd);
  return ec == std::errc() && at == end && fd >= 0 ? fd : -1;
}

Result<std::string> link_text_at(int dir_fd, const std::string& name) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(dir_fd, name.c_str(), text.data(), text.size());
  if (n < 0) return fail(os_error(errno));
  if (static_cast<std::size_t>(n) >= text.size()) return fail(os_error(ENAMETOOLONG));
  text.resize(static_cast<std::size_t>(n));
  if (text.empty()) return fail(os_error(ENOENT));
  return text;
}

}  // namespace

// The way a typed path took, followed name by name as the kernel follows it: the folder and the
// name in it where the links end, and what tells who could have laid the way; or the inherited
// descriptor the path names, or the pipe or device it ends at.
struct PendingFile::Way {
  UniqueFd dir;      // the folder of the file at the end, open for reading
  std::string name;  // the file's name in it (there may be nothing there yet)
  // What is at the end, found before any link of it is followed; nothing when the name is free.
  std::optional<struct stat> end;
  // A duplicate of the descriptor the process was started with that the path names, through a
  // link of the process's own table of descriptors; the way ends there, without `dir`.
  UniqueFd through;
  // The typed name itself is a link: earlier versions' leftovers, which those writers made at the
  // typed name, are not looked for where it leads.
  bool through_link = false;
  // Every name looked up on the way that was there: the folder it was looked up in, and the owner
  // of what was found.
  struct Lookup {
    struct stat folder;
    uid_t entry;
  };
  std::vector<Lookup> lookups;
  bool foreign_link = false;  // a link followed belongs to neither the process's user nor root

  // Whether a file found at the end, owned by `owner`, may keep its owner and group: every link
  // on the way is the process user's or root's, and no one else could have changed what any name
  // looked up on the way leads to (a folder, a link, the file).
  bool closed(uid_t owner) const {
    if (foreign_link) return false;
    return std::all_of(lookups.begin(), lookups.end(),
                       [&](const Lookup& l) { return closed_lookup(l.folder, l.entry, owner); });
  }

  // Whether the pipe, socket or device at the end may be written into, which fails, naming what
  // to do, where someone else may be the one reading: it is another user's, or another user
  // could have laid it or the way to it there (as the owner of a replaced file is judged).
  Result<void> may_write_into() const {
    const uid_t owner = end->st_uid;
    const std::string_view kind = S_ISFIFO(end->st_mode)   ? "pipe"
                                  : S_ISSOCK(end->st_mode) ? "socket"
                                                           : "device";
    if (!is_own_or_root(owner)) {
      return fail(Error::facility(
          fmt::format("it leads to a {0} of uid {1}, who would get what is written; name a file, "
                      "or a {0} of your own",
                      kind, owner)));
    }
    if (!closed(owner)) {
      return fail(Error::facility(
          fmt::format("it leads to a {0} on a way another user could have laid (a folder others "
                      "may change, or their link), who would get what is written; name a file, "
                      "or a {0} in folders only you or root may change",
                      kind)));
    }
    return {};
  }
};

Result<PendingFile::Way> PendingFile::follow(const std::filesystem::path& path) {
  Way way;
  std::deque<std::string> rest = names_of(path.native());
  // The names of the typed text not looked at yet: the last ones of `rest`, since a link's names
  // are put before them.
  std::size_t typed = rest.size();
  UniqueFd at(::open(path.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return fail(os_error(errno));
  // What a link of the process table at the end leads to: the name its text gives must be it.
  std::optional<struct stat> named;
  // As many links as the kernel follows in one path (MAXSYMLINKS).
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    const bool typed_name = rest.size() < typed;
    if (typed_name) typed = rest.size();
    if (name == "." || name == "..") {
      if (last) return fail(os_error(EISDIR));
      if (name == "..") {
        at = UniqueFd(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (at.get() < 0) return fail(os_error(errno));
      }
      continue;
    }
    struct stat st {};
    if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return fail(os_error(errno));
      way.name = std::move(name);
      break;
    }
    struct stat folder {};
    if (::fstat(at.get(), &folder) != 0) return fail(os_error(errno));
    way.lookups.push_back({folder, st.st_uid});
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return fail(os_error(ELOOP));
      if (!is_own_or_root(st.st_uid)) way.foreign_link = true;
      if (last && typed_name) way.through_link = true;
      if (process_table(at.get())) {
        UniqueFd reached(::openat(at.get(), name.c_str(), O_PATH | O_CLOEXEC));
        struct stat there {};
        if (reached.get() < 0 || ::fstat(reached.get(), &there) != 0) {
          return fail(os_error(errno));
        }
        if (S_ISDIR(there.st_mode)) {
          if (last) return fail(os_error(EISDIR));
          at = std::move(reached);
          continue;
        }
        if (!last) return fail(os_error(ENOTDIR));
        // A descriptor the process was started with, named through the process's own table
        // (/dev/stdout, /dev/fd/3): the way ends at it, whatever it is open on.
        if (const int fd = descriptor_number(name);
            fd >= 0 && own_descriptor_table(at.get()) && inherited_for_writing(fd)) {
          struct stat now {};
          if (::fstat(fd, &now) == 0 && same_file(now, there)) {
            way.through = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
            if (way.through.get() < 0) return fail(os_error(errno));
            return way;
          }
        }
        // A pipe, a socket or a device, which no name may reach: the way ends at it.
        if (!S_ISREG(there.st_mode)) {
          way.end = there;
          return way;
        }
        named = there;
      }
      TRY_ASSIGN(const std::string target, link_text_at(at.get(), name));
      std::deque<std::string> inside = names_of(target);
      rest.insert(rest.begin(), inside.begin(), inside.end());
      if (target.front() == '/') {
        at = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (at.get() < 0) return fail(os_error(errno));
      }
      continue;
    }
    if (last) {
      way.name = std::move(name);
      way.end = st;
      break;
    }
    if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
    at = UniqueFd(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (at.get() < 0) return fail(os_error(errno));
  }
  if (named) {
    // A file open under /proc/PID/fd after its removal: its link's text names no file.
    struct stat found {};
    if (::fstatat(at.get(), way.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(found, *named)) {
      return fail(Error::facility("it leads to a file that no path names any more"));
    }
  }
  way.dir = UniqueFd(::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (way.dir.get() < 0) return fail(os_error(errno));
  return way;
}

struct PendingFile::State {
  UniqueFd owned_dir;  // the directory `begin` opened: closed after the temporary is done with
  int dir_fd = -1;
  std::string name;
  Placing placing;
  // The missing folders of a typed path made for the file, removed after the temporary (declared
  // after it) should the file go unplaced; kept once it is placed.
  std::optional<MadeFolders> folders;
  std::optional<TemporaryFile> temporary;
  UniqueFd stream;  // a pipe or a device that a typed path leads to, open for writing
  std::optional<Error> group_refused;  // why `Placing::group` could not be given
  bool reserved = false;               // the temporary was grown to the room taken for it
  bool filled = false;    // `fill` has run
  bool streamed = false;  // the bytes went into `stream`, and `put` has nothing left to do
};

PendingFile::PendingFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() = default;

Result<PendingFile> PendingFile::begin_at(int dir_fd, std::string_view name,
                                          const Placing& placing) {
  return begin_in(dir_fd, name, placing, Way{});
}

Result<PendingFile> PendingFile::begin_in(int dir_fd, std::string_view name, const Placing& placing,
                                          const Way& way) {
  auto state = std::make_unique<State>();
  state->dir_fd = dir_fd;
  state->name = std::string(name);
  state->placing = placing;
  // What is at the name now decides the owner and a kept mode.
  struct stat old {};
  const bool replacing =
      placing.when_taken == WhenTaken::replace &&
      ::fstatat(dir_fd, state->name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode);
  TRY(check_inode_flags(dir_fd, state->name, replacing));
  remove_earlier_leftovers(dir_fd, state->name, placing.earlier);
  const bool kept_mode = placing.keep_mode && replacing;
  const unsigned mode = kept_mode ? old.st_mode & 07777 : placing.mode & 07777;
  const bool exact = kept_mode || !placing.umask_applies;
  // An exact mode is given once the owner is settled; until then no more than the owner's bits.
  TRY_ASSIGN(auto temporary, TemporaryFile::create(dir_fd, exact ? (0600 & mode) : mode));
  struct stat folder {};
  const bool folder_known = ::fstat(dir_fd, &folder) == 0;
  // Only where no one else could have put the old file there, nor a link on the way to it.
  bool kept_owner = false;
  if (replacing && placing.keep_owner && folder_known && closed_folder(folder, old.st_uid) &&
      way.closed(old.st_uid)) {
    // Its owner and group, else its group alone.
    give_entry(temporary.fd(), owner_of(old));
    kept_owner = true;
  }
  if (placing.owner && !kept_owner) give_entry(temporary.fd(), *placing.owner);
  // A new file of the user's that root writes for them; one replaced keeps what it kept.
  if (placing.sudo_user_owns && folder_known && !kept_owner) {
    give_to_sudo_user(temporary.fd(), folder);
  }
  if (placing.group && ::fchown(temporary.fd(), static_cast<uid_t>(-1), *placing.group) != 0) {
    state->group_refused = os_error(errno);
  }
  if (exact && ::fchmod(temporary.fd(), static_cast<mode_t>(mode)) != 0) {
    return fail(os_error(errno));
  }
  if (placing.reserve) {
    TRY_ASSIGN(state->reserved, reserve_room(temporary.fd(), replacing ? old.st_size : 0));
  } else {
    TRY(check_space(temporary.fd()));
  }
  state->temporary.emplace(std::move(temporary));
  return PendingFile(std::move(state));
}

Result<PendingFile> PendingFile::begin(const std::filesystem::path& path,
                                       const Placing& placing) {
  const std::filesystem::path parent = path.parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail(os_error(errno));
  TRY_ASSIGN(auto pending, begin_at(dir.get(), path.filename().native(), placing));
  pending.state_->owned_dir = std::move(dir);
  return pending;
}

Result<PendingFile> PendingFile::begin_typed(const std::filesystem::path& path,
                                             const Placing& placing) {
  // A name that only a folder can have is refused before anything is made for it.
  const std::filesystem::path last = path.filename();
  if (last.empty() || last == "." || last == "..") return fail(os_error(EISDIR));
  MadeFolders made;
  TRY(make_typed_folders(path.parent_path(), placing.folders, made));
  const auto into = [&](UniqueFd stream) {
    auto state = std::make_unique<State>();
    state->placing = placing;
    state->folders.emplace(std::move(made));
    state->stream = std::move(stream);
    return PendingFile(std::move(state));
  };
  // The kernel's look at the path, every link followed: a folder there, or a way the kernel
  // refuses (a folder that cannot be searched, a loop of links), fails here.
  UniqueFd probe(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat there {};
  if (probe.get() < 0) {
    if (errno != ENOENT) return fail(os_error(errno));
  } else if (::fstat(probe.get(), &there) != 0) {
    return fail(os_error(errno));
  }
  if (probe.get() >= 0 && S_ISDIR(there.st_mode)) return fail(os_error(EISDIR));
  TRY_ASSIGN(Way way, follow(path));
  // A descriptor the process was started with that the path names (its standard output, a
  // shell's `3>> file` as /dev/fd/3): the bytes go through it, appended where it appends and at
  // its place where it was truncated, so that what was there before and what the command prints
  // there after stay, in order.
  if (way.through.get() >= 0) return into(std::move(way.through));
  if (way.end && S_ISDIR(way.end->st_mode)) return fail(os_error(EISDIR));
  if (way.end && !S_ISREG(way.end->st_mode)) {
    // Judged before it is opened, as opening a pipe waits for its reader.
    TRY(way.may_write_into());
    // Opened as it is: nothing created, nothing truncated.
    UniqueFd stream(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (stream.get() < 0) return fail(os_error(errno));
    struct stat opened {};
    if (::fstat(stream.get(), &opened) != 0) return fail(os_error(errno));
    // Something else was put there meanwhile: written as nothing the user saw.
    if (!same_file(opened, *way.end)) return fail(os_error(EAGAIN));
    return into(std::move(stream));
  }
  // A regular file, or nothing yet: placed where the links end, whatever file another program
  // saved there meanwhile (the last save wins, as between any two).
  Placing at_file = placing;
  // Root run through sudo for a user writes a new file of the user's asking: in a folder of
  // theirs it is theirs, as the folders made for it are.
  at_file.sudo_user_owns = true;
  // Earlier writers wrote at the typed name itself, never where its links lead.
  if (way.through_link) at_file.earlier = EarlierWriter::none;
  TRY_ASSIGN(auto pending, begin_in(way.dir.get(), way.name, at_file, way));
  pending.state_->owned_dir = std::move(way.dir);
  pending.state_->folders.emplace(std::move(made));
  return pending;
}

Result<bool> PendingFile::place(std::string_view content) {
  TRY(fill(content));
  return put();
}

Result<void> PendingFile::fill(std::string_view content) {
  State& state = *state_;
  if (state.filled) return fail(os_error(EBADF));
  state.filled = true;
  if (state.stream.get() >= 0) {
    const int fd = state.stream.release();
    const auto written = write_all(fd, content);
    const int closed = ::close(fd);
    TRY(written);
    if (closed != 0) return fail(os_error(errno));
    state.streamed = true;
    if (state.folders) state.folders->keep();
    return {};
  }
  if (!state.temporary) return fail(os_error(EBADF));
  const int fd = state.temporary->fd();
  // A failure from here on removes the temporary, as it is written no further.
  const auto written = [&]() -> Result<void> {
    TRY(write_all(fd, content));
    // The room taken beyond the content is given back: the file holds its bytes alone.
    if (state.reserved && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
      return fail(os_error(errno));
    }
    if (state.placing.sync && ::fsync(fd) != 0) return fail(os_error(errno));
    // The temporary stays open (and locked) until it is renamed; closing a second descriptor of
    // it reports what only a close reports (a network file system's late write errors).
    const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (second < 0 || ::close(second) != 0) return fail(os_error(errno));
    return {};
  }();
  if (!written) state.temporary.reset();
  return written;
}

Result<bool> PendingFile::put() {
  State& state = *state_;
  if (state.streamed) {
    state.streamed = false;
    return true;
  }
  if (!state.filled || !state.temporary) return fail(os_error(EBADF));
  TemporaryFile temporary = std::move(*state.temporary);
  state.temporary.reset();
  TRY_ASSIGN(const bool placed,
             temporary.put_at(state.name, state.placing.when_taken == WhenTaken::replace));
  if (state.folders) state.folders->keep();
  // Makes the new name durable; a failure here changes nothing the caller can act on.
  if (placed && state.placing.sync) (void)::fsync(state.dir_fd);
  return placed;
}

const std::optional<Error>& PendingFile::group_refused() const { return state_->group_refused; }

bool PendingFile::streams() const { return state_->stream.get() >= 0 || state_->streamed; }

Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           const Placing& placing) {
  TRY_ASSIGN(auto pending, PendingFile::begin_at(dir_fd, name, placing));
  return pending.place(content);
}

Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           unsigned mode, WhenTaken when_taken) {
  return place_file_at(dir_fd, name, content, Placing{.mode = mode, .when_taken = when_taken});
}

Result<bool> place_file(const std::filesystem::path& path, std::string_view content,
                        const Placing& placing) {
  TRY_ASSIGN(auto pending, PendingFile::begin(path, placing));
  return pending.place(content);
}

Result<bool> place_file(const std::filesystem::path& path, std::string_view content, unsigned mode,
                        WhenTaken when_taken) {
  return place_file(path, content, Placing{.mode = mode, .when_taken = when_taken});
}

Result<bool> place_typed_file(const std::filesystem::path& path, std::string_view content,
                              const Placing& placing) {
  TRY_ASSIGN(auto pending, PendingFile::begin_typed(path, placing));
  return pending.place(content);
}

Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                unsigned mode) {
  return write_private_file(path, content,
                            Placing{.mode = mode, .earlier = EarlierWriter::private_file});
}

Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                const Placing& placing) {
  TRY(create_private_directories(path.parent_path()));
  TRY(place_file(path, content, placing));
  return {};
}

Result<PendingFile> begin_typed_private_file(const std::filesystem::path& path, unsigned mode) {
  return PendingFile::begin_typed(path, Placing{.mode = mode,
                                                .earlier = EarlierWriter::private_file,
                                                .folders = MissingFolders::made_private,
                                                .reserve = true});
}

Result<void> write_typed_private_file(const std::filesystem::path& path, std::string_view content,
                                      unsigned mode) {
  TRY_ASSIGN(auto pending, begin_typed_private_file(path, mode));
  TRY(pending.place(content));
  return {};
}

}  // namespace ov::lib
