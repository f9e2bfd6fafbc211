#pragma once
// What the HTTP transport keeps of an answer while it arrives: its header lines and its body,
// both bounded, so that a hostile server can neither exhaust memory nor smuggle a header value.

#include <cstddef>
#include <optional>
#include <string_view>

#include "ov/commands/transport.hpp"
#include "ov/core/error.hpp"

namespace ov::http {

class AnswerReader {
 public:
  // Keeps at most `max_bytes` of body, and as much again of header lines.
  explicit AnswerReader(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Takes one header line as received, line break included. A status line starts the headers
  // anew (an interim answer came before); names are kept in lower case, a value that is not
  // visible ASCII, blanks and tabs as the empty text. False once the lines pass the limit.
  bool header_line(std::string_view line);

  // Appends body bytes; false (nothing appended) once the body would pass the limit.
  bool body_bytes(std::string_view bytes);

  // The empty line that ends the headers has been seen.
  bool headers_complete() const { return headers_complete_; }
  // Why the answer was refused: "answer body over {limit}" or "answer headers over {limit}".
  const std::optional<Error>& refused() const { return refused_; }
  // The answer so far; its status is set by the caller.
  api::ApiResponse& response() { return response_; }

 private:
  std::size_t max_bytes_;
  std::size_t header_bytes_ = 0;
  bool headers_complete_ = false;
  std::optional<Error> refused_;
  api::ApiResponse response_;
};

}  // namespace ov::http
