// The process entry of orvellectl.

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <new>

#include "ov/app/console.hpp"
#include "ov/app/run.hpp"
#include "ov/core/inherited_descriptors.hpp"

int main(int argc, char** argv) {
  // Before anything opens a file or a socket: a closed standard descriptor must not be reused.
  ov::app::claim_standard_descriptors();
  // What the caller opened for the program, known before the program opens anything of its own:
  // a path typed for a file to write that leads to one of these is written through it.
  ov::lib::remember_inherited_descriptors();
  // A crash must never leave a core file holding the API token.
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // A closed pipe is a write error of the command, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  // So is a file-size limit (ulimit -f): the write fails with EFBIG, which the command reports
  // naming its path, where the signal would end the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return ov::app::run(argc, argv) & 0xff;
  } catch (const std::bad_alloc&) {
    // Nothing is allocated on this path: the memory is gone.
    static constexpr char message[] = "error: out of memory\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
    return 1;
  }
}
