#pragma once
// What the test runners share around a child process: the arrays handed to execve and the
// reading of the child's wait status.

#include <sys/types.h>

#include <string>
#include <vector>

#include "process_runner.hpp"

namespace ov::test {

// The argument and environment arrays of execve for `program` run with `options`. They point
// into this object, which must outlive the fork: the child must not allocate before execve.
class ExecArgs {
 public:
  ExecArgs(const std::string& program, const ProcessOptions& options);
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;

  // The program, then its arguments; null-terminated.
  char* const* argv() { return argv_.data(); }
  // "KEY=VALUE" for every variable of the options' whole environment; null-terminated.
  char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> argv_text_;
  std::vector<std::string> env_text_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// The exit code of a waited child: its exit status, or 128 + the signal that ended it.
int exit_code_of(int wait_status);

// Starts the child that runs the program, as fork does: a plain child, or, with
// `options.first_of_pid_namespace`, the first process of a new pid namespace. Its pid here, or -1
// when the system refused it.
pid_t fork_child(const ProcessOptions& options);

// Whether this machine lets the tests start a child in a pid namespace of its own (root, and
// namespaces permitted).
bool pid_namespaces_permitted();

// In a forked child before execve: takes `options.as_user`'s identity where one is given. False
// when the system refused it (the child should then end with 126).
bool take_identity(const ProcessOptions& options);

// In a forked child before execve: enters a mount namespace of its own with
// `options.bound_files` bound in place, where any are given. False when the system refused it (the
// child should then end with 125).
bool bind_files(const ProcessOptions& options);

// A pid that no process has: that of a child that has ended and been waited for.
pid_t ended_pid();

}  // namespace ov::test
