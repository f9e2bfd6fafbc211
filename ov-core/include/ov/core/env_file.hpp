#pragma once
// Environment files as their two readers take them: systemd's EnvironmentFile= and a POSIX shell
// that sources the file. The program writes a value only in a form both read back exactly as the
// text it wrote, reads a kept file as systemd gives it to the service, and writes no variable
// that cannot be one string of the service's environment.
//
// The versions of systemd in use read a file alike but for one rule: up to systemd 253 a
// backslash at the end of a comment continues the comment over the next line; from 254 on a
// comment ends at its line's end whatever it ends with. `read_as` reads a text as one version;
// `assignments`, `read`, `value_of` and `with_managed_lines` take a text as every version reads
// it, and write only what every version reads alike: a writer removes an assignment any version
// finds, so that the first run writes the text a second run keeps.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

namespace ov::env_file {

// How a value stands in the file.
enum class Form {
  unquoted,  // NAME=value
  // One word of NAME="word word …", written by `double_quoted`, which a unit's command line
  // splits into arguments as $NAME.
  argument,
};

// The first character of a value that a reader takes otherwise than written.
struct ValueFault {
  char32_t character;     // U+FFFD for bytes that are not UTF-8
  std::size_t position;   // in characters, from 1; 0 for an empty argument, which has none
  std::string_view what;  // "a backslash", "a blank", …
  std::string_view why;   // which reader takes it otherwise, and how
  Form form;
};

// None when both readers read the value back exactly in that form; the empty value is one of
// those unquoted, and never an argument.
std::optional<ValueFault> value_fault(std::string_view value, Form form);
inline std::optional<ValueFault> unquoted_value_fault(std::string_view value) {
  return value_fault(value, Form::unquoted);
}

// "a backslash (U+005C) at character 4: {why}, so it cannot stand unquoted in an environment
// file"; with an item, "… at character 4 of item 2: …".
std::string describe(const ValueFault& fault, std::optional<std::size_t> item = std::nullopt);

// The value between double quotes, with "\", the double quote, "$" and "`" escaped by a
// backslash: systemd and a shell both read it back exactly when it has no control character and
// is text systemd accepts.
std::string double_quoted(std::string_view value);

// The kernel's limit on one string of a process's environment, "NAME=value" and its closing NUL
// (MAX_ARG_STRLEN): a longer one makes the service's start fail, and systemd drops one longer
// than the whole environment may be, so the service starts without it.
inline constexpr std::size_t max_string_bytes = 128 * 1024;

// Why NAME=value is not one string of an environment: "TOKEN=… 200007 bytes long with its
// closing NUL, over the kernel's limit of 131072 bytes (128 KiB) for one environment string".
std::optional<std::string> string_size_fault(std::string_view name, std::string_view value);

// One variable as systemd gives it to the service.
struct Variable {
  std::string name;
  std::string value;
  friend bool operator==(const Variable&, const Variable&) = default;
};

// Letters, digits and "_", not beginning with a digit: systemd drops an assignment to any other
// name ("export NAME", "1A", "A B").
bool is_variable_name(std::string_view name);

// The bytes of a text from `begin` to `end`.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// One assignment as systemd's parser finds it in a file, before it judges the name and value.
struct Assignment {
  std::string key;    // the bytes before "=", its trailing blanks dropped: a name or not
  std::string value;  // as systemd reads it: quotes removed, escapes taken, lines joined
  // From the start of its first line to past the line end that ends it (every line a backslash
  // or a quote continued it over), or to the text's end.
  std::size_t begin = 0;
  std::size_t end = 0;
  Span span() const { return {begin, end}; }
};

// Every assignment of a file's text that a version of systemd finds, in order, whatever its name or
// bytes, whole as the newest version reads it. One that an older version takes into a comment
// ending in a backslash is among them: every version reads what `with_managed_lines` writes as the
// newest does. One that only an older version finds begins inside a value the newest reads over
// several lines, and is that value's bytes. Comments and lines without "=" are no assignments,
// and may hold any bytes.
std::vector<Assignment> assignments(std::string_view text);

// The first version of systemd that ends a comment at its line's end, a backslash before the
// line end or not.
inline constexpr int comment_ends_at_line_end_since = 254;

// The variables systemd's EnvironmentFile= reads from the file's text, in the order they were
// first set, each with the value of its last assignment; assignments to names that are not valid
// variable names are dropped, as systemd drops them. Fails, naming the line, when systemd refuses
// the whole file: a NUL byte, or a name or value that is not UTF-8 to it (noncharacters
// included). `read_as` reads as the given version of systemd does; `read` as the newest does,
// and fails where an older version reads the text otherwise: "line 1: a comment ends in a
// backslash, which systemd 253 and earlier take to continue it over the next line and systemd 254
// and later do not, so only systemd 254 and later read line 2".
Result<std::vector<Variable>> read_as(std::string_view text, int systemd_version);
Result<std::vector<Variable>> read(std::string_view text);

// The value every version of systemd reads for `name`: none when one refuses the file, the
// variable is not set, or the versions read it otherwise. Whether NAME=value fits the service's
// environment is string_size_fault's.
std::optional<std::string> value_of(std::string_view text, std::string_view name);

// The value every version of systemd reads for `name`, none where none sets it or every version
// refuses the file. Fails where the versions read it otherwise (another value, none, or a refusal
// of the file the others read), naming as `read` does the comment ending in a backslash nearest
// before where it is set: "line 1: a comment ends in a backslash, … so only systemd 254 and later
// read line 2".
Result<std::optional<std::string>> agreed_value(std::string_view text, std::string_view name);

// A line of a user's file that an older version of systemd took into a comment ending in a
// backslash before it, and reads in the text `with_managed_lines` writes.
struct NewlyRead {
  std::size_t line;           // in the file as it was, from 1
  std::string_view versions;  // "systemd 253 and earlier"
  friend bool operator==(const NewlyRead&, const NewlyRead&) = default;
};

// "line 3 followed a comment that ends in a backslash, which systemd 253 and earlier took to
// continue over it; they read line 3 now, as systemd 254 and later do".
std::string describe(const NewlyRead& line);

// What `with_managed_lines` writes, and the lines of the user's that an older version reads in it
// and did not read before: where the blank line put after a comment, or a removed range, ended
// the comment that took them in. A writer tells the user of each, since the service those
// versions run gets what they set from now on.
struct ManagedText {
  std::string text;
  std::vector<NewlyRead> newly_read;
};

// A user's environment file with the program's own lines after it: `current` without the
// `removed` ranges (whole assignments, as `assignments` gives them, or whole lines), its last line
// ended, then `managed`. Every byte kept is the user's as it was; where a comment of the user's
// ends in a backslash and a line end, and an older systemd would take the line after it (the
// user's, or the first managed line) into the comment, a blank line is put after the comment,
// ended as the comment's line is: the older version takes in the blank line, and every version
// reads what the newest reads. The result is read back as every version of systemd reads it:
// every variable of `managed` as `managed` alone gives it, and every variable of the user's as
// the newest systemd read it in `current`, the file as it was when the writer decided (each
// assignment that begins outside the removed ranges), and nothing else. Fails, naming the line of
// `current` that stops it, when systemd would refuse the user's text, when its end would take in
// the lines after it (a value continued by a backslash, a quote that is not closed), or when a
// removed range ended a value continued over it, so that it would take in the user's line after
// it: "line 1: the value of B continues over the next line, so once the old managed lines after
// it are removed systemd would read line 5, which sets C, as part of the value".
Result<ManagedText> with_managed_lines(std::string_view current, std::vector<Span> removed,
                                       std::string_view managed);

}  // namespace ov::env_file
