#pragma once
// Label-matcher regular expressions, compiled with RE2 as Prometheus compiles them with Go's
// regexp (the same RE2 syntax), anchored at both ends.

#include <optional>
#include <string>
#include <string_view>

namespace ov::promql {

// Whether the anchored pattern matches the empty text, or the reason it does not compile.
struct RegexCheck {
  bool matches_empty = false;
  std::optional<std::string> error;
};

RegexCheck check_regex(std::string_view pattern);

}  // namespace ov::promql
