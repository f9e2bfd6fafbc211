#include "ov/core/temporary_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"

namespace ov::lib {
namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler reads: a fixed table, since a handler may not allocate or lock. A
// slot's fields are written only while it is `filling`, and read only once the handler has moved
// it from `ready` to `removing`; a slot left `removing` is never used again, as the process is
// ending.
enum SlotState : int { free_slot, filling, ready, removing };
struct Slot {
  std::atomic<int> state{free_slot};
  int dir_fd = -1;
  char name[PATH_MAX] = {};
  // A folder made for a file (`MadeFolders`), removed only while it is empty and still this one.
  bool folder = false;
  dev_t dev = 0;
  ino_t ino = 0;
};
static_assert(std::atomic<int>::is_always_lock_free);
// A few writes at once, each with a temporary and the folders made for it.
Slot slots[32];

// Removes the folder `name` of the open directory when it is still the folder `dev`/`ino` and
// empty; whether it did.
bool remove_made_folder(int dir_fd, const char* name, dev_t dev, ino_t ino) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         st.st_dev == dev && st.st_ino == ino && ::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
}

// The threads that hold the ending signals (`EndingSignalsHeld`), one entry per thread from its
// first hold to the end of its last, read by the handler: a fixed table, as for the slots.
struct Holder {
  std::atomic<pid_t> tid{0};      // the holding thread; 0 when the entry is free, -1 while filled
  std::atomic<unsigned> held{0};  // the ending signals it holds, one bit each (`bit_of`)
};
static_assert(std::atomic<pid_t>::is_always_lock_free);
Holder holders[8];

unsigned bit_of(int sig) {
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    if (ending_signals[i] == sig) return 1u << i;
  }
  return 0;
}

// Passes the signal, handed by the kernel to this thread, to a thread that holds it, where it
// waits blocked until that thread's hold ends; whether it did. A thread whose hold ended meanwhile
// gets it unblocked and ends the process itself.
bool pass_to_holder(int sig) {
  const pid_t self = ::gettid();
  for (Holder& holder : holders) {
    const pid_t tid = holder.tid.load(std::memory_order_acquire);
    if (tid <= 0 || tid == self ||
        (holder.held.load(std::memory_order_relaxed) & bit_of(sig)) == 0) {
      continue;
    }
    if (::tgkill(::getpid(), tid, sig) == 0) return true;
  }
  return false;
}

// Removes every temporary still known, then the folders made for them: what the handler below
// removes before the process ends.
void remove_known() {
  bool folders[std::size(slots)] = {};
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    Slot& slot = slots[i];
    int expected = ready;
    if (!slot.state.compare_exchange_strong(expected, removing, std::memory_order_acquire)) {
      continue;
    }
    if (slot.folder) {
      folders[i] = true;
    } else {
      (void)::unlinkat(slot.dir_fd, slot.name, 0);
    }
  }
  // Innermost first, whatever their order in the table: each round removes the folders that the
  // one before emptied.
  for (bool removed = true; removed;) {
    removed = false;
    for (std::size_t i = 0; i < std::size(slots); ++i) {
      if (folders[i] && remove_made_folder(slots[i].dir_fd, slots[i].name, slots[i].dev,
                                           slots[i].ino)) {
        folders[i] = false;
        removed = true;
      }
    }
  }
}

// Removes every temporary still known, then the folders made for them, then ends the process by
// the signal, wherever it runs (`end_process_by_signal`). While another thread holds the signal,
// it is passed to that thread instead, and nothing is removed yet.
extern "C" void remove_temporaries_and_end(int sig) {
  const int saved = errno;
  if (pass_to_holder(sig)) {
    errno = saved;
    return;
  }
  end_process_by_signal(sig);
}

