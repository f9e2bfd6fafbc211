#pragma once
// Runs a program on a pseudo-terminal, as a user at a terminal would: what it shows is read,
// text is typed once a prompt appears, and Ctrl-C is a SIGINT sent to the child.

#include <string>

#include "process_runner.hpp"

namespace ov::test {

struct TerminalScript {
  std::string wait_for;    // type (or interrupt) once the terminal has shown this text
  std::string typed;       // what the user types then
  bool interrupt = false;  // send SIGINT instead of typing, once the echo is off
};

struct TerminalResult {
  int exit_code = -1;         // the exit status, or 128 + the signal that ended it
  std::string shown;          // everything the terminal displayed (program output and echo)
  bool echo_after = false;    // the terminal's echo was on once the program ended
  bool saw_echo_off = false;  // the echo was off while the program waited for input
};

// Standard input, output and error of the child are the terminal.
TerminalResult run_in_terminal(const std::string& program, const ProcessOptions& options,
                               const TerminalScript& script);

}  // namespace ov::test
