/*
 * Builds the execve arrays and carries out the steps a test runner's child takes around execve.
 * fork_child starts the child, either plainly or as pid 1 of a new pid namespace. In the child,
 * take_identity and bind_files adjust its identity and mounts, and execve then uses the arrays of
 * an ExecArgs, which point into the strings that object holds. exit_code_of turns the wait status
 * into a shell-style code. pid_namespaces_permitted and ended_pid each fork a short-lived child
 * and reap it.
 */
#include "child_exec.hpp"

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::test {

ExecArgs::ExecArgs(const std::string& program, const ProcessOptions& options) {
  argv_text_.push_back(program);
  argv_text_.insert(argv_text_.end(), options.args.begin(), options.args.end());
  // The pointers are taken only after argv_text_ is complete, so no later growth of the vector
  // moves the strings they point into.
  for (auto& a : argv_text_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (const auto& [k, v] : options.env) env_text_.push_back(k + "=" + v);
  for (auto& e : env_text_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

int exit_code_of(int wait_status) {
  // For example, a child ended by signal 9 gives 137, while one that called exit(3) gives 3.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

pid_t fork_child(const ProcessOptions& options) {
  // Without a pid namespace this is a plain fork, with its usual return: 0 in the child, the pid
  // in the parent and -1 on failure.
  if (!options.first_of_pid_namespace) return ::fork();
  // clone as fork is, with the new namespace: the child is its pid 1.
  return static_cast<pid_t>(
      ::syscall(SYS_clone, CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

bool pid_namespaces_permitted() {
  ProcessOptions options;
  options.first_of_pid_namespace = true;
  const pid_t child = fork_child(options);
  if (child < 0) return false;
  // Inside the new namespace the child sees itself as pid 1, so exit status 0 proves the namespace
  // took effect.
  if (child == 0) ::_exit(::getpid() == 1 ? 0 : 1);
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool take_identity(const ProcessOptions& options) {
  if (!options.as_user) return true;
  const RunAs who = *options.as_user;
  // Groups first: once the user is no longer root it may not change them.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(who.gid, who.gid, who.gid) == 0 &&
         ::setresuid(who.uid, who.uid, who.uid) == 0;
}

bool bind_files(const ProcessOptions& options) {
  if (options.bound_files.empty()) return true;
  // Private, so that the binds stay in the child's namespace.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  // Each file is bind-mounted over the path where the child should see it, and the first refused
  // mount stops the loop.
  for (const auto& [file, seen_at] : options.bound_files) {
    if (::mount(file.c_str(), seen_at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  }
  return true;
}

pid_t ended_pid() {
  const pid_t pid = ::fork();
  // The child exits at once and is reaped below, so the returned pid belongs to no running
  // process.
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace ov::test
