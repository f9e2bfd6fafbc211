#pragma once
// Another program acting at one exact moment of a writer's run, for the races a test must show
// without timing: the writer runs in a child process that this one traces system call by system
// call (as strace does), and the other program's act runs here while the child is held just after
// its first system call naming a given path has returned, whatever call that is.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "ov/core/error.hpp"

namespace ov::test {

// What became of a traced run.
struct TracedRun {
  bool acted = false;   // the path was named, and `meanwhile` ran
  std::string failure;  // the writer's error text; empty when it succeeded
};

namespace detail {

// Whether the child's memory at `address` holds `text` and its terminating NUL.
inline bool child_holds(pid_t child, unsigned long long address, const std::string& text) {
  std::string read(text.size() + 1, '\1');
  const iovec local{read.data(), read.size()};
  const iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), read.size()};
  return ::process_vm_readv(child, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(read.size()) &&
         std::memcmp(read.data(), text.c_str(), read.size()) == 0;
}

}  // namespace detail

// Runs `write` in a traced child; `meanwhile` runs here once, just after the child's first system
// call that names `path` (in its first or second argument, as open, openat, stat and readlink do)
// has returned. Nothing where this machine lets no process trace another (a seccomp filter, a
// Yama setting, a kernel older than 5.3): the caller skips.
inline std::optional<TracedRun> trace_first_look(const std::string& path,
                                                 const std::function<Result<void>()>& write,
                                                 const std::function<void()>& meanwhile) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(report[0]);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(100);
    ::raise(SIGSTOP);
    const Result<void> written = write();
    const std::string text = written ? "" : written.error().full_text();
    [[maybe_unused]] const ssize_t n = ::write(report[1], text.data(), text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  TracedRun run;
  bool traced = false;
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFSTOPPED(status) &&
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0) {
    traced = true;
    bool named = false;
    int signal = 0;
    while (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) == 0) {
      signal = 0;
      if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        signal = WSTOPSIG(status);
        continue;
      }
      if (run.acted) continue;
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) {
        traced = false;
        break;
      }
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        named = detail::child_holds(child, info.entry.args[0], path) ||
                detail::child_holds(child, info.entry.args[1], path);
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && named) {
        meanwhile();
        run.acted = true;
      }
    }
  }
  // Held by this tracer with no way on: ended, so that the wait below ends.
  if (WIFSTOPPED(status)) ::kill(child, SIGKILL);
  while (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    if (::waitpid(child, &status, 0) != child) break;
  }
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) run.failure.append(buffer, n);
  ::close(report[0]);
  if (!traced) return std::nullopt;
  if (WIFSIGNALED(status)) {
    run.failure = "the writer ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != 0 && run.failure.empty()) {
    run.failure = "the writer failed";
  }
  return run;
}

}  // namespace ov::test
