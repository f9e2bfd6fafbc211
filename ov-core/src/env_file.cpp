// Our own table: no library reads a value as both systemd's EnvironmentFile= and a sourcing shell
// do, and a value is written only where the two readers give back exactly what was written.
#include "ov/core/env_file.hpp"

#include <fmt/format.h>

#include <algorithm>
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
  // Why each form cannot hold the character; empty where the form holds it as it is.
  std::string_view unquoted;
  std::string_view argument;
};

// systemd.exec(5): an unquoted value keeps the shell's backslash escapes (a backslash at the end
// of a line joins the next), drops blanks at either end, and opens a quoted value at a quote.
// The shell's word rules: in an assignment it removes quotes and backslashes, expands "$", runs
// "`", ends the word at a blank or an operator, and expands a tilde prefix. Between double quotes
// (`double_quoted`) both readers take only the escapes of "\", the quote, "$" and "`", so these
// stand for themselves there; but a unit that runs `$NAME` splits the value again, at blanks,
// removing quotes and backslashes.
//
// Not in the table, since neither reader takes them otherwise in such a value: "#" opens a
// comment only at the start of a word or a line, which a value after "NAME=" without blanks
// never is; "*", "?", "[" and braces are not expanded in an assignment; "%", "=", "!" and every
// other character stand for themselves, the byte-order mark U+FEFF too (systemd refuses only
// noncharacters, U+FFFE and U+FFFF among them).
constexpr Rule rules[] = {
    {U"\\", Where::anywhere, "a backslash",
     "systemd and a shell take it as an escape, and one at the end joins the next line",
     "systemd takes it as an escape where it splits the value into arguments"},
    {U"\"'", Where::anywhere, "a quote", "a shell removes it, and systemd does at the start",
     "systemd removes it where it splits the value into arguments"},
    {U"$", Where::anywhere, "a dollar sign", "a shell expands it", ""},
    {U"`", Where::anywhere, "a backtick", "a shell runs the command it opens", ""},
    {U";&|<>()", Where::anywhere, "a shell operator",
     "a shell ends the assignment there and runs what follows", ""},
    {U" ", Where::anywhere, "a blank",
     "a shell ends the value there, and systemd drops blanks at either end",
     "systemd splits the value into arguments there"},
    {U"~", Where::tilde_prefix, "a tilde", "a shell expands it to a home directory", ""},
};

constexpr bool is_noncharacter(char32_t c) {
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

std::string_view why_in(const Rule& rule, Form form) {
  return form == Form::unquoted ? rule.unquoted : rule.argument;
}

}  // namespace

std::optional<ValueFault> value_fault(std::string_view value, Form form) {
  if (form == Form::argument && value.empty()) {
    return ValueFault{0, 0, "an empty text",
                      "systemd drops an empty word where it splits the value into arguments", form};
  }
  char32_t previous = 0;
  std::size_t position = 0;
  for (std::size_t pos = 0; pos < value.size();) {
    const utf8::Decoded d = utf8::decode_at(value, pos);
    pos += d.length;
    ++position;
    const char32_t c = d.code_point;
    if (!d.valid) {
      return ValueFault{c, position, "bytes that are not UTF-8",
                        "systemd does not accept them in an environment file", form};
    }
    if (utf8::is_control(c)) {
      return ValueFault{c, position, "a control character", "it ends the line or is read otherwise",
                        form};
    }
    if (is_noncharacter(c)) {
      return ValueFault{c, position, "a noncharacter",
                        "systemd does not accept it in an environment file", form};
    }
    for (const Rule& rule : rules) {
      const std::string_view why = why_in(rule, form);
      if (why.empty() || rule.characters.find(c) == std::u32string_view::npos) continue;
      if (rule.where == Where::tilde_prefix && position != 1 && previous != U':') continue;
      return ValueFault{c, position, rule.what, why, form};
    }
    previous = c;
  }
  return std::nullopt;
}

std::string describe(const ValueFault& fault, std::optional<std::size_t> item) {
  const std::string_view ending = fault.form == Form::unquoted
                                      ? "so it cannot stand unquoted in an environment file"
                                      : "so it cannot be one argument of a service's command line";
  if (fault.position == 0) {
    return fmt::format("{}{}: {}, {}", fault.what,
                       item ? fmt::format(" as item {}", *item) : std::string(), fault.why, ending);
  }
  return fmt::format("{} ({}) at character {}{}: {}, {}", fault.what,
                     utf8::code_point_label(fault.character), fault.position,
                     item ? fmt::format(" of item {}", *item) : std::string(), fault.why, ending);
}

std::string double_quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::string> string_size_fault(std::string_view name, std::string_view value) {
  // "NAME", "=", the value and the closing NUL.
  const std::size_t bytes = name.size() + 1 + value.size() + 1;
  if (bytes <= max_string_bytes) return std::nullopt;
  return fmt::format(
      "{}=… {} bytes long with its closing NUL, over the kernel's limit of {} bytes (128 KiB) for "
      "one environment string",
      name, bytes, max_string_bytes);
}

namespace {

// The first character of a text that systemd does not take as UTF-8, and what it is.
std::optional<std::pair<char32_t, std::string_view>> unaccepted_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    pos += d.length;
    if (!d.valid) return std::pair{d.code_point, std::string_view("bytes that are not UTF-8")};
    if (is_noncharacter(d.code_point)) {
      return std::pair{d.code_point, std::string_view("a noncharacter")};
    }
  }
  return std::nullopt;
}

