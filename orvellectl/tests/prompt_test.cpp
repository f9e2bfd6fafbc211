#include "ov/app/prompt.hpp"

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

class MemoryReader : public Reader {
 public:
  explicit MemoryReader(std::string text) : text_(std::move(text)) {}
  Result<std::string> read(std::size_t max) override {
    std::string chunk = text_.substr(0, std::min<std::size_t>(max, 3));  // small reads
    text_.erase(0, chunk.size());
    return chunk;
  }

 private:
  std::string text_;
};

class NullWriter : public Writer {
 public:
  Result<void> write(std::string_view bytes) override {
    written += bytes;
    return {};
  }
  std::string written;
};

TEST(PromptLine, PipedInputGivesItsFirstLineTrimmed) {
  const std::pair<std::string, std::string> cases[] = {
      {"ovt_a\nrest\n", "ovt_a"},       {"  ovt_b \r\nrest", "ovt_b"}, {"ovt_c", "ovt_c"}, {"", ""},
      {"\u00a0ovt_d\u2003\n", "ovt_d"},
  };
  for (const auto& [input, answer] : cases) {
    app::Console console;
    console.in = std::make_unique<MemoryReader>(input);
    auto err = std::make_unique<NullWriter>();
    NullWriter* err_ptr = err.get();
    console.err = std::move(err);
    const auto r = prompt_line(console, "API token: ");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, answer);
    EXPECT_EQ(err_ptr->written, "");
  }
  app::Console console;
  console.in = std::make_unique<MemoryReader>("ovt_\xff\n");
  console.err = std::make_unique<NullWriter>();
  EXPECT_EQ(prompt_line(console, "p").error().full_text(), "stream did not contain valid UTF-8");
}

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

}  // namespace
}  // namespace ov::lib
