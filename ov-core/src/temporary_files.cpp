#include "ov/core/temporary_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <vector>

namespace ov::lib {
namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler reads: a fixed table, since a handler may not allocate or lock. A
// slot's name and directory are written only while it is `filling`, and read only once the
// handler has moved it from `ready` to `removing`; a slot left `removing` is never used again,
// as the process is ending.
enum SlotState : int { free_slot, filling, ready, removing };
struct Slot {
  std::atomic<int> state{free_slot};
  int dir_fd = -1;
  char name[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
Slot slots[8];

// Removes every temporary still known, then ends the process by the signal as its default
// action would have: the signal, raised again at its default, is delivered as this returns.
extern "C" void remove_temporaries_and_end(int sig) {
  const int saved = errno;
  for (Slot& slot : slots) {
    int expected = ready;
    if (slot.state.compare_exchange_strong(expected, removing, std::memory_order_acquire)) {
      (void)::unlinkat(slot.dir_fd, slot.name, 0);
    }
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)::sigaction(sig, &default_action, nullptr);
  (void)::raise(sig);
  errno = saved;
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

}  // namespace

TemporaryFileGuard::TemporaryFileGuard(int dir_fd, std::string_view name) : slot_(-1) {
  // A name the table cannot hold cannot be created either (ENAMETOOLONG).
  if (name.size() >= PATH_MAX) return;
  install_handler();
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    int expected = free_slot;
    if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
    slots[i].dir_fd = dir_fd;
    std::memcpy(slots[i].name, name.data(), name.size());
    slots[i].name[name.size()] = '\0';
    slots[i].state.store(ready, std::memory_order_release);
    slot_ = i;
    return;
  }
  // Every slot taken by writes of other threads: this temporary is left to the next writer of
  // its directory, as one of a killed writer is.
}

TemporaryFileGuard::~TemporaryFileGuard() {
  if (slot_ < 0) return;
  int expected = ready;
  slots[slot_].state.compare_exchange_strong(expected, free_slot);
}

std::string random_hex() {
  // Without random bytes a counter serves: the pid beside it in every temporary name keeps
  // processes apart, and the exclusive create refuses a name already taken.
  static std::atomic<std::uint64_t> counter = 0;
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = ++counter;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (std::size_t i = 16; i-- > 0; bits >>= 4) hex[i] = digits[bits & 15];
  return hex;
}

std::string temporary_name() {
  return ".orvelle-" + std::to_string(::getpid()) + "-" + random_hex() + ".tmp";
}

bool process_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool is_ended_writers_temporary(std::string_view name) {
  constexpr std::string_view prefix = ".orvelle-", suffix = ".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() - dash - 1 != 16) return false;
  if (name.substr(dash + 1).find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return false;
  }
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return false;
  return process_ended(pid);
}

void remove_ended_writers_temporaries(int dir_fd) {
  if (!first_look_at(dir_fd)) return;
  // A listing of its own, so that the caller's descriptor keeps its position.
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    // unlink removes a symbolic link itself, never its target, and no directory.
    if (is_ended_writers_temporary(entry->d_name)) (void)::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace ov::lib
