// The process entry of orvellectl.

#include <csignal>

#include "ov/app/run.hpp"

int main(int argc, char** argv) {
  // A closed pipe is a write error of the command, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  return ov::app::run(argc, argv) & 0xff;
}
