// The parse error's constructors for readers.

#include "ov/commands/cli/parse_error.hpp"

namespace ov::cli {

// These errors start with "error: " and end with a newline, but unlike the parser's make_error
// they carry no usage line or "--help" hint. For example, missing_required("path") gives "error:
// the following required argument was not provided: path\n".
ParseError ParseError::raw(ParseErrorKind kind, std::string_view message) {
  std::string text = "error: ";
  text += message;
  text += '\n';
  return ParseError(kind, std::move(text));
}

ParseError ParseError::missing_required(std::string_view id) {
  return raw(ParseErrorKind::missing_required_argument,
             std::string("the following required argument was not provided: ") + std::string(id));
}

ParseError ParseError::missing_subcommand() {
  return raw(ParseErrorKind::missing_subcommand,
             "a subcommand is required but one was not provided");
}

ParseError ParseError::unrecognized_subcommand(std::string_view name) {
  return raw(ParseErrorKind::invalid_subcommand,
             "the subcommand '" + std::string(name) + "' wasn't recognized");
}

}  // namespace ov::cli
