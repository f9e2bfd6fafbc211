/*
 * Keeps a process-wide flag for each standard stream saying whether it is a terminal. shown_text
 * passes text through terminal_text only for a stream flagged as a terminal; otherwise it returns
 * the text unchanged.
 */
#include "ov/commands/output/terminal.hpp"

#include <atomic>

namespace ov::output {
namespace {

// One process writes to one pair of standard streams; the printers consult them from anywhere.
std::atomic<bool> out_terminal{false};
std::atomic<bool> err_terminal{false};

}  // namespace

void set_terminal_streams(bool out_is_terminal, bool err_is_terminal) {
  out_terminal = out_is_terminal;
  err_terminal = err_is_terminal;
}

bool is_terminal(Stream stream) { return stream == Stream::out ? out_terminal : err_terminal; }

std::string shown_text(std::string_view text, Stream stream, LineFeeds line_feeds) {
  if (!is_terminal(stream)) return std::string(text);
  return terminal_text(text, line_feeds);
}

// Saves the current flags before overriding them, and the destructor puts them back, so nested
// scopes unwind in reverse order.
ScopedTerminalStreams::ScopedTerminalStreams(bool out_is_terminal, bool err_is_terminal)
    : out_(is_terminal(Stream::out)), err_(is_terminal(Stream::err)) {
  set_terminal_streams(out_is_terminal, err_is_terminal);
}

ScopedTerminalStreams::~ScopedTerminalStreams() { set_terminal_streams(out_, err_); }

}  // namespace ov::output
