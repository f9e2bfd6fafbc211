// Child processes for the black-box tests: fork, exec, and pipes read with poll until the
// child closes them.

#include "process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "child_exec.hpp"

namespace ov::test {

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  ExecArgs exec_args(program, options);

  if (options.close_stdout) ::close(out[0]);
  const pid_t pid = fork_child(options);
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!bind_files(options)) ::_exit(125);
    if (!take_identity(options)) ::_exit(126);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    ::execve(program.c_str(), exec_args.argv(), exec_args.envp());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  // Standard input is small in these tests: written whole before reading.
  ::signal(SIGPIPE, SIG_IGN);
  std::string_view input = options.input;
  while (!input.empty()) {
    const ssize_t n = ::write(in[1], input.data(), input.size());
    if (n <= 0) break;
    input.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(in[1]);

  ProcessResult result;
  bool interrupt_pending = static_cast<bool>(options.interrupt_when);
  auto maybe_interrupt = [&] {
    if (interrupt_pending && options.interrupt_when(result)) {
      ::kill(pid, options.interrupt_signal);
      interrupt_pending = false;
    }
  };
  std::vector<pollfd> fds;
  if (!options.close_stdout) fds.push_back({out[0], POLLIN, 0});
  fds.push_back({err[0], POLLIN, 0});
  while (!fds.empty()) {
    maybe_interrupt();
    if (::poll(fds.data(), fds.size(), interrupt_pending ? 10 : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size();) {
      if (fds[i].revents == 0) {
        ++i;
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (fds[i].fd == err[0] ? result.err : result.out).append(buffer, static_cast<std::size_t>(n));
        ++i;
      } else {
        ::close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = exit_code_of(status);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

std::function<bool(const ProcessResult&)> once_out_shows(std::string text) {
  return [text = std::move(text)](const ProcessResult& so_far) {
    return so_far.out.find(text) != std::string::npos;
  };
}

}  // namespace ov::test
