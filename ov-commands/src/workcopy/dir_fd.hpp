#pragma once
// File operations below a working copy's root that never pass through a symbolic link: every
// directory below the root is opened with O_NOFOLLOW and each step acts relative to it. Every
// failure names the path it concerns: "{path}: {cause}", and "writing {path}: {cause}" for a
// file whose content cannot be put in place.
//
// Every file and folder made below a root passes here (each folder through the one maker of
// folders, `lib::make_folder_at`), and takes the working copy's owner and group: those of its
// ".orvelle" (of the root itself before there is one), learnt when the root is opened and carried
// by every directory opened below it. So a copy that was one user's stays
// theirs whoever runs a command in it (root through sudo, or by mistake): none of the folders,
// base snapshots, journals and temporaries that become files is left to another identity, where
// the user's next command could not change it. A file replaced keeps its own owner
// (`lib::Placing`); nothing else that stands there changes hands.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/core/entry_owner.hpp"
#include "ov/core/error.hpp"

namespace ov::workcopy {

// An open directory and its path as messages show it; closed when it goes.
class DirFd {
 public:
  DirFd() = default;
  DirFd(int fd, std::filesystem::path path, std::optional<lib::EntryOwner> owner = std::nullopt)
      : fd_(fd), path_(std::move(path)), owner_(owner) {}
  DirFd(DirFd&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), owner_(other.owner_) {}
  DirFd& operator=(DirFd&& other) noexcept;
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  ~DirFd();
  int get() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // The path of an entry of the directory, for messages.
  std::filesystem::path path_of(std::string_view name) const { return path_ / std::string(name); }
  // The owner of the working copy the directory lies in, which what is made in it takes; nothing
  // for a directory not opened below a root.
  const std::optional<lib::EntryOwner>& owner() const { return owner_; }
  // Gives the entry open as `made`, just made in this directory, the working copy's owner.
  void give_made(int made) const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  std::optional<lib::EntryOwner> owner_;
};

// The error of a failed system call on `path`: "{path}: {cause}". A facility error, so a caller
// may still put what it was doing over it ("writing {file}: {dir}: {cause}").
Error path_error(const std::filesystem::path& path, int errno_value);

// Opens each "/"-separated directory of `rel_dir` below `base` without following links,
// creating the missing ones when `create`.
Result<DirFd> open_dir_at(const DirFd& base, std::string_view rel_dir, bool create);

// Opens `root` (following links: it is the user's choice), then each "/"-separated directory
// of `rel_dir` below it without following links, creating the missing ones (and `root` with its
// ancestors, as `lib::create_directories` makes them) when `create`.
Result<DirFd> open_dir(const std::filesystem::path& root, std::string_view rel_dir, bool create);

// As open_dir without creating anything; a missing directory gives a closed DirFd (get() < 0).
Result<DirFd> open_existing_dir(const std::filesystem::path& root, std::string_view rel_dir);

// As open_existing_dir, where a file on the way below `root` (anything but a directory or a
// link) gives a closed DirFd too: no directory of that path stands below the root, and nothing
// below it either. A link there fails, as open_existing_dir does.
Result<DirFd> open_standing_dir(const std::filesystem::path& root, std::string_view rel_dir);

// As open_dir_at without creating anything; a missing directory gives a closed DirFd.
Result<DirFd> open_existing_dir_at(const DirFd& base, std::string_view rel_dir);

// The one hidden temporary name through which earlier versions replaced a directory's files.
inline constexpr std::string_view legacy_write_temp_name = ".orvelle-write.tmp";

// How replace_file_at treats the file it replaces and the disk.
struct ReplaceOptions {
  bool keep_mode = true;  // a regular file in its place keeps its permission bits
  bool sync = false;      // the content reaches the disk before the rename
};

// Replaces the file `name` of the directory by `bytes`, through the placing writer
// (`lib::place_file_at`: a hidden temporary beside it, renamed over it). A new file, and any file
// unless `keep_mode`, gets 0666 less the umask. Fails with "writing {path}: {cause}".
Result<void> replace_file_at(const DirFd& dir, std::string_view name, std::string_view bytes,
                             ReplaceOptions options = {});

// The type bits of the entry `name` (S_IFREG, S_IFDIR, S_IFLNK, ...), not following a link;
// 0 when there is none.
mode_t entry_type(const DirFd& dir, std::string_view name);

// The bytes of the file `name` of the directory, never read through a link (that fails with
// ELOOP); nothing when there is no such entry. A failure is the reader's error without a path:
// the caller says what it was reading.
Result<std::optional<std::string>> read_entry(int dir, std::string_view name);

// Creates the directory `name`; anything already there is a failure.
Result<void> make_dir_at(const DirFd& dir, std::string_view name);

// Renames the entry `from` of one directory to `to` in another; fails with "moving {from} to
// {to}: {cause}", naming the entry that could not be moved and where it was going.
Result<void> rename_at(const DirFd& from_dir, std::string_view from, const DirFd& to_dir,
                       std::string_view to);

// Unlinks the entry `name`, which is no directory; a missing entry is no error.
Result<void> unlink_at(const DirFd& dir, std::string_view name);

// Removes the entry `name` and, when it is a directory, everything below it, never following a
// link. A missing entry is no error; a failure names the entry that could not be removed.
Result<void> remove_tree_at(const DirFd& dir, std::string_view name);

// Flushes the file system that holds the directory, once for everything written to it.
Result<void> sync_file_system(const DirFd& dir);

// The directory part and the file name of a relative path text ("" for a top-level file).
std::pair<std::string_view, std::string_view> split_parent(std::string_view rel);

}  // namespace ov::workcopy
