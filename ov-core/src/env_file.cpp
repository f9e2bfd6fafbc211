// Our own table: no library reads a value as both systemd's EnvironmentFile= and a sourcing shell
// do, and a value is written only where the two readers give back exactly what was written.
#include "ov/core/env_file.hpp"

#include <fmt/format.h>

#include <string_view>

#include "ov/core/utf8.hpp"

namespace ov::env_file {
namespace {

enum class Where {
  anywhere,
  // A shell's tilde prefix in an assignment: the value's first character, or one after a colon.
  tilde_prefix,
};

struct Rule {
  std::u32string_view characters;
  Where where;
  std::string_view what;
  std::string_view why;
};

// systemd.exec(5): an unquoted value keeps the shell's backslash escapes (a backslash at the end
// of a line joins the next), drops blanks at either end, and opens a quoted value at a quote;
// the file must be UTF-8 without NUL, the byte-order mark or noncharacters. The shell's word
// rules: in an assignment it removes quotes and backslashes, expands "$", runs "`", ends the
// word at a blank or an operator, and expands a tilde prefix.
//
// Not in the table, since neither reader takes them otherwise in such a value: "#" opens a
// comment only at the start of a word or a line, which a value after "NAME=" without blanks
// never is; "*", "?", "[" and braces are not expanded in an assignment; "%", "=", "!" and every
// other character stand for themselves.
constexpr Rule rules[] = {
    {U"\\", Where::anywhere, "a backslash",
     "systemd and a shell take it as an escape, and one at the end joins the next line"},
    {U"\"'", Where::anywhere, "a quote", "a shell removes it, and systemd does at the start"},
    {U"$", Where::anywhere, "a dollar sign", "a shell expands it"},
    {U"`", Where::anywhere, "a backtick", "a shell runs the command it opens"},
    {U";&|<>()", Where::anywhere, "a shell operator",
     "a shell ends the assignment there and runs what follows"},
    {U" ", Where::anywhere, "a blank",
     "a shell ends the value there, and systemd drops blanks at either end"},
    {U"~", Where::tilde_prefix, "a tilde", "a shell expands it to a home directory"},
    {U"\uFEFF", Where::anywhere, "a byte-order mark",
     "systemd does not accept it in an environment file"},
};

constexpr bool is_noncharacter(char32_t c) {
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::optional<ValueFault> unquoted_value_fault(std::string_view value) {
  char32_t previous = 0;
  std::size_t position = 0;
  for (std::size_t pos = 0; pos < value.size();) {
    const utf8::Decoded d = utf8::decode_at(value, pos);
    pos += d.length;
    ++position;
    const char32_t c = d.code_point;
    if (!d.valid) {
      return ValueFault{c, position, "bytes that are not UTF-8",
                        "systemd does not accept them in an environment file"};
    }
    if (utf8::is_control(c)) {
      return ValueFault{c, position, "a control character",
                        "it ends the line or is read otherwise"};
    }
    if (is_noncharacter(c)) {
      return ValueFault{c, position, "a noncharacter",
                        "systemd does not accept it in an environment file"};
    }
    for (const Rule& rule : rules) {
      if (rule.characters.find(c) == std::u32string_view::npos) continue;
      if (rule.where == Where::tilde_prefix && position != 1 && previous != U':') continue;
      return ValueFault{c, position, rule.what, rule.why};
    }
    previous = c;
  }
  return std::nullopt;
}

std::string describe(const ValueFault& fault) {
  return fmt::format(
      "{} ({}) at character {}: {}, so it cannot stand unquoted in an environment file", fault.what,
      utf8::code_point_label(fault.character), fault.position, fault.why);
}

}  // namespace ov::env_file
