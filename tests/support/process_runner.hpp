#pragma once
// Runs a program as a child process with a controlled environment and captures what it writes.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ov::test {

struct ProcessResult {
  int exit_code = -1;  // the exit status, or 128 + the signal that ended it
  int signal = 0;      // the signal that ended it; 0 when it exited
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::vector<std::string> args;           // without the program itself
  std::map<std::string, std::string> env;  // the child's whole environment
  std::string input;                       // written to standard input, then closed
  std::string cwd;                         // the child's working directory; empty: the caller's
  bool close_stdout = false;               // standard output is a pipe nobody reads
  // Asked while the child runs (after each read of its output, and every few milliseconds)
  // until it first holds; the child then gets one SIGINT, as Ctrl-C at a terminal sends it.
  std::function<bool(const ProcessResult& so_far)> interrupt_when;
};

// A condition for `interrupt_when`: the child's standard output has shown this text.
std::function<bool(const ProcessResult&)> once_out_shows(std::string text);

// Runs `program` and waits for it.
ProcessResult run_process(const std::string& program, const ProcessOptions& options);

}  // namespace ov::test
