// Reading standard input; on a terminal, the typed text with its echo turned off.
#include "ov/commands/input.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>

#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/temporary_files.hpp"

namespace ov::lib {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler needs; plain globals because a handler can reach nothing else.
int g_fd = -1;
termios g_saved{};
struct sigaction g_previous[std::size(kSignals)];
volatile std::sig_atomic_t g_signalled = 0;

void restore_handlers() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &g_previous[i], nullptr);
  }
}

// Puts the terminal back, restores the previous dispositions and delivers the signal again,
// so the process ends (or its own handler runs) exactly as without us. A signal that was at its
// default action ends the process here: raised again, it would be dropped where the process is the
// first of a pid namespace (a container's entry point), and the read would go on.
void on_signal(int sig) {
  tcsetattr(g_fd, TCSANOW, &g_saved);
  restore_handlers();
  g_signalled = 1;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] == sig && g_previous[i].sa_handler == SIG_DFL) end_process_by_signal(sig);
  }
  raise(sig);
}

// Echo off for the life of the guard.
class EchoOff {
 public:
  explicit EchoOff(int fd) {
    if (tcgetattr(fd, &g_saved) != 0) return;
    g_fd = fd;
    g_signalled = 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      sigaction(kSignals[i], &action, &g_previous[i]);
    }
    termios quiet = g_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    tcsetattr(fd, TCSANOW, &quiet);
    active_ = true;
  }
  ~EchoOff() {
    if (!active_) return;
    if (g_signalled == 0) {
      tcsetattr(g_fd, TCSANOW, &g_saved);
      restore_handlers();
    }
    g_fd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

// An endless pipe or paste ends in this error, not in exhausted memory.
Error input_over_limit() { return Error::facility("standard input over " + size_text(read_limit)); }

// Reads up to and including the first "\n" (stop_at_line_end) or to the end of input.
Result<std::string> read_terminal(int fd, Echo echo, bool stop_at_line_end) {
  std::optional<EchoOff> guard;
  if (echo == Echo::off) guard.emplace(fd);
  std::string text;
  for (;;) {
    char buffer[4096];
    // A line reads one byte at a time so that nothing after its end is taken from the input.
    const std::size_t want = stop_at_line_end ? 1 : sizeof buffer;
    const ssize_t n = ::read(fd, buffer, want);
    if (n == 0) break;
    if (n < 0) {
      // A signal whose own handler returned (the program's Ctrl-C listener) ends the read.
      if (errno == EINTR && g_signalled == 0) continue;
      return fail(os_error(errno));
    }
    if (!append_within(text, std::string_view(buffer, static_cast<std::size_t>(n)), read_limit)) {
      return fail(input_over_limit());
    }
    if (stop_at_line_end && buffer[0] == '\n') break;
  }
  return text;
}

}  // namespace

Result<std::string> read_terminal_line(int fd, Echo echo) { return read_terminal(fd, echo, true); }

Result<std::string> read_terminal_to_end(int fd, Echo echo) {
  return read_terminal(fd, echo, false);
}

Result<std::string> read_to_end(Reader& in) {
  std::string text;
  for (;;) {
    TRY_ASSIGN(auto chunk, in.read(64 * 1024));
    if (chunk.empty()) return text;
    if (!append_within(text, chunk, read_limit)) return fail(input_over_limit());
  }
}

}  // namespace ov::lib
