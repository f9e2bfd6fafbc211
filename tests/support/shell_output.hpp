#pragma once
// The standard output of a shell command line, for tests that compare with a real tool.

#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>

namespace ov::testing {

// What `command`, run by /bin/sh, writes to standard output, when it exits with a status of at
// most `highest_success`; nullopt when it cannot run or ends otherwise.
inline std::optional<std::string> shell_output(const std::string& command,
                                               int highest_success = 0) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > highest_success) return std::nullopt;
  return out;
}

}  // namespace ov::testing
