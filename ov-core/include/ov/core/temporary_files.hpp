#pragma once
// The temporary files through which the program's writers put files in place, and how none of
// them stays behind.
//
// Every writer makes its temporary through `TemporaryFile`: one name scheme
// (".orvelle-{16 hex digits}.tmp" beside the target), created exclusively and held under an
// exclusive flock for the temporary's whole life. Whether the writer of a temporary still runs is
// told by that lock alone, which every writer of the folder sees, whatever its pid namespace or
// host (NFS passes flock on to the server as a lock of the whole file).
//
// While a temporary exists, a signal that ends the process (SIGINT, SIGTERM, SIGHUP or SIGQUIT at
// its default action) removes it before the process ends, and after it the folders made for a
// file still unwritten (`MadeFolders`): the handler that does so is installed, for the rest of the
// process, by the first temporary, made folder or hold (`EndingSignalsHeld`) known to it while such
// a signal is at its default action. The handler then ends the process itself, wherever it runs
// (`end_process_by_signal`): by the signal at its default action, or, as the first process of a
// pid namespace (a container's entry point with no init), where the kernel drops a signal at its
// default action that the process sends itself, with the exit status 128 + the signal. A signal
// that is ignored, or has a handler of the program's own (the Ctrl-C listener, the terminal-echo
// guard), is left alone: the write then finishes, or the handler passes the signal on to this
// one. A temporary that a writer killed outright left behind (SIGKILL, a crash) holds no lock any
// more: the next writer into its directory removes it.

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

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

// The folders made for one file whose writer removes them again should the file go unwritten (an
// enrolment's --out, whose missing folders are made before its request and the file after it; an
// installation's files; every file at a path the user typed). Each is known by its name in its
// parent, held open, and by what it is (its device and inode), and is removed only while it is
// empty and still that folder: when its `MadeFolders` goes unkept, or, should a signal end the
// process first, by the handler above after the temporaries. A folder someone filled meanwhile,
// or put in the place of the one made, stays. The maker of folders (folders.hpp) makes each known
// as it makes it, with the ending signals held between its mkdir and `add`, so that no signal
// finds a folder made and not yet known.
class MadeFolders {
 public:
  MadeFolders();
  // Takes the folder `name` of the open folder `parent`, just made and found to be `made` (its
  // device and inode), for one made for the file: from here on it is removed should the file go
  // unwritten. Folders are taken as they are made, the outermost first.
  void add(int parent, std::string_view name, const struct stat& made);
  // The file is in place: its folders stay.
  void keep();

  MadeFolders(MadeFolders&&) noexcept;
  MadeFolders& operator=(MadeFolders&&) = delete;
  ~MadeFolders();

 private:
  struct Folder;
  std::vector<Folder> folders_;  // those made, outermost first
};

// Holds the signals that end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT) over a step that a
// signal must not cut, such as putting several files in place or making a folder and making it
// known to the handler above: while a hold lives, no such signal ends the process, which ends as
// the signal asks only after the step. Keep a hold short (the renames and syncs of a few files): a
// signal that waits longer looks to a user like one that went unheard.
//
// A hold blocks the signals in its own thread, and the kernel hands a signal sent to the process
// (kill, `timeout`, a service manager's stop, Ctrl-C at the terminal) to any thread that does not
// block it: a library's thread among them, such as a resolver thread that libcurl starts for a
// request with every signal let through, and that may outlive the answer. Blocking the signals in
// every thread the process has cannot be done from here (a library starts its threads with the mask
// of the moment, and during a request Ctrl-C must end the command at once), so the handler above
// stands in for it: while a thread holds, the handler, wherever else it runs, passes the signal to
// that thread (tgkill), where it waits blocked as one sent to it would, and removes nothing. A
// signal that waits blocked in the holding thread, sent to it or passed to it, is delivered when
// the hold ends, as it would have been (the handler above first, where it is installed); one that
// another thread has taken and whose handler has not run yet is not, and ends the process only as
// that handler runs, unless a step that told it (`waiting`) ends the process first. The
// hold installs the handler for that, where a signal is at its default action, which would end the
// process from any thread. So no thread of the process ends it while a hold lives, whichever one
// the kernel chose. A signal that a handler of the program's own takes (the Ctrl-C listener)
// stays with that handler, wherever it lands.
//
// A hold holds only what it blocked: a signal already blocked in its thread before the hold began
// (as a parent's mask carries over through exec) stays as the process had it, blocked after the
// hold as before, and is never passed to the thread nor told as waiting; one ignored is dropped by
// the kernel as ever. Holds nest within a thread: the first blocks and the last gives the mask back
// as it was. Where several threads hold at once, a signal passed on waits until none holds it, so
// it may outlive the hold of a thread that told it waiting (up to 8 holding threads are known to
// the handler; the holds of further threads hold their own thread alone).
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // The ending signal that waits and will end the process (the lowest numbered of several), or
  // 0: for a step that wants to say what it did before the process ends. Only a signal that ends
  // the process through the handler above or its default action counts: not one blocked before
  // the hold, one the process ignores, nor one a handler of the program's own takes. A signal sent
  // to the process is told here from the moment it is sent, also while the kernel hands it to
  // another thread that lets it through, whose handler may run only later: once this thread's
  // hold has ended, it finds no thread to pass it to and ends the process wherever this thread
  // has got to. A step that tells a signal ends the process with `end_process_by`.
  int waiting() const;
  // Ends the process by `sig`, the signal `waiting` told, from this thread and at once, as the
  // handler above ends it wherever it runs: every temporary still known and the folders made for
  // them are removed, then the signal takes its default action (`end_process_by_signal`). A
  // handler running meanwhile in another thread passes the signal here and removes nothing.
  [[noreturn]] void end_process_by(int sig);
  // Ends this hold before the object goes; the last of its thread gives the mask back.
  void release();

 private:
  bool held_ = false;
};