// Installs the handler for each ending signal that is at its default action; one that is ignored
// or handled by the program is left as it is.
void install_handler() {
  for (const int sig : ending_signals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second ending signal waits until the first has ended the process.
    for (const int other : ending_signals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    (void)::sigaction(sig, &action, nullptr);
  }
}

// The directories whose leftovers this process has removed, each held open so that its inode
// cannot be another directory's while it is remembered; the oldest is forgotten first. One look
// per directory keeps a command that writes thousands of files into one folder from listing it
// for each.
class LookedAt {
 public:
  // Whether the open directory is seen for the first time (it is remembered from now on).
  bool first(int dir_fd) {
    struct stat st {};
    if (::fstat(dir_fd, &st) != 0) return true;
    const std::lock_guard lock(mutex_);
    for (const Seen& seen : seen_) {
      if (seen.dev == st.st_dev && seen.ino == st.st_ino) return false;
    }
    const int held = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0) return true;
    if (seen_.size() == capacity) {
      ::close(seen_.front().fd);
      seen_.erase(seen_.begin());
    }
    seen_.push_back({st.st_dev, st.st_ino, held});
    return true;
  }

 private:
  struct Seen {
    dev_t dev;
    ino_t ino;
    int fd;
  };
  static constexpr std::size_t capacity = 16;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

bool first_look_at(int dir_fd) {
  static LookedAt looked_at;
  return looked_at.first(dir_fd);
}

bool is_hex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `text` is "{pid}{separator}{16 hex digits}", the end of an earlier writer's temporary.
bool is_pid_and_hex(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  return at != std::string_view::npos && is_digits(text.substr(0, at)) &&
         text.size() - at - 1 == 16 && is_hex(text.substr(at + 1));
}

// Whether `name` is ".orvelle-{pid}-{16 hex}.tmp", through which the earlier versions' placing
// writer wrote.
bool is_earlier_placed_name(std::string_view name) {
  constexpr std::string_view prefix = ".orvelle-", suffix = ".tmp";
  return name.starts_with(prefix) && name.ends_with(suffix) &&
         name.size() > prefix.size() + suffix.size() &&
         is_pid_and_hex(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()),
                        '-');
}

// Whether `entry` is a temporary that `writer` gave the file `name`: "{name}.tmp.{pid}.{16 hex}"
// (files of secrets), or "{stem}.tmp{pid}-{n}" (plug-in caches, the extension of `name` replaced).
bool is_earlier_temporary_of(std::string_view entry, std::string_view name, EarlierWriter writer) {
  switch (writer) {
    case EarlierWriter::none: return false;
    case EarlierWriter::private_file: {
      const std::string prefix = std::string(name) + ".tmp.";
      return entry.starts_with(prefix) && is_pid_and_hex(entry.substr(prefix.size()), '.');
    }
    case EarlierWriter::cache: {
      // As that writer made it: the path's extension replaced by "tmp{pid}-{n}".
      const std::string prefix = std::filesystem::path(name).replace_extension("tmp").native();
      if (!entry.starts_with(prefix)) return false;
      const std::string_view rest = entry.substr(prefix.size());
      const std::size_t dash = rest.find('-');
      return dash != std::string_view::npos && is_digits(rest.substr(0, dash)) &&
             is_digits(rest.substr(dash + 1));
    }
  }
  return false;
}

// Whether the file was last written `earlier_leftover_age` ago or longer.
bool long_untouched(const struct stat& st, std::chrono::system_clock::time_point now) {
  return std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) + earlier_leftover_age <= now;
}

// Removes the entry `name` of the directory when it is a regular file last written
// `earlier_leftover_age` ago or longer: a temporary of an earlier version's writer, which held no
// lock.
void remove_if_long_untouched(int dir_fd, const char* name,
                              std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      long_untouched(st, now)) {
    (void)::unlinkat(dir_fd, name, 0);
  }
}

// Calls `visit` with a listing of its own of the open directory (so that the caller's descriptor
// keeps its position) and the name of each of its entries.
template <typename Visit>
void for_each_entry(int dir_fd, Visit visit) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) visit(fd, entry->d_name);
  ::closedir(listing);
}

