#pragma once
// Runs a program as a child process with a controlled environment and captures what it writes.

#include <sys/types.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::test {

struct ProcessResult {
  int exit_code = -1;  // the exit status, or 128 + the signal that ended it
  int signal = 0;      // the signal that ended it; 0 when it exited
  std::string out;
  std::string err;
};

// Another identity for the child: it runs with this user and group alone (no supplementary
// groups), as a login of that user would. Only root can start such a child: a test that needs one
// skips itself visibly where the tests do not run as root.
struct RunAs {
  uid_t uid;
  gid_t gid;
};

struct ProcessOptions {
  std::vector<std::string> args;           // without the program itself
  std::map<std::string, std::string> env;  // the child's whole environment
  std::string input;                       // written to standard input, then closed
  std::string cwd;                         // the child's working directory; empty: the caller's
  bool close_stdout = false;               // standard output is a pipe nobody reads
  // Asked while the child runs (after each read of its output, and every few milliseconds)
  // until it first holds; the child then gets one `interrupt_signal`: by default SIGINT, as
  // Ctrl-C at a terminal sends it.
  std::function<bool(const ProcessResult& so_far)> interrupt_when;
  int interrupt_signal = SIGINT;
  // Runs the child as another user (the environment stays as given: HOME is the caller's to set).
  // A child that cannot take the identity exits with 126 before the program starts.
  std::optional<RunAs> as_user;
  // Files (or folders) the child sees in place of those of the system, as {the test's file, the
  // path it is seen at} (a hosts file over /etc/hosts): bound over them in a mount namespace of the
  // child's own, which only root can make. A child that cannot make it exits with 125 before the
  // program starts.
  std::vector<std::pair<std::string, std::string>> bound_files;
  // Runs the child as the first process (pid 1) of a new pid namespace of its own, as a
  // container's entry point with no init runs: the kernel drops there every signal at its default
  // action that the process sends itself, and every one from outside but SIGKILL and SIGSTOP.
  // Only root can make one (`pid_namespaces_permitted`).
  bool first_of_pid_namespace = false;
};

// The user the tests run the program as when they need someone other than root: nobody.
inline constexpr RunAs nobody{65534, 65534};

// A condition for `interrupt_when`: the child's standard output has shown this text.
std::function<bool(const ProcessResult&)> once_out_shows(std::string text);

// Runs `program` and waits for it.
ProcessResult run_process(const std::string& program, const ProcessOptions& options);

}  // namespace ov::test
