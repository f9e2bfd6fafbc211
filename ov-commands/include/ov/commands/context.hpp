#pragma once
// What every command handler and the API layer receive: one per command invocation.

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "ov/commands/transport.hpp"

namespace ov {

// A byte sink with one operation: write a whole byte string, or fail with an I/O error.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual Result<void> write(std::string_view bytes) = 0;
  virtual Result<void> flush() { return {}; }
};

// A byte source: reads up to `max` bytes; an empty result is the end of the input.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<std::string> read(std::size_t max) = 0;
};

// Waits for Ctrl-C. `wait_for` returns true when Ctrl-C came within the timeout. The first use
// installs the signal handler; until then Ctrl-C ends the process as usual.
class Interrupt {
 public:
  virtual ~Interrupt() = default;
  virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
  virtual bool triggered() = 0;
  // True once a command has waited on Ctrl-C, so the handler is installed; the command layer's
  // waits then end on Ctrl-C as well.
  virtual bool listening() const { return false; }
  // Listens for Ctrl-C from now until `stop`, forgetting any earlier one: the handler is
  // installed for this span alone, so outside it Ctrl-C ends the process as usual. Meanwhile
  // `triggered` tells whether Ctrl-C came (or the handler could not be installed), and the
  // transport abandons a transfer under way when it does.
  virtual void listen() {}
  virtual void stop() {}
};

// Listens on the interrupt (when there is one) for the life of the scope.
class ListenScope {
 public:
  explicit ListenScope(Interrupt* interrupt) : interrupt_(interrupt) {
    if (interrupt_) interrupt_->listen();
  }
  ~ListenScope() {
    if (interrupt_) interrupt_->stop();
  }
  ListenScope(const ListenScope&) = delete;
  ListenScope& operator=(const ListenScope&) = delete;

 private:
  Interrupt* interrupt_;
};

struct CommandContext {
  std::shared_ptr<api::Transport> transport;
  std::unique_ptr<Writer> out;  // results: tables, key-value blocks, JSON
  std::unique_ptr<Writer> err;  // error lines, prompts, progress lines
  std::unique_ptr<Reader> in;
  std::shared_ptr<Interrupt> interrupt;  // may be null in tests
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  bool json = false;     // --output json
  bool no_wait = false;  // --no-wait
  std::filesystem::path cwd = ".";
  std::filesystem::path cache_dir;
  // The environment variable that chose `cache_dir` (XDG_CACHE_HOME or HOME), which a refusal of
  // another user's cache names as the one to change.
  std::string cache_dir_chosen_by = "HOME";
  std::chrono::milliseconds poll_interval{2000};
};

}  // namespace ov