// Whether the entry `name` of the directory is the file open at `fd`.
bool same_file_at(int dir_fd, const std::string& name, int fd) {
  struct stat at {}, open {};
  return ::fstatat(dir_fd, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && at.st_dev == open.st_dev && at.st_ino == open.st_ino;
}

// Removes the temporary `name` when no writer holds its lock, holding that lock itself while it
// removes it: a writer that made the file but had not locked it yet then fails to lock it, or
// finds it gone, and draws another name.
void remove_if_unheld(int dir_fd, const char* name, std::chrono::system_clock::time_point now) {
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bool ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A file system that takes no locks: judged as an earlier version's temporary.
    if (!ended && errno != EWOULDBLOCK && errno != EINTR) ended = long_untouched(st, now);
    if (ended && same_file_at(dir_fd, name, fd)) (void)::unlinkat(dir_fd, name, 0);
  }
  ::close(fd);
}

}  // namespace

namespace {

// Makes the entry `name` of the open directory known to the handler: a temporary, or the folder
// `made` is (its device and inode). The slot taken, or -1 when none was free.
int take_slot(int dir_fd, std::string_view name, const struct stat* made) {
  // A name the table cannot hold cannot be created either (ENAMETOOLONG).
  if (name.size() >= PATH_MAX) return -1;
  install_handler();
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    int expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
    slots[i].dir_fd = dir_fd;
    std::memcpy(slots[i].name, name.data(), name.size());
    slots[i].name[name.size()] = '\0';
    slots[i].folder = made != nullptr;
    slots[i].dev = made ? made->st_dev : 0;
    slots[i].ino = made ? made->st_ino : 0;
    slots[i].state.store(ready, std::memory_order_release);
    return i;
  }
  // Every slot taken by writes of other threads: this temporary is left to the next writer of
  // its directory, as one of a killed writer is; this folder stays.
  return -1;
}

// The handler no longer removes what the slot names.
void free_slot_of(int slot) {
  if (slot < 0) return;
  int expected = ready;
  slots[slot].state.compare_exchange_strong(expected, free_slot);
}

}  // namespace

TemporaryFileGuard::TemporaryFileGuard(int dir_fd, std::string_view name)
    : slot_(take_slot(dir_fd, name, nullptr)) {}

TemporaryFileGuard::~TemporaryFileGuard() { free_slot_of(slot_); }

// One folder made: its name in its parent, held open, and what it is.
struct MadeFolders::Folder {
  int parent = -1;
  std::string name;
  struct stat made {};
  int slot = -1;

  Folder(int parent_fd, std::string folder_name, const struct stat& st)
      : parent(parent_fd), name(std::move(folder_name)), made(st),
        slot(take_slot(parent_fd, name, &st)) {}
  Folder(Folder&& other) noexcept
      : parent(std::exchange(other.parent, -1)), name(std::move(other.name)), made(other.made),
        slot(std::exchange(other.slot, -1)) {}
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  Folder& operator=(Folder&&) = delete;
  ~Folder() {
    free_slot_of(slot);
    if (parent >= 0) ::close(parent);
  }
};

void MadeFolders::add(int parent, std::string_view name, const struct stat& made) {
  const int held = ::fcntl(parent, F_DUPFD_CLOEXEC, 0);
  if (held >= 0) folders_.emplace_back(held, std::string(name), made);
}

void MadeFolders::keep() { folders_.clear(); }

MadeFolders::MadeFolders() = default;
MadeFolders::MadeFolders(MadeFolders&&) noexcept = default;

MadeFolders::~MadeFolders() {
  // Innermost first; one that is no longer empty stays, and so does every folder above it.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    (void)remove_made_folder(it->parent, it->name.c_str(), it->made.st_dev, it->made.st_ino);
  }
}

namespace {

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : ending_signals) sigaddset(&set, sig);
  return set;
}

}  // namespace

