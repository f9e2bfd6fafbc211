#include "regex.hpp"

#include <re2/re2.h>

namespace ov::promql {

namespace {

// Go's syntax has no "\C" (any byte), which RE2 accepts.
bool has_any_byte_escape(std::string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] == 'C') return true;
    ++i;
  }
  return false;
}

std::optional<std::string> compile_error(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(pattern, options);
  if (re.ok()) return std::nullopt;
  return re.error();
}

}  // namespace

RegexCheck check_regex(std::string_view pattern) {
  RegexCheck check;
  if (has_any_byte_escape(pattern)) {
    check.error = "invalid escape sequence \\C";
    return check;
  }
  // The pattern must stand alone before it is anchored: "a)|(b" is no pattern.
  if (auto error = compile_error(std::string(pattern))) {
    check.error = std::move(error);
    return check;
  }
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 anchored("^(?s:" + std::string(pattern) + ")$", options);
  if (!anchored.ok()) {
    check.error = anchored.error();
    return check;
  }
  check.matches_empty = RE2::FullMatch("", anchored);
  return check;
}

}  // namespace ov::promql
