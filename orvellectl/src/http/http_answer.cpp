/*
 * Collects an HTTP answer from the header lines and body chunks libcurl hands over, within a byte
 * limit for each. header_line counts every header byte, interim answers included, and restarts the
 * header list at each status line. It marks the head complete at the blank line. Each method
 * records why it refused and returns false, which ends the exchange.
 */
#include "ov/app/http_answer.hpp"

#include "ov/core/ascii.hpp"
#include "ov/core/file_io.hpp"

namespace ov::http {
namespace {

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

bool AnswerReader::header_line(std::string_view line) {
  // Interim answers and endless header lines must not grow memory without end either.
  header_bytes_ += line.size();
  if (header_bytes_ > max_bytes_) {
    refused_ = Error::facility("answer headers over " + lib::size_text(max_bytes_));
    return false;
  }
  // A later status line, as after an interim answer, drops the earlier answer's headers.
  if (line.starts_with("HTTP/")) {
    response_.headers.clear();
    headers_complete_ = false;
    return true;
  }
  if (line == "\r\n" || line == "\n") {
    headers_complete_ = true;
    return true;
  }
  const auto colon = line.find(':');
  // Lines with no name before a colon are skipped.
  if (colon == std::string_view::npos || colon == 0) return true;
  std::string name = ascii::to_lower(line.substr(0, colon));
  std::string value(trim_ows(line.substr(colon + 1)));
  for (const unsigned char c : value) {
    // A value holding any byte outside printable ASCII and tab is kept empty: the header's name
    // stays listed.
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) {
      value.clear();
      break;
    }
  }
  response_.headers.emplace_back(std::move(name), std::move(value));
  return true;
}

bool AnswerReader::body_bytes(std::string_view bytes) {
  if (lib::append_within(response_.body, bytes, max_bytes_)) return true;
  refused_ = Error::facility("answer body over " + lib::size_text(max_bytes_));
  return false;
}

}  // namespace ov::http
