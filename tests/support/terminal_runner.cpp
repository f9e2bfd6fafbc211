#include "terminal_runner.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "child_exec.hpp"

namespace ov::test {
namespace {

bool echo_on(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return (t.c_lflag & ECHO) != 0;
}

void drain(int master, std::string& shown, int timeout_ms) {
  pollfd p{master, POLLIN, 0};
  while (::poll(&p, 1, timeout_ms) > 0) {
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

TerminalResult run_in_terminal(const std::string& program, const ProcessOptions& options,
                               const TerminalScript& script) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ExecArgs exec_args(program, options);

  const pid_t pid = fork_child(options);
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (!take_identity(options)) ::_exit(126);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    ::close(master);
    ::close(slave);
    ::signal(SIGINT, SIG_DFL);
    ::execve(program.c_str(), exec_args.argv(), exec_args.envp());
    ::_exit(127);
  }

  TerminalResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool acted = script.wait_for.empty() && script.typed.empty() && !script.interrupt;
  int status = 0;
  bool exited = false;
  const auto reap = [&] {
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return exited;
  };
  while (!exited && std::chrono::steady_clock::now() < deadline) {
    drain(master, result.shown, 20);
    if (!acted && result.shown.find(script.wait_for) != std::string::npos) {
      // The prompt is on the screen; the program turns the echo off before it reads.
      while (echo_on(slave) && std::chrono::steady_clock::now() < deadline && !reap()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      result.saw_echo_off = !echo_on(slave);
      if (script.interrupt) {
        ::kill(pid, SIGINT);
      } else {
        (void)::write(master, script.typed.data(), script.typed.size());
      }
      acted = true;
    }
    reap();
  }
  if (!exited) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  drain(master, result.shown, 50);
  result.echo_after = echo_on(slave);
  ::close(master);
  ::close(slave);
  result.exit_code = exit_code_of(status);
  return result;
}

}  // namespace ov::test
