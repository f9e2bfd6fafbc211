// The console streams over the standard file descriptors, and the SIGINT interrupt.

#include "ov/app/console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace ov::app {
namespace {

Error io_error(const char* what) {
  return Error::facility(std::string(what) + ": " + std::strerror(errno));
}

class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Result<void> write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(io_error("write"));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  int fd_;
};

class FdReader final : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  Result<std::string> read(std::size_t max) override {
    std::string buffer(max, '\0');
    while (true) {
      const ssize_t n = ::read(fd_, buffer.data(), max);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(io_error("read"));
      }
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
  }

 private:
  int fd_;
};

class ClosedStream final : public Writer, public Reader {
 public:
  Result<void> write(std::string_view) override { return closed("write"); }
  Result<std::string> read(std::size_t) override { return closed("read"); }

 private:
  // What the same call on the closed descriptor would have given.
  static std::unexpected<Error> closed(const char* what) {
    errno = EBADF;
    return fail(io_error(what));
  }
};

// The standard descriptors that were closed when the process started.
bool closed_at_start[3] = {false, false, false};

// The self-pipe the SIGINT handler writes to, and the number of SIGINTs so far; one per
// process. Each interrupt compares the count with the one it saw first, so several interrupts
// see the same Ctrl-C independently.
int sigint_pipe[2] = {-1, -1};
std::atomic<unsigned> sigint_count{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void on_sigint(int) {
  const int saved = errno;
  sigint_count.fetch_add(1, std::memory_order_relaxed);
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(sigint_pipe[1], &byte, 1);
  errno = saved;
}

// The handler is installed while at least one interrupt listens: once every listener has seen
// its Ctrl-C or is gone, the previous disposition is back and a further Ctrl-C ends the process.
std::mutex listeners_mutex;
unsigned listeners = 0;
struct sigaction previous_action {};

bool start_listening() {
  static const bool have_pipe = ::pipe2(sigint_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
  if (!have_pipe) return false;
  std::lock_guard lock(listeners_mutex);
  if (listeners == 0) {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &previous_action) != 0) return false;
  }
  ++listeners;
  return true;
}

void stop_listening() {
  std::lock_guard lock(listeners_mutex);
  if (listeners > 0 && --listeners == 0) ::sigaction(SIGINT, &previous_action, nullptr);
}

class SigintInterrupt final : public Interrupt {
 public:
  ~SigintInterrupt() override { release(); }

  bool wait_for(std::chrono::milliseconds timeout) override {
    if (triggered_) return true;
    if (!baseline_) {
      if (!start_listening()) return triggered_ = true;
      holds_handler_ = true;
      listening_ = true;
      baseline_ = sigint_count.load();
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (sigint_count.load() == *baseline_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{sigint_pipe[0], POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) {
        char drain[64];
        while (::read(sigint_pipe[0], drain, sizeof drain) > 0) {
        }
      }
    }
    release();
    return triggered_ = true;
  }
  bool triggered() override { return wait_for(std::chrono::milliseconds(0)); }
  bool listening() const override { return listening_; }

  void listen() override {
    release();
    // The count is taken before the handler is in place, so no Ctrl-C of the span is missed.
    baseline_ = sigint_count.load();
    listening_ = true;
    triggered_ = !start_listening();
    holds_handler_ = !triggered_;
  }
  void stop() override {
    release();
    listening_ = false;
  }

 private:
  void release() {
    if (holds_handler_) stop_listening();
    holds_handler_ = false;
  }

  std::optional<unsigned> baseline_;  // the SIGINT count when this interrupt was first used
  bool triggered_ = false;
  bool listening_ = false;
  bool holds_handler_ = false;  // counted among the listeners that keep the handler installed
};

}  // namespace

std::unique_ptr<Writer> fd_writer(int fd) { return std::make_unique<FdWriter>(fd); }
std::unique_ptr<Reader> fd_reader(int fd) { return std::make_unique<FdReader>(fd); }
std::unique_ptr<Writer> closed_writer() { return std::make_unique<ClosedStream>(); }
std::unique_ptr<Reader> closed_reader() { return std::make_unique<ClosedStream>(); }
std::shared_ptr<Interrupt> make_interrupt() { return std::make_shared<SigintInterrupt>(); }

void claim_standard_descriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    // open takes the lowest free number: this one, since the lower ones are open by now.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

Console make_console() {
  Console console;
  const auto terminal = [](int fd) { return !closed_at_start[fd] && ::isatty(fd) == 1; };
  console.stdin_is_terminal = terminal(STDIN_FILENO);
  console.stdout_is_terminal = terminal(STDOUT_FILENO);
  console.stderr_is_terminal = terminal(STDERR_FILENO);
  console.in = closed_at_start[STDIN_FILENO] ? closed_reader() : fd_reader(STDIN_FILENO);
  console.out = closed_at_start[STDOUT_FILENO] ? closed_writer() : fd_writer(STDOUT_FILENO);
  console.err = closed_at_start[STDERR_FILENO] ? closed_writer() : fd_writer(STDERR_FILENO);
  console.interrupt = make_interrupt();
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  console.cwd = ec ? std::filesystem::path(".") : cwd;
  return console;
}

}  // namespace ov::app