namespace {

// The holds of one thread: its mask is changed by the first and given back by the last.
struct ThreadHolds {
  int depth = 0;
  sigset_t before{};  // the thread's mask before its first hold
  int entry = -1;     // its entry in `holders`; -1 when it has none
};
thread_local ThreadHolds thread_holds;

// Makes the thread known to the handler as holding the ending signals that `before` leaves
// unblocked; the entry taken, or -1 (none is held, or every entry is taken).
int register_holder(const sigset_t& before) {
  unsigned held = 0;
  for (const int sig : ending_signals) {
    if (sigismember(&before, sig) == 0) held |= bit_of(sig);
  }
  if (held == 0) return -1;
  for (int i = 0; i < static_cast<int>(std::size(holders)); ++i) {
    pid_t expected = 0;
    if (!holders[i].tid.compare_exchange_strong(expected, -1)) continue;
    holders[i].held.store(held, std::memory_order_relaxed);
    holders[i].tid.store(::gettid(), std::memory_order_release);
    return i;
  }
  return -1;
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
  ThreadHolds& holds = thread_holds;
  if (holds.depth == 0) {
    // The handler passes on what lands in another thread: it must be there for a signal at its
    // default action, which would end the process from any thread.
    install_handler();
    const sigset_t ending = ending_signal_set();
    if (::pthread_sigmask(SIG_BLOCK, &ending, &holds.before) != 0) return;
    holds.entry = register_holder(holds.before);
  }
  ++holds.depth;
  held_ = true;
}

EndingSignalsHeld::~EndingSignalsHeld() { release(); }

int EndingSignalsHeld::waiting() const {
  if (!held_) return 0;
  const sigset_t& before = thread_holds.before;
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return 0;
  // The ending signals by number, as the kernel delivers them once the hold ends.
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    // One blocked before the hold stays blocked after it; one the process ignores is dropped;
    // one a handler of the program's own takes (the Ctrl-C listener) ends nothing by itself.
    struct sigaction action {};
    if (sigismember(&pending, sig) == 1 && sigismember(&before, sig) == 0 &&
        ::sigaction(sig, nullptr, &action) == 0 &&
        (action.sa_handler == SIG_DFL || action.sa_handler == remove_temporaries_and_end)) {
      return sig;
    }
  }
  return 0;
}

void EndingSignalsHeld::end_process_by(int sig) {
  // Still known as holding: a handler that takes the signal in another thread meanwhile passes
  // it here and removes nothing.
  end_process_by_signal(sig);
}

void end_process_by_signal(int sig) {
  remove_known();
  // The signal back at its default action, raised again in this thread and let through there.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)::sigaction(sig, &default_action, nullptr);
  (void)::raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  (void)::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  // Reached only where the kernel dropped the signal raised at its default action: as the first
  // process of a pid namespace (a container's entry point with no init).
  ::_exit(128 + sig);
}

void EndingSignalsHeld::release() {
  if (!held_) return;
  held_ = false;
  ThreadHolds& holds = thread_holds;
  if (--holds.depth > 0) return;
  // Known no more before the signals are let through: a signal passed to this thread from now on
  // finds it unblocked and ends the process here.
  if (holds.entry >= 0) holders[holds.entry].tid.store(0, std::memory_order_release);
  holds.entry = -1;
  (void)::pthread_sigmask(SIG_SETMASK, &holds.before, nullptr);
}

std::string random_hex() {
  // Without random bytes the pid, the time and a counter serve, and the exclusive create
  // refuses a name already taken.
  static std::atomic<std::uint64_t> counter = 0;
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(ticks) ^
           (++counter << 20);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (std::size_t i = 16; i-- > 0; bits >>= 4) hex[i] = digits[bits & 15];
  return hex;
}

std::string temporary_name() { return ".orvelle-" + random_hex() + ".tmp"; }

bool is_temporary_name(std::string_view name) {
  constexpr std::string_view prefix = ".orvelle-", suffix = ".tmp";
  return name.size() == prefix.size() + 16 + suffix.size() && name.starts_with(prefix) &&
         name.ends_with(suffix) && is_hex(name.substr(prefix.size(), 16));
}

