#pragma once
// A value written unquoted after "NAME=" in an environment file, as that file's two readers take
// it: systemd's EnvironmentFile= and a POSIX shell that sources the file. The program writes such
// a value only when both read back exactly the text it wrote.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ov::env_file {

// The first character of a value that a reader takes otherwise than written.
struct ValueFault {
  char32_t character;     // U+FFFD for bytes that are not UTF-8
  std::size_t position;   // in characters, from 1
  std::string_view what;  // "a backslash", "a blank", …
  std::string_view why;   // which reader takes it otherwise, and how
};

// None when both readers read the value back exactly; the empty value is one of those.
std::optional<ValueFault> unquoted_value_fault(std::string_view value);

// "a backslash (U+005C) at character 4: {why}, so it cannot stand unquoted in an environment file"
std::string describe(const ValueFault& fault);

}  // namespace ov::env_file
