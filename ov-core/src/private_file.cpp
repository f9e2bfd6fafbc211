#include "ov/core/private_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <stdio.h>
#include <sys/ioctl.h>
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

#include "ov/core/entry_owner.hpp"
#include "ov/core/inherited_descriptors.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/sudo_user.hpp"
#include "ov/core/temporary_files.hpp"

namespace ov::lib {
namespace {

// Closes the descriptor on every path out of the write.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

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

// The inode flags that keep a file from being replaced, or a folder from taking a file by a
// rename, as `chattr` shows them; none where the file system keeps no such flags or the file
// cannot be opened to ask.
int inode_flags(int fd) {
  int flags = 0;
  if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
  return flags & (FS_IMMUTABLE_FL | FS_APPEND_FL);
}

// The refusal of a folder (or the file at the name) marked `flags`, saying how to clear the mark.
std::unexpected<Error> refused_by_mark(bool folder, int flags) {
  const bool immutable = (flags & FS_IMMUTABLE_FL) != 0;
  const std::string_view kind = immutable ? "immutable" : "append-only";
  const char mark = immutable ? 'i' : 'a';
  if (folder) {
    return fail(Error::facility(
        fmt::format("its folder is {} (chattr +{}), so no file in it can be replaced until the "
                    "mark is cleared (chattr -{})",
                    kind, mark, mark)));
  }
  return fail(
      Error::facility(fmt::format("the file is {} (chattr +{}), so it cannot be replaced until the "
                                  "mark is cleared (chattr -{})",
                                  kind, mark, mark)));
}

// Fails, saying which mark and how to clear it, when the folder or the regular file at `name` in
// it (`replacing`) is immutable or append-only: the kernel would refuse the temporary there (an
// immutable folder), or leave it behind where it could be made but never renamed nor removed (an
// append-only one), or refuse the rename over the file. Judged before the temporary is made, so
// that such a place fails with nothing made in it.
Result<void> check_inode_flags(int dir_fd, const std::string& name, bool replacing) {
  Fd dir(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (const int flags = inode_flags(dir.get()); flags != 0) return refused_by_mark(true, flags);
  if (!replacing) return {};
  Fd file(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (const int flags = inode_flags(file.get()); flags != 0) return refused_by_mark(false, flags);
  return {};
}

// Whether two stats are of one file.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How `make_missing_folders` makes a folder.
enum class FolderMode : unsigned char {
  owner_only,  // 0700, whatever the umask
  as_mkdir_p,  // 0777 less the umask
};

// Makes the folder `dir` and its missing parents, parents first, as `how` says; one made in a
// folder of the user that sudo runs the process for becomes theirs (sudo_user.hpp). Folders
// already there are left as they are.
Result<void> make_missing_folders(const std::filesystem::path& dir, FolderMode how) {
  std::error_code ec;
  if (dir.empty() || std::filesystem::is_directory(dir, ec)) return {};
  TRY(make_missing_folders(dir.parent_path(), how));
  const mode_t mode = how == FolderMode::owner_only ? 0700 : 0777;
  if (::mkdir(dir.c_str(), mode) != 0) {
    if (errno != EEXIST) return fail(os_error(errno));
    // Made by someone else meanwhile, or something else is in the folder's place.
    if (std::filesystem::is_directory(dir, ec)) return {};
    return fail(os_error(ENOTDIR));
  }
  // The folder just made, never what a link put in its place meanwhile leads to.
  Fd made(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.get() < 0) return fail(os_error(errno));
  if (how == FolderMode::owner_only && ::fchmod(made.get(), mode) != 0) {
    return fail(os_error(errno));
  }
  Fd parent(::openat(made.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat folder {};
  if (parent.get() >= 0 && ::fstat(parent.get(), &folder) == 0) {
    give_to_sudo_user(made.get(), folder);
  }
  return {};
}

// Creates the missing folders of a typed path as `folders` says.
Result<void> make_folders(const std::filesystem::path& dir, MissingFolders folders) {
  switch (folders) {
    case MissingFolders::refused: return {};
    case MissingFolders::made_private: return create_private_directories(dir);
    case MissingFolders::made: {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::create_directories(dir, ec);
      if (ec) return fail(os_error(ec.value()));
      return {};
    }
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
  Fd root(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  for (int up = 0; up < 4 && root.get() >= 0; ++up) {
    root = Fd(::openat(root.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (root.get() < 0 || ::fstat(root.get(), &st) != 0) return false;
    if (st.st_ino != process_table_root || !process_table(root.get())) continue;
    for (const char* own : {"self/fd", "thread-self/fd"}) {
      Fd table(::openat(root.get(), own, O_PATH | O_DIRECTORY | O_CLOEXEC));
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
  Fd dir{-1};        // the folder of the file at the end, open for reading
  std::string name;  // the file's name in it (there may be nothing there yet)
  // What is at the end, found before any link of it is followed; nothing when the name is free.
  std::optional<struct stat> end;
  // A duplicate of the descriptor the process was started with that the path names, through a
  // link of the process's own table of descriptors; the way ends there, without `dir`.
  Fd through{-1};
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
  Fd at(::open(path.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
        at = Fd(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
        Fd reached(::openat(at.get(), name.c_str(), O_PATH | O_CLOEXEC));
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
            way.through = Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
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
        at = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
    at = Fd(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
  way.dir = Fd(::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (way.dir.get() < 0) return fail(os_error(errno));
  return way;
}

struct PendingFile::State {
  Fd owned_dir{-1};  // the directory `begin` opened: closed after the temporary is done with
  int dir_fd = -1;
  std::string name;
  Placing placing;
  std::optional<TemporaryFile> temporary;
  Fd stream{-1};  // a pipe or a device that a typed path leads to, open for writing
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
  if (placing.sudo_user_owns && folder_known) give_to_sudo_user(temporary.fd(), folder);
  if (exact && ::fchmod(temporary.fd(), static_cast<mode_t>(mode)) != 0) {
    return fail(os_error(errno));
  }
  TRY(check_space(temporary.fd()));
  state->temporary.emplace(std::move(temporary));
  return PendingFile(std::move(state));
}

Result<PendingFile> PendingFile::begin(const std::filesystem::path& path,
                                       const Placing& placing) {
  const std::filesystem::path parent = path.parent_path();
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
  TRY(make_folders(path.parent_path(), placing.folders));
  const auto into = [&](Fd stream) {
    auto state = std::make_unique<State>();
    state->placing = placing;
    state->stream = std::move(stream);
    return PendingFile(std::move(state));
  };
  // The kernel's look at the path, every link followed: a folder there, or a way the kernel
  // refuses (a folder that cannot be searched, a loop of links), fails here.
  Fd probe(::open(path.c_str(), O_PATH | O_CLOEXEC));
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
    Fd stream(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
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
    return {};
  }
  if (!state.temporary) return fail(os_error(EBADF));
  const int fd = state.temporary->fd();
  // A failure from here on removes the temporary, as it is written no further.
  const auto written = [&]() -> Result<void> {
    TRY(write_all(fd, content));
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
  // Makes the new name durable; a failure here changes nothing the caller can act on.
  if (placed && state.placing.sync) (void)::fsync(state.dir_fd);
  return placed;
}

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

Result<void> create_directories(const std::filesystem::path& dir) {
  return make_missing_folders(dir, FolderMode::as_mkdir_p);
}

Result<void> create_private_directories(const std::filesystem::path& dir) {
  return make_missing_folders(dir, FolderMode::owner_only);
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
                                                .folders = MissingFolders::made_private});
}

Result<void> write_typed_private_file(const std::filesystem::path& path, std::string_view content,
                                      unsigned mode) {
  TRY_ASSIGN(auto pending, begin_typed_private_file(path, mode));
  TRY(pending.place(content));
  return {};
}

Result<void> create_private_dir(const std::filesystem::path& path) {
  TRY(make_missing_folders(path.parent_path(), FolderMode::as_mkdir_p));
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return fail(os_error(errno));
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return fail(os_error(errno));
  if (S_ISLNK(st.st_mode)) {
    return fail(Error::facility("is a symbolic link, not a directory"));
  }
  if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
  if (st.st_uid != ::geteuid()) {
    return fail(Error::facility("owned by uid " + std::to_string(st.st_uid) + ", not by you")
                    .with_payload(std::make_shared<OtherUsersFolder>(st.st_uid)));
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return fail(os_error(errno));
  }
  return {};
}

}  // namespace ov::lib
