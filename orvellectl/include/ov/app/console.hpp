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
  bool stderr_is_terminal = false;  // decides how error lines show texts from a server
};

// Puts /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file or
// connection the program opens later takes its number (a table would go into the API
// connection). The console's stream over such a descriptor still acts closed: its reads and
// writes fail with "Bad file descriptor". Called first thing in main.
void claim_standard_descriptors();

// The console of this process: tests the terminals, wraps the streams, creates the interrupt
// and reads the current directory.
Console make_console();

// A writer over a file descriptor; failures (a closed pipe among them) are returned. It holds
// nothing back: each write reaches the descriptor at once, so the bytes a typed path sends through
// the same descriptor (`lib::PendingFile::begin_typed`) keep their place among the command's own.
std::unique_ptr<Writer> fd_writer(int fd);
// A reader over a file descriptor.
std::unique_ptr<Reader> fd_reader(int fd);
// A writer or reader whose every use fails with "Bad file descriptor": a closed standard stream.
std::unique_ptr<Writer> closed_writer();
std::unique_ptr<Reader> closed_reader();

// The Ctrl-C interrupt: no SIGINT handler exists until the first wait_for or triggered; from
// then on SIGINT wakes waits through a self-pipe instead of ending the process. Should the
// handler fail to install, the interrupt counts as triggered at once.
std::shared_ptr<Interrupt> make_interrupt();

}  // namespace ov::app