TemporaryFile::TemporaryFile(int dir_fd, std::string name, int fd,
                             std::unique_ptr<TemporaryFileGuard> guard)
    : dir_fd_(dir_fd), name_(std::move(name)), fd_(fd), guard_(std::move(guard)) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : dir_fd_(other.dir_fd_),
      name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      guard_(std::move(other.guard_)) {}

TemporaryFile::~TemporaryFile() { discard(); }

// Removes the temporary while its lock is still held, so no sweeper meets it unlocked, then
// closes it.
void TemporaryFile::discard() {
  if (fd_ < 0) return;
  (void)::unlinkat(dir_fd_, name_.c_str(), 0);
  ::close(std::exchange(fd_, -1));
}

Result<TemporaryFile> TemporaryFile::create(int dir_fd, unsigned mode) {
  remove_ended_writers_temporaries(dir_fd);
  // A taken name is a collision of random bits, a planted file, or a file a sweeper took up in
  // the moment between its making and its locking: another name is drawn.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = temporary_name();
    auto guard = std::make_unique<TemporaryFileGuard>(dir_fd, name);
    const int fd = ::openat(dir_fd, name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            static_cast<mode_t>(mode & 07777));
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(os_error(errno));
    }
    TemporaryFile temporary(dir_fd, std::move(name), fd, std::move(guard));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (same_file_at(dir_fd, temporary.name_, fd)) return temporary;
      // A sweeper removed it before the lock was taken.
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      // A file system that takes no locks: its sweepers judge by age.
      return temporary;
    }
    // Otherwise a sweeper holds it and removes it: it is left to that one.
    ::close(std::exchange(temporary.fd_, -1));
  }
  return fail(os_error(EEXIST));
}

Result<bool> TemporaryFile::put_at(std::string_view target, bool replace) {
  const std::string to(target);
  const int rc =
      replace ? ::renameat(dir_fd_, name_.c_str(), dir_fd_, to.c_str())
              : ::renameat2(dir_fd_, name_.c_str(), dir_fd_, to.c_str(), RENAME_NOREPLACE);
  int e = errno;
  bool placed = rc == 0;
  // Without RENAME_NOREPLACE (a file system that lacks it) a hard link does the same: it never
  // replaces either.
  if (!placed && !replace && (e == EINVAL || e == ENOSYS)) {
    placed = ::linkat(dir_fd_, name_.c_str(), dir_fd_, to.c_str(), 0) == 0;
    e = errno;
    if (placed) (void)::unlinkat(dir_fd_, name_.c_str(), 0);
  }
  if (placed) {
    ::close(std::exchange(fd_, -1));
    return true;
  }
  struct stat st {};
  const bool gone = e == ENOENT && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
  discard();
  if (!replace && e == EEXIST) return false;
  if (gone) {
    return fail(Error::facility(
        fmt::format("its temporary file {} was removed by another process meanwhile",
                    quoted(name_))));
  }
  return fail(os_error(e));
}

void remove_ended_writers_temporaries(int dir_fd) {
  if (!first_look_at(dir_fd)) return;
  const auto now = std::chrono::system_clock::now();
  for_each_entry(dir_fd, [&](int fd, const char* name) {
    if (is_temporary_name(name)) {
      remove_if_unheld(fd, name, now);
    } else if (is_earlier_placed_name(name)) {
      remove_if_long_untouched(fd, name, now);
    }
  });
}

void remove_earlier_leftovers(int dir_fd, std::string_view name, EarlierWriter writer) {
  if (writer == EarlierWriter::none || name.empty()) return;
  if (writer == EarlierWriter::private_file) {
    const std::string fixed = std::string(name) + ".tmp";
    (void)::unlinkat(dir_fd, fixed.c_str(), 0);
  }
  const auto now = std::chrono::system_clock::now();
  for_each_entry(dir_fd, [&](int fd, const char* entry) {
    if (is_earlier_temporary_of(entry, name, writer)) remove_if_long_untouched(fd, entry, now);
  });
}

}  // namespace ov::lib
