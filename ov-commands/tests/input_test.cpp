/*
 * Drives the terminal reads through a pseudo-terminal: the test writes keystrokes on the master
 * side, and the code reads the slave side. It checks that echo off keeps typed text off the
 * screen, and that echo is on again afterwards, even when SIGINT ends a forked reader. It checks
 * that reading to the end stops at Ctrl-D. A chunked Reader checks that read_to_end joins every
 * chunk and passes a read error through.
 */
#include "ov/commands/input.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ov::lib {
namespace {

struct Pty {
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(slave);
  }
  bool echo_on() const {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ECHO) != 0;
  }
  // Everything the terminal shows within a short while.
  std::string shown() const {
    std::string out;
    // Each poll waits up to 100 ms, so the loop ends once output has been quiet for that long.
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  int master = -1, slave = -1;
};

TEST(TerminalLine, EchoOffShowsNothingAndIsRestored) {
  for (const Echo echo : {Echo::off, Echo::on}) {
    Pty pty;
    ASSERT_TRUE(pty.echo_on());
    // The user types once the prompt is up, that is once the echo is off.
    std::thread typist([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (echo == Echo::off && pty.echo_on() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      EXPECT_EQ(write(pty.master, "ovt_typed\n", 10), 10);
    });
    const auto line = read_terminal_line(pty.slave, echo);
    typist.join();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "ovt_typed\n");
    EXPECT_TRUE(pty.echo_on());
    const std::string shown = pty.shown();
    if (echo == Echo::off) {
      EXPECT_EQ(shown.find("ovt_typed"), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find("ovt_typed"), std::string::npos) << shown;
    }
  }
}

TEST(TerminalLine, CtrlCWhileReadingRestoresTheEcho) {
  Pty pty;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child blocks in the read with echo off. The parent waits until echo is off, then
  // interrupts the child. The child must still die of SIGINT, and echo must be on again.
  if (child == 0) {
    (void)read_terminal_line(pty.slave, Echo::off);
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pty.echo_on() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(pty.echo_on());
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(pty.echo_on());
}

TEST(TerminalInput, ToTheEndReadsEveryLineUntilCtrlD) {
  Pty pty;
  std::thread typist([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pty.echo_on() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Two lines, then Ctrl-D at the start of the third.
    EXPECT_EQ(write(pty.master, "first\nsecond\n\x04", 14), 14);
  });
  // The 14 bytes are "first\n" (6), "second\n" (7) and Ctrl-D (1). The Ctrl-D is not part of the
  // result.
  const auto text = read_terminal_to_end(pty.slave, Echo::off);
  typist.join();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "first\nsecond\n");
  EXPECT_TRUE(pty.echo_on());
  EXPECT_EQ(pty.shown().find("second"), std::string::npos);
}

// Returns at most 5 bytes per read, and an empty chunk once the text is used up. fail_after_
// counts the reads that succeed before one fails. At -1 it only moves further from 0, so the
// reader never fails.
class ChunkReader : public Reader {
 public:
  explicit ChunkReader(std::string text) : text_(std::move(text)) {}
  Result<std::string> read(std::size_t max) override {
    if (fail_after_ == 0) return fail(Error::facility("Input/output error (os error 5)"));
    --fail_after_;
    std::string chunk = text_.substr(0, std::min<std::size_t>(max, 5));
    text_.erase(0, chunk.size());
    return chunk;
  }
  int fail_after_ = -1;

 private:
  std::string text_;
};

TEST(ReadToEnd, GathersEveryChunkOrFails) {
  // The 17 bytes arrive as 5, 5, 5 and 2, then an empty read ends the gathering. With fail_after_
  // at 1, "abcde" is read and then the second read fails. The error comes back unchanged, and the
  // partial text is not returned.
  ChunkReader whole("line one\nline two");
  EXPECT_EQ(read_to_end(whole).value(), "line one\nline two");
  ChunkReader broken("abcdefghij");
  broken.fail_after_ = 1;
  EXPECT_EQ(read_to_end(broken).error().full_text(), "Input/output error (os error 5)");
}

}  // namespace
}  // namespace ov::lib