// Letters, digits and "_", not beginning with a digit: systemd drops any other name.
bool is_variable_name(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool is_one_of(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

}  // namespace

// systemd 252's reading (parse_env_file_internal, load_env_file and the cleaning of the loaded
// list), state by state and byte by byte: blanks and newlines are the ASCII ones, a CR ends a
// line as an LF does, "#" and ";" open a comment only where a name could begin (and a backslash
// at its end continues it), a name ends at "=", an unquoted value keeps backslash escapes and
// loses its trailing blanks, single quotes keep everything, double quotes take escapes of the
// four characters the shell escapes there, and quoted and unquoted pieces join into one value.
Result<std::vector<Variable>> read(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return fail_plain(
        "the text holds a NUL byte (U+0000), for which systemd refuses the whole file");
  }
  constexpr std::string_view blanks = " \t\n\r";
  constexpr std::string_view newlines = "\n\r";
  constexpr std::string_view comment_openers = "#;";
  constexpr std::string_view escaped_in_double_quotes = "\"\\`$";
  constexpr std::size_t none = std::string::npos;
  enum class State {
    pre_key,
    key,
    pre_value,
    value,
    value_escape,
    single_quote,
    double_quote,
    double_quote_escape,
    comment,
    comment_escape,
  } state = State::pre_key;

  std::vector<Variable> variables;
  std::string key;
  std::string value;
  std::size_t key_blanks = none;    // where the key's trailing blanks begin
  std::size_t value_blanks = none;  // where the unquoted value's trailing blanks begin

  const auto push = [&](bool drop_trailing_blanks) -> Result<void> {
    if (key_blanks != none) key.resize(key_blanks);
    if (drop_trailing_blanks && value_blanks != none) value.resize(value_blanks);
    for (const auto& [part, text_of] : {std::pair{"name", &key}, std::pair{"value", &value}}) {
      if (const auto bad = unaccepted_character(*text_of)) {
        return fail_plain(fmt::format(
            "the {} of {} holds {} ({}), for which systemd refuses the whole file", part,
            utf8::decode_lossy(key), bad->second, utf8::code_point_label(bad->first)));
      }
    }
    if (is_variable_name(key)) {
      const auto same = std::ranges::find(variables, key, &Variable::name);
      if (same != variables.end()) {
        same->value = std::move(value);
      } else {
        variables.push_back({std::move(key), std::move(value)});
      }
    }
    key.clear();
    value.clear();
    return {};
  };

  // Appends `c` to a key or an unquoted value, noting where its trailing blanks begin.
  const auto keep = [&](std::string& into, std::size_t& trailing_blanks, char c) {
    if (!is_one_of(blanks, c)) {
      trailing_blanks = none;
    } else if (trailing_blanks == none) {
      trailing_blanks = into.size();
    }
    into.push_back(c);
  };

  for (const char c : text) {
    switch (state) {
      case State::pre_key:
        if (is_one_of(comment_openers, c)) {
          state = State::comment;
        } else if (!is_one_of(blanks, c)) {
          state = State::key;
          key_blanks = none;
          key.push_back(c);
        }
        break;
      case State::key:
        if (is_one_of(newlines, c)) {
          state = State::pre_key;
          key.clear();
        } else if (c == '=') {
          state = State::pre_value;
          value_blanks = none;
        } else {
          keep(key, key_blanks, c);
        }
        break;
      case State::pre_value:
        if (is_one_of(newlines, c)) {
          state = State::pre_key;
          TRY(push(false));
        } else if (c == '\'') {
          state = State::single_quote;
        } else if (c == '"') {
          state = State::double_quote;
        } else if (c == '\\') {
          state = State::value_escape;
        } else if (!is_one_of(blanks, c)) {
          state = State::value;
          value.push_back(c);
        }
        break;
      case State::value:
        if (is_one_of(newlines, c)) {
          state = State::pre_key;
          TRY(push(true));
        } else if (c == '\\') {
          state = State::value_escape;
          value_blanks = none;
        } else {
          keep(value, value_blanks, c);
        }
        break;
      case State::value_escape:
        // An escaped line end joins the next line.
        state = State::value;
        if (!is_one_of(newlines, c)) value.push_back(c);
        break;
      case State::single_quote:
        if (c == '\'') {
          state = State::pre_value;
        } else {
          value.push_back(c);
        }
        break;
      case State::double_quote:
        if (c == '"') {
          state = State::pre_value;
        } else if (c == '\\') {
          state = State::double_quote_escape;
        } else {
          value.push_back(c);
        }
        break;
      case State::double_quote_escape:
        state = State::double_quote;
        if (is_one_of(escaped_in_double_quotes, c)) {
          value.push_back(c);
        } else if (c != '\n') {
          value.push_back('\\');
          value.push_back(c);
        }
        break;
      case State::comment:
        if (c == '\\') {
          state = State::comment_escape;
        } else if (is_one_of(newlines, c)) {
          state = State::pre_key;
        }
        break;
      case State::comment_escape:
        // Whatever follows the backslash, a line end too, stays in the comment.
        state = State::comment;
        break;
    }
  }
  switch (state) {
    case State::pre_value:
    case State::value:
    case State::value_escape:
    case State::single_quote:
    case State::double_quote:
    case State::double_quote_escape: TRY(push(state == State::value)); break;
    default: break;
  }
  return variables;
}

std::optional<std::string> value_of(std::string_view text, std::string_view name) {
  auto variables = read(text);
  if (!variables) return std::nullopt;
  const auto it = std::ranges::find(*variables, name, &Variable::name);
  if (it == variables->end()) return std::nullopt;
  return std::move(it->value);
}

}  // namespace ov::env_file
