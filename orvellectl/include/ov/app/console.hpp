#pragma once
// The process's input and output, gathered once at start: the three standard streams, their
// terminal flags, the current directory and the Ctrl-C interrupt.

#include <filesystem>
#include <memory>

#include "ov/commands/context.hpp"

namespace ov::app {

struct Console {
  std::filesystem::path cwd = ".";  // "." when the current directory cannot be read
  std::unique_ptr<Reader> in;
  std::unique_ptr<Writer> out;
  std::unique_ptr<Writer> err;
  std::shared_ptr<Interrupt> interrupt;  // installs its SIGINT handler on first use
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
};

// The console of this process: tests the terminals, wraps the streams, creates the interrupt
// and reads the current directory.
Console make_console();

// A writer over a file descriptor; failures (a closed pipe among them) are returned.
std::unique_ptr<Writer> fd_writer(int fd);
// A reader over a file descriptor.
std::unique_ptr<Reader> fd_reader(int fd);

// The Ctrl-C interrupt: no SIGINT handler exists until the first wait_for or triggered; from
// then on SIGINT wakes waits through a self-pipe instead of ending the process. Should the
// handler fail to install, the interrupt counts as triggered at once.
std::shared_ptr<Interrupt> make_interrupt();

}  // namespace ov::app
