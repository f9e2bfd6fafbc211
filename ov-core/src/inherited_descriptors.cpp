/*
 * Snapshots the process's open descriptors by number, device and inode, and later tells whether a
 * descriptor number still refers to that same open file and is open for writing.
 * remember_inherited_descriptors lists /proc/self/fd and stores the snapshot under a mutex.
 * inherited_for_writing compares against that snapshot or, when none was taken, against
 * descriptors 0 to 2 as they are at call time. The device and inode check catches a number that
 * was closed and reused for another file.
 */
#include "ov/core/inherited_descriptors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace ov::lib {
namespace {

struct Inherited {
  int fd;
  dev_t dev;
  ino_t ino;
};

std::mutex remembered_mutex;
// Unset means no snapshot yet; an empty vector is a snapshot with no descriptors and still wins
// over the standard three.
std::optional<std::vector<Inherited>> remembered;

// The descriptor's number from its name in /proc/self/fd; -1 for "." and "..".
int descriptor_number(const char* name) {
  int fd = -1;
  const char* end = name + std::strlen(name);
  const auto [at, ec] = std::from_chars(name, end, fd);
  return ec == std::errc() && at == end ? fd : -1;
}

bool open_for_writing(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0) return false;
  return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

// The descriptors to look at: those remembered, else the standard three as they are now.
std::vector<Inherited> candidates() {
  {
    const std::lock_guard lock(remembered_mutex);
    if (remembered) return *remembered;
  }
  std::vector<Inherited> standard;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) standard.push_back({fd, st.st_dev, st.st_ino});
  }
  return standard;
}

}  // namespace

void remember_inherited_descriptors() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return;
  // The listing's own descriptor is skipped, since it is closed right after.
  const int own = ::dirfd(listing);
  std::vector<Inherited> found;
  while (const dirent* entry = ::readdir(listing)) {
    const int fd = descriptor_number(entry->d_name);
    struct stat st {};
    if (fd < 0 || fd == own || ::fstat(fd, &st) != 0) continue;
    found.push_back({fd, st.st_dev, st.st_ino});
  }
  ::closedir(listing);
  std::sort(found.begin(), found.end(),
            [](const Inherited& a, const Inherited& b) { return a.fd < b.fd; });
  const std::lock_guard lock(remembered_mutex);
  remembered = std::move(found);
}

bool inherited_for_writing(int fd) {
  for (const Inherited& d : candidates()) {
    if (d.fd != fd) continue;
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_dev == d.dev && now.st_ino == d.ino &&
           open_for_writing(fd);
  }
  return false;
}

}  // namespace ov::lib