// Ends the process by the ending signal `sig`, at once and from this thread, as the handler above
// ends it: every temporary still known and the folders made for them are removed, then the signal
// takes its default action; where the kernel drops it (the first process of a pid namespace), the
// process exits with 128 + `sig`, the status a shell and a container runtime show for it. For a
// handler of the program's own that took an ending signal whose action was the default before it.
[[noreturn]] void end_process_by_signal(int sig);

// 64 random bits as 16 hex digits, for names that no other writer uses.
std::string random_hex();

// A new temporary name: ".orvelle-{16 hex digits}.tmp". It is as long whatever the target's name,
// so any name that fits its folder can be written through it.
std::string temporary_name();

// Whether `name` is of the form `temporary_name` gives.
bool is_temporary_name(std::string_view name);

// A temporary file of one write in an open directory, which must stay open while it lives: made
// exclusively under a new `temporary_name` (never through a link planted there), locked, and
// known to the signal handler. Unless `put_at` moved it to its name, it is removed when it goes;
// its descriptor is closed (and its lock let go) only after that.
class TemporaryFile {
 public:
  // Removes the leftovers of ended writers from the directory
  // (`remove_ended_writers_temporaries`), then makes the temporary with the permission bits
  // `mode` (less the umask, as open(2) gives them). Fails with the system's error of the
  // failing step.
  static Result<TemporaryFile> create(int dir_fd, unsigned mode);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Renames the temporary to `target` of its directory: over whatever is there (`replace`), or
  // only while the name is free, even against a writer racing for it (false then: nothing was
  // put there, and the temporary is gone). Either way the temporary is done with: it is closed,
  // and removed unless it became the target. A temporary that another process removed meanwhile
  // fails so, naming it.
  Result<bool> put_at(std::string_view target, bool replace);

 private:
  TemporaryFile(int dir_fd, std::string name, int fd, std::unique_ptr<TemporaryFileGuard> guard);
  void discard();

  int dir_fd_ = -1;
  std::string name_;
  int fd_ = -1;
  std::unique_ptr<TemporaryFileGuard> guard_;
};

// How old a leftover of an earlier version's writer must be before it is removed: those writers
// held no lock, so only the time since it was last written tells that none still writes it.
inline constexpr std::chrono::hours earlier_leftover_age{24};

// Removes from the open directory the temporaries that no writer holds any more: each
// `temporary_name` whose lock it can take (its writer has ended), removed while it holds that lock,
// so that no writer can take the file up meanwhile; on a file system that takes no locks, one last
// written `earlier_leftover_age` ago or longer. Also the temporaries of the earlier versions'
// placing writer, ".orvelle-{pid}-{16 hex}.tmp", once untouched for `earlier_leftover_age`: like
// the one scheme, a hidden name of the program's own. Nothing else: never a link (nor its target),
// a directory or a name of any other form (a file of the user's such as "notes.tmp1-2" or
// "report.tmp2024-06" is never taken for a leftover; `remove_earlier_leftovers` alone removes the
// forms made of a file's own name). Another user's temporary that cannot be opened is left alone.
// Done on the first call for a directory in this process; later ones return at once. A failure
// removes nothing more and is not the caller's concern. Every writer runs it in the folder its
// temporary is made in (`TemporaryFile::create`), so in every folder a file is placed in, and in
// no other: a path the user typed that leads to a pipe, a device or one of the process's own
// descriptors makes no temporary.
void remove_ended_writers_temporaries(int dir_fd);

// The writers of earlier versions that named their temporaries after the file they wrote, each by
// the one form it gave them. Only the writer of today that writes the same kind of file removes
// them, and only beside that file (`remove_earlier_leftovers`).
enum class EarlierWriter : unsigned char {
  none,
  // The writer of secrets and of configuration files (config.toml, what enrolment writes):
  // "{name}.tmp", which its next write removed at once, and later "{name}.tmp.{pid}.{16 hex}".
  private_file,
  // The plug-in caches: "{stem}.tmp{pid}-{n}" for the cache file "{stem}.{extension}" (the
  // file's name with its extension replaced), in the cache folders alone.
  cache,
};

// Removes from the open directory what `writer` left when it wrote the file `name` there, by the
// exact names it gave its temporaries of that file: "{name}.tmp" at once, as that writer's next
// write did (a link there is removed itself, never followed); the others once untouched for
// `earlier_leftover_age`, and only while they are regular files. Nothing for
// `EarlierWriter::none`; any other name stays, however it looks.
void remove_earlier_leftovers(int dir_fd, std::string_view name, EarlierWriter writer);

}  // namespace ov::lib
