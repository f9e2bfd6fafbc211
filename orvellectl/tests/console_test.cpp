// The console's interrupt: no handler before first use, then SIGINT wakes waits.

#include "ov/app/console.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ov::app {
namespace {

using std::chrono::milliseconds;

TEST(Interrupt, NoHandlerUntilFirstUseThenCtrlCWakesEveryInterrupt) {
  auto first = make_interrupt();
  auto second = make_interrupt();
  struct sigaction current {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);

  EXPECT_FALSE(first->wait_for(milliseconds(0)));
  EXPECT_FALSE(second->triggered());
  std::thread sender([] {
    std::this_thread::sleep_for(milliseconds(50));
    ::kill(::getpid(), SIGINT);
  });
  EXPECT_TRUE(first->wait_for(milliseconds(5000)));
  sender.join();
  EXPECT_TRUE(first->triggered());
  EXPECT_TRUE(second->wait_for(milliseconds(0)));
  // Every listener has seen its Ctrl-C: a further one ends the process as usual.
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);

  // An interrupt first used after the Ctrl-C has not seen it; while it lives the handler is
  // back, and it goes with it.
  auto later = make_interrupt();
  EXPECT_FALSE(later->wait_for(milliseconds(10)));
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
  EXPECT_NE(current.sa_handler, SIG_DFL);
  later.reset();
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(Interrupt, ListensOnlyWithinItsSpanAndForgetsEarlierCtrlC) {
  auto interrupt = make_interrupt();
  struct sigaction current {};
  const auto handler = [&] {
    EXPECT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
    return current.sa_handler;
  };
  {
    ListenScope scope(interrupt.get());
    EXPECT_NE(handler(), SIG_DFL);
    EXPECT_TRUE(interrupt->listening());
    EXPECT_FALSE(interrupt->triggered());
    ::kill(::getpid(), SIGINT);
    EXPECT_TRUE(interrupt->wait_for(milliseconds(5000)));
  }
  // Between spans nothing listens: the next Ctrl-C would end the process.
  EXPECT_EQ(handler(), SIG_DFL);
  EXPECT_FALSE(interrupt->listening());
  {
    ListenScope scope(interrupt.get());
    EXPECT_NE(handler(), SIG_DFL);
    EXPECT_FALSE(interrupt->triggered());  // the Ctrl-C of the earlier span is not this one's
  }
  EXPECT_EQ(handler(), SIG_DFL);
}

TEST(Console, StreamsWriteAndRead) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto writer = fd_writer(fds[1]);
  ASSERT_TRUE(writer->write("hello").has_value());
  ::close(fds[1]);
  auto reader = fd_reader(fds[0]);
  auto text = reader->read(100);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "hello");
  EXPECT_EQ(*reader->read(100), "");
  ::close(fds[0]);

  // A write to a pipe nobody reads is an error of the command, not the end of the process.
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  auto closed = fd_writer(fds[1]);
  EXPECT_FALSE(closed->write("x").has_value());
  ::close(fds[1]);
}

}  // namespace
}  // namespace ov::app
