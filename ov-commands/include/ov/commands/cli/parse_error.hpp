#pragma once
// The command-line parser's error value: what went wrong (its kind) and the whole text the
// program prints for it. Help and version displays travel the same way, as errors of their own
// kinds, so the program entry alone chooses the stream and the exit code.

#include <expected>
#include <string>
#include <string_view>

namespace ov::cli {

// The kinds of parse outcome other than success.
enum class ParseErrorKind {
  invalid_value,              // a value outside its list or range, or an empty path
  unknown_argument,           // an option or positional the command does not define
  invalid_subcommand,         // a word that is no subcommand (or a reader met an unknown name)
  too_many_values,            // a value given to a flag, or one value too many
  too_few_values,             // fewer values than the argument needs
  argument_conflict,          // two arguments that cannot go together, or one given twice
  missing_required_argument,  // a required argument (or group) was not given
  missing_subcommand,         // a command that requires a subcommand got options only
  invalid_utf8,               // a text argument that is not valid UTF-8
  display_help,               // -h, --help or the help subcommand: help on stdout, exit 0
  display_help_on_missing,    // a command run without any argument shows its help: stderr, 2
  display_version,            // -V or --version: the version line on stdout, exit 0
};

class ParseError {
 public:
  ParseError(ParseErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  // An error built from a message alone: its text is "error: {message}\n".
  static ParseError raw(ParseErrorKind kind, std::string_view message);
  // "the following required argument was not provided: {id}", for readers.
  static ParseError missing_required(std::string_view id);
  // "a subcommand is required but one was not provided", for readers.
  static ParseError missing_subcommand();
  // "the subcommand '{name}' wasn't recognized", for readers.
  static ParseError unrecognized_subcommand(std::string_view name);

  ParseErrorKind kind() const { return kind_; }
  // The complete text to print, ending with a line feed.
  const std::string& text() const { return text_; }
  // Help or version asked for: printed on standard output with exit code 0.
  bool is_display() const {
    return kind_ == ParseErrorKind::display_help || kind_ == ParseErrorKind::display_version;
  }
  // 0 for a help or version display, 2 for everything else.
  int exit_code() const { return is_display() ? 0 : 2; }

 private:
  ParseErrorKind kind_;
  std::string text_;
};

// What readers return: the typed value or the parser's error.
template <class T>
using Parsed = std::expected<T, ParseError>;

inline std::unexpected<ParseError> parse_fail(ParseError error) {
  return std::unexpected<ParseError>(std::move(error));
}

}  // namespace ov::cli
