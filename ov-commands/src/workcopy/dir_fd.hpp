#pragma once
// File operations below a working copy's root that never pass through a symbolic link: every
// directory below the root is opened with O_NOFOLLOW and each step acts relative to it.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "ov/core/error.hpp"

namespace ov::workcopy {

// An open directory; closed when it goes.
class DirFd {
 public:
  DirFd() = default;
  explicit DirFd(int fd) : fd_(fd) {}
  DirFd(DirFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DirFd& operator=(DirFd&& other) noexcept;
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  ~DirFd();
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens each "/"-separated directory of `rel_dir` below the open directory `base` without
// following links, creating the missing ones when `create`. Fails with the system's error.
Result<DirFd> open_dir_at(int base, std::string_view rel_dir, bool create);

// Opens `root` (following links: it is the user's choice), then each "/"-separated directory
// of `rel_dir` below it without following links, creating the missing ones when `create`.
// Fails with the system's error.
Result<DirFd> open_dir(const std::filesystem::path& root, std::string_view rel_dir, bool create);

// The hidden temporary through which a directory's files are replaced.
inline constexpr std::string_view write_temp_name = ".orvelle-write.tmp";

// As open_dir without creating anything; a missing directory gives a closed DirFd (get() < 0).
Result<DirFd> open_existing_dir(const std::filesystem::path& root, std::string_view rel_dir);

// How replace_file_at treats the file it replaces and the disk.
struct ReplaceOptions {
  bool keep_mode = true;  // a regular file in its place keeps its permission bits
  bool sync = false;      // the content reaches the disk before the rename
};

// Replaces the file `name` of the directory by `bytes`: written to a hidden temporary beside it,
// then renamed over it. A new file, and any file unless `keep_mode`, gets 0666 less the umask.
// Fails with the system's error.
Result<void> replace_file_at(int dir, std::string_view name, std::string_view bytes,
                             ReplaceOptions options = {});

// Removes the directory entry `name` and, when it is a directory, everything below it, never
// following a link. A missing entry is no error.
Result<void> remove_tree_at(int dir, std::string_view name);

// The directory part and the file name of a relative path text ("" for a top-level file).
std::pair<std::string_view, std::string_view> split_parent(std::string_view rel);

}  // namespace ov::workcopy
