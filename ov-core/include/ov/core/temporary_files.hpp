#pragma once
// The temporary files through which the program's writers put files in place, and how none of
// them stays behind. While a temporary exists, a signal that ends the process (SIGINT, SIGTERM,
// SIGHUP or SIGQUIT at its default action) removes it before the process ends: the handler that
// does so is installed, for the rest of the process, by the first temporary made while such a
// signal is at its default action. A signal that is ignored, or has a handler of the program's
// own (the Ctrl-C listener, the terminal-echo guard), is left alone: the write then finishes, or
// the handler passes the signal on to this one. A temporary that a writer killed outright left
// behind (SIGKILL, a crash) is removed by the next process that writes into its directory, once
// the process that made it no longer runs.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace ov::lib {

// Makes the temporary file `name` of the open directory `dir_fd` (AT_FDCWD: a path from the
// current directory) known, from before it is created until it is put in place or removed, to
// the handler that removes it should a signal end the process meanwhile. The directory must stay
// open while the guard lives. Removing a name that is not there (not made yet, or already renamed
// into place) does nothing, so the guard may span the whole write.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard(int dir_fd, std::string_view name);
  ~TemporaryFileGuard();
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

 private:
  int slot_;  // the handler's slot holding the name; -1 when none was free
};

// 64 random bits as 16 hex digits, for names that no other writer uses.
std::string random_hex();

// A new temporary name of this process: ".orvelle-{pid}-{16 hex digits}.tmp".
std::string temporary_name();

// Whether the process `pid` has ended. A live process, or one of another user (EPERM), may still
// be writing.
bool process_ended(pid_t pid);

// Whether `name` is a temporary name that `temporary_name` gave a process that has ended.
bool is_ended_writers_temporary(std::string_view name);

// Removes the temporaries of ended writers from the open directory: the names
// `is_ended_writers_temporary` accepts, nothing else. Done on the first call for a directory in
// this process; later ones return at once. A failure removes nothing more and is not the
// caller's concern.
void remove_ended_writers_temporaries(int dir_fd);

}  // namespace ov::lib
