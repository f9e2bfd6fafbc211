#pragma once
// Whether standard output and standard error are terminals, and the form in which texts that
// came from a server or a file are shown there: a terminal obeys control characters, so they
// are written escaped; a file or a pipe gets the exact bytes.

#include <string>
#include <string_view>

#include "ov/core/quote.hpp"

namespace ov::output {

// The standard stream a text is written to.
enum class Stream { out, err };

// Records which streams are terminals; done once at start, before any command runs.
void set_terminal_streams(bool out_is_terminal, bool err_is_terminal);

// Whether the stream was recorded as a terminal (false until recorded).
bool is_terminal(Stream stream);

// On a terminal, the text with `ov::terminal_text`'s escapes; elsewhere the text unchanged.
std::string shown_text(std::string_view text, Stream stream, LineFeeds line_feeds);

// Records the streams for the life of the object and restores the previous record after it.
class ScopedTerminalStreams {
 public:
  ScopedTerminalStreams(bool out_is_terminal, bool err_is_terminal);
  ~ScopedTerminalStreams();
  ScopedTerminalStreams(const ScopedTerminalStreams&) = delete;
  ScopedTerminalStreams& operator=(const ScopedTerminalStreams&) = delete;

 private:
  bool out_;
  bool err_;
};

}  // namespace ov::output
