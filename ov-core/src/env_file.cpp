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

bool is_one_of(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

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
};

// The versions of systemd's reader in use, oldest first: each reads as the one before it but for
// the rule it changed. systemd 254 (2023) ends a comment at its line's end whatever it ends with;
// before it, a backslash at a comment's end continued the comment over the next line.
struct Reading {
  int since;                      // the first version that reads so
  std::string_view versions;      // as messages name them
  bool continues_escaped_comments;
};
constexpr Reading readings[] = {
    {0, "systemd 253 and earlier", true},
    {comment_ends_at_line_end_since, "systemd 254 and later", false},
};
constexpr const Reading& newest = readings[std::size(readings) - 1];

const Reading& reading_of(int version) {
  const Reading* out = &readings[0];
  for (const Reading& r : readings) {
    if (r.since <= version) out = &r;
  }
  return *out;
}

// What systemd's parser makes of a text, and the state it is left in at the text's end.
struct Parse {
  std::vector<Assignment> assignments;
  // Where a line begins that follows a comment ending in a backslash and its line end (LF, or a
  // CR alone): a reading that continues such a comment takes that line into it.
  std::vector<std::size_t> after_escaped_comments;
  State end_state = State::pre_key;
  std::size_t open_at = 0;  // where the construct open at the end began (its line's start)
  std::string open_key;     // the key of an assignment open at the end
};

// systemd's reading (parse_env_file_internal), state by state and byte by byte, in the version
// `reading` stands for: blanks and newlines are the ASCII ones, a CR ends a line as an LF does,
// "#" and ";" open a comment only where a name could begin, a backslash in a comment escapes the
// byte after it (up to 253 a line end too, which continues the comment), a name ends at "=", an
// unquoted value keeps backslash escapes and loses its trailing blanks, single quotes keep
// everything, double quotes take escapes of the four characters the shell escapes there, and
// quoted and unquoted pieces join into one value. Names and values are judged afterwards.
Parse parse_text(std::string_view text, const Reading& reading = newest) {
  constexpr std::string_view blanks = " \t\n\r";
  constexpr std::string_view newlines = "\n\r";
  constexpr std::string_view comment_openers = "#;";
  constexpr std::string_view escaped_in_double_quotes = "\"\\`$";
  constexpr std::size_t none = std::string::npos;

  Parse out;
  State state = State::pre_key;
  std::string key;
  std::string value;
  std::size_t key_blanks = none;    // where the key's trailing blanks begin
  std::size_t value_blanks = none;  // where the unquoted value's trailing blanks begin
  std::size_t line_start = 0;       // of the line being read
  std::size_t begin = 0;            // the line start of the assignment or comment being read

  // `end`: past the byte that ends the assignment, and past the LF of a CR LF.
  const auto push = [&](bool drop_trailing_blanks, std::size_t end) {
    if (key_blanks != none) key.resize(key_blanks);
    if (drop_trailing_blanks && value_blanks != none) value.resize(value_blanks);
    if (end < text.size() && text[end - 1] == '\r' && text[end] == '\n') ++end;
    out.assignments.push_back({std::move(key), std::move(value), begin, end});
    key.clear();
    value.clear();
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

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (state) {
      case State::pre_key:
        if (is_one_of(comment_openers, c)) {
          state = State::comment;
          begin = line_start;
        } else if (!is_one_of(blanks, c)) {
          state = State::key;
          begin = line_start;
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
          push(false, i + 1);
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
          push(true, i + 1);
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
        // A CR LF after the backslash: the LF ends the comment in every version.
        if (c == '\n' || (c == '\r' && !text.substr(i + 1).starts_with('\n'))) {
          out.after_escaped_comments.push_back(i + 1);
        }
        state = is_one_of(newlines, c) && !reading.continues_escaped_comments ? State::pre_key
                                                                               : State::comment;
        break;
    }
    if (c == '\n' || c == '\r') line_start = i + 1;
  }
  out.end_state = state;
  out.open_at = begin;
  switch (state) {
    case State::pre_value:
    case State::value:
    case State::value_escape:
    case State::single_quote:
    case State::double_quote:
    case State::double_quote_escape:
      out.open_key = key;
      push(state == State::value, text.size());
      break;
    default: break;
  }
  return out;
}

// The line (from 1) of a byte of the text.
std::size_t line_of(std::string_view text, std::size_t at) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Why systemd refuses the whole file for this assignment: a name or value that is not UTF-8 to
// it, noncharacters included.
std::optional<std::string> assignment_refusal(const Assignment& a) {
  for (const auto& [part, text_of] : {std::pair{"name", &a.key}, std::pair{"value", &a.value}}) {
    if (const auto bad = unaccepted_character(*text_of)) {
      return fmt::format("the {} of {} holds {} ({}), for which systemd refuses the whole file",
                         part, utf8::decode_lossy(a.key), bad->second,
                         utf8::code_point_label(bad->first));
    }
  }
  return std::nullopt;
}

constexpr std::string_view nul_refusal =
    "holds a NUL byte (U+0000), for which systemd refuses the whole file";

// The variables of the parsed assignments as systemd gives them to the service, or why it
// refuses the file; `line` names the line of a byte of the text.
template <class LineOf>
Result<std::vector<Variable>> variables_of(std::string_view text, const Parse& parsed,
                                           LineOf line) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return fail_plain(fmt::format("line {} {}", line(nul), nul_refusal));
  }
  std::vector<Variable> variables;
  for (const Assignment& a : parsed.assignments) {
    if (auto refusal = assignment_refusal(a)) {
      return fail_plain(fmt::format("line {}: {}", line(a.begin), *refusal));
    }
    if (!is_variable_name(a.key)) continue;
    const auto same = std::ranges::find(variables, a.key, &Variable::name);
    if (same != variables.end()) {
      same->value = a.value;
    } else {
      variables.push_back({a.key, a.value});
    }
  }
  return variables;
}

}  // namespace

bool is_variable_name(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

namespace {

// The variables of a text as `reading` reads them, or why it refuses the file.
Result<std::vector<Variable>> read_with(std::string_view text, const Reading& reading) {
  return variables_of(text, parse_text(text, reading),
                      [&](std::size_t at) { return line_of(text, at); });
}

// The same variables with the same values, whatever order they were first set in: a service's
// environment is the same either way.
bool same_variables(std::vector<Variable> a, std::vector<Variable> b) {
  std::ranges::sort(a, {}, &Variable::name);
  std::ranges::sort(b, {}, &Variable::name);
  return a == b;
}

// Whether the line that begins at `at` is read on its own where a comment before it ends: not a
// blank line nor a comment line, which a version that takes it into the comment before reads as
// nothing too (a comment line ends as that comment would, its backslashes paired alike).
bool read_on_its_own(std::string_view text, std::size_t at) {
  const std::size_t first = text.find_first_not_of(" \t", at);
  return first != std::string_view::npos && !is_one_of("\n\r#;", text[first]);
}

// Why `older` reads the text otherwise than the newest version: a comment ending in a backslash
// that it continues over a line the newest reads on its own; the first, or with `near` the last
// one before that byte (the first where none is).
std::string difference(std::string_view text, const Reading& older,
                       std::optional<std::size_t> near = std::nullopt) {
  std::optional<std::size_t> chosen;
  for (const std::size_t after : parse_text(text).after_escaped_comments) {
    if (!read_on_its_own(text, after)) continue;
    if (chosen && (!near || after > *near)) break;
    chosen = after;
  }
  if (!chosen) {
    return fmt::format("{} read the file otherwise than {}", older.versions, newest.versions);
  }
  return fmt::format(
      "line {}: a comment ends in a backslash, which {} take to continue it over the next line "
      "and {} do not, so only {} read line {}",
      line_of(text, *chosen - 1), older.versions, newest.versions, newest.versions,
      line_of(text, *chosen));
}

// Where the variable is set last, as the newest version reads the text, else as the first older
// one that sets it does.
std::optional<std::size_t> where_set(std::string_view text, std::string_view name) {
  for (const Reading* reading = &newest;; --reading) {
    const std::vector<Assignment> set = parse_text(text, *reading).assignments;
    for (auto a = set.rbegin(); a != set.rend(); ++a) {
      if (a->key == name) return a->begin;
    }
    if (reading == &readings[0]) return std::nullopt;
  }
}

}  // namespace

std::vector<Assignment> assignments(std::string_view text) {
  return std::move(parse_text(text).assignments);
}

Result<std::vector<Variable>> read_as(std::string_view text, int systemd_version) {
  return read_with(text, reading_of(systemd_version));
}

Result<std::vector<Variable>> read(std::string_view text) {
  TRY_ASSIGN(auto variables, read_with(text, newest));
  for (const Reading& reading : readings) {
    if (&reading == &newest) continue;
    const auto theirs = read_with(text, reading);
    if (!theirs || !same_variables(*theirs, variables)) {
      return fail_plain(difference(text, reading));
    }
  }
  return variables;
}

Result<std::optional<std::string>> agreed_value(std::string_view text, std::string_view name) {
  // Each version's value of the variable; none where it refuses the file.
  using Value = std::optional<std::optional<std::string>>;
  const auto value_in = [&](const Reading& reading) -> Value {
    const auto variables = read_with(text, reading);
    if (!variables) return std::nullopt;
    const auto it = std::ranges::find(*variables, name, &Variable::name);
    return it == variables->end() ? std::nullopt : std::optional<std::string>(it->value);
  };
  const Value newest_value = value_in(newest);
  for (const Reading& reading : readings) {
    if (&reading != &newest && value_in(reading) != newest_value) {
      return fail_plain(difference(text, reading, where_set(text, name)));
    }
  }
  return newest_value.value_or(std::nullopt);
}

std::optional<std::string> value_of(std::string_view text, std::string_view name) {
  auto value = agreed_value(text, name);
  return value ? std::move(*value) : std::nullopt;
}

std::string describe(const NewlyRead& line) {
  return fmt::format(
      "line {0} followed a comment that ends in a backslash, which {1} took to continue over it; "
      "they read line {0} now, as {2} do",
      line.line, line.versions, newest.versions);
}

namespace {

// Sets `name` to `value` in a list of variables, where it stands or at the end.
void set_variable(std::vector<Variable>& variables, std::string_view name, std::string_view value) {
  const auto same = std::ranges::find(variables, name, &Variable::name);
  if (same != variables.end()) {
    same->value = value;
  } else {
    variables.push_back({std::string(name), std::string(value)});
  }
}

// `text` with a blank line after each comment of the first `user_size` bytes that ends in a
// backslash and a line end, where a version that continues such a comment would take in a line
// the newest version reads on its own: the blank line is what that version takes in, and every
// version reads it as nothing. It ends as the comment's line does.
std::string with_comments_ended(std::string_view text, std::size_t user_size) {
  std::string out;
  std::size_t at = 0;
  for (const std::size_t after : parse_text(text).after_escaped_comments) {
    if (after > user_size || !read_on_its_own(text, after)) continue;
    out.append(text.substr(at, after - at));
    out.push_back(text[after - 1]);
    at = after;
  }
  out.append(text.substr(at));
  return out;
}

// The lines of `current` outside the removed ranges that an older version takes into a comment
// ending in a backslash before them and the newest reads on its own, each the first line of what
// it holds (a line that an assignment continues over is that assignment's). In what
// with_managed_lines writes, every version reads them: a blank line ends each comment before a
// line read on its own.
template <class InRemoved>
std::vector<NewlyRead> newly_read_lines(std::string_view current, const Parse& before,
                                        InRemoved in_removed) {
  std::vector<NewlyRead> out;
  for (const Reading& reading : readings) {
    if (&reading == &newest) continue;
    for (const std::size_t at : parse_text(current, reading).after_escaped_comments) {
      if (in_removed(at) || !read_on_its_own(current, at)) continue;
      if (std::ranges::any_of(before.assignments,
                              [&](const Assignment& a) { return a.begin < at && at < a.end; })) {
        continue;
      }
      const NewlyRead line{line_of(current, at), reading.versions};
      if (std::ranges::find(out, line) == out.end()) out.push_back(line);
    }
  }
  return out;
}

}  // namespace

Result<ManagedText> with_managed_lines(std::string_view current, std::vector<Span> removed,
                                       std::string_view managed) {
  // The user's text: `current` without the removed ranges, each kept piece remembered with
  // where it stood, so that a fault is told at its line of `current`.
  std::ranges::sort(removed, {}, &Span::begin);
  std::string kept;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // (offset in kept, offset in current)
  std::size_t at = 0;
  for (const Span& span : removed) {
    if (span.begin > at) {
      pieces.emplace_back(kept.size(), at);
      kept.append(current.substr(at, span.begin - at));
    }
    at = std::max(at, std::min(span.end, current.size()));
  }
  if (at < current.size()) {
    pieces.emplace_back(kept.size(), at);
    kept.append(current.substr(at));
  }
  const auto line = [&](std::size_t kept_at) {
    const auto piece =
        std::ranges::upper_bound(pieces, kept_at, {}, [](const auto& p) { return p.first; });
    if (piece == pieces.begin()) return line_of(current, std::min(kept_at, current.size()));
    const auto& [kept_offset, current_offset] = *std::prev(piece);
    return line_of(current, std::min(current_offset + (kept_at - kept_offset), current.size()));
  };
  // Where a byte of `current` that no removed range holds stands in `kept`.
  const auto kept_offset_of = [&](std::size_t current_at) {
    const auto piece =
        std::ranges::upper_bound(pieces, current_at, {}, [](const auto& p) { return p.second; });
    if (piece == pieces.begin()) return current_at;
    const auto& [kept_offset, current_offset] = *std::prev(piece);
    return kept_offset + (current_at - current_offset);
  };
  const auto in_removed = [&](std::size_t current_at) {
    return std::ranges::any_of(removed, [&](const Span& span) {
      return span.begin <= current_at && current_at < span.end;
    });
  };
  const std::size_t kept_size = kept.size();

  // Its last line is ended, so that the managed lines begin a line of their own.
  if (!kept.empty() && !kept.ends_with('\n')) kept.push_back('\n');
  const Parse user = parse_text(kept);
  TRY(variables_of(kept, user, line));
  // The user's variables as systemd read them in the file as it was, when the writer decided:
  // every assignment that begins outside the removed ranges, as the newest version reads it. A
  // removed line that ended a value of the user's would let it take in the user's lines after
  // it, which the kept text alone does not show.
  const Parse before = parse_text(current);
  std::vector<Variable> expected;
  for (const Assignment& a : before.assignments) {
    if (!in_removed(a.begin) && is_variable_name(a.key)) set_variable(expected, a.key, a.value);
  }
  // Read back as every version of systemd will: each managed variable as the managed lines
  // alone give it, each of the user's as before, and nothing else.
  const std::string plain = kept + std::string(managed);
  std::string result = with_comments_ended(plain, kept.size());
  TRY_ASSIGN(const auto own, read(managed));
  auto users = expected;
  for (const Variable& v : own) set_variable(expected, v.name, v.value);
  const Reading* otherwise = nullptr;  // the first version that reads the result otherwise
  for (const Reading& reading : readings) {
    const auto got = read_with(result, reading);
    if (!otherwise && (!got || !same_variables(*got, expected))) otherwise = &reading;
  }
  if (!otherwise) {
    return ManagedText{std::move(result), newly_read_lines(current, before, in_removed)};
  }

  // What at the end of the user's text takes the lines after it.
  const std::size_t open_line = line(std::min(user.open_at, kept_size));
  switch (user.end_state) {
    case State::single_quote:
    case State::double_quote:
    case State::double_quote_escape:
      return fail_plain(fmt::format(
          "line {}: the value of {} opens a quote that is not closed, so systemd would read the "
          "lines added after it as part of the value",
          open_line, utf8::decode_lossy(user.open_key)));
    case State::value:
    case State::value_escape:
    case State::pre_value:
      return fail_plain(fmt::format(
          "line {}: the value of {} ends in a backslash, which joins the next line to it, so "
          "systemd would read the lines added after it as part of the value",
          open_line, utf8::decode_lossy(user.open_key)));
    default: break;
  }

  // A variable of the user's that systemd would read otherwise without the removed lines: a
  // value before them that continued over them now takes in the user's line after them.
  if (const auto got = read_with(plain, newest)) {
    const Parse read_back = parse_text(plain);
    for (const Variable& v : users) {
      if (std::ranges::find(own, v.name, &Variable::name) != own.end()) continue;
      const auto now = std::ranges::find(*got, v.name, &Variable::name);
      if (now != got->end() && now->value == v.value) continue;
      // Where its value was set: the last of the user's assignments of it.
      std::size_t set_at = 0;
      for (const Assignment& a : before.assignments) {
        if (a.key == v.name && !in_removed(a.begin)) set_at = a.begin;
      }
      const std::size_t set_line = line_of(current, set_at);
      const std::size_t kept_at = kept_offset_of(set_at);
      for (const Assignment& a : read_back.assignments) {
        if (!(a.begin < kept_at && kept_at < a.end)) continue;
        return fail_plain(fmt::format(
            "line {}: the value of {} continues over the next line, so once the old managed "
            "lines after it are removed systemd would read line {}, which sets {}, as part of "
            "the value",
            line(a.begin), utf8::decode_lossy(a.key), set_line, v.name));
      }
      return fail_plain(fmt::format(
          "line {}: the value of {} takes in old managed lines, so systemd would read it "
          "otherwise once they are removed",
          set_line, v.name));
    }
    for (const Assignment& a : read_back.assignments) {
      if (a.begin >= kept_size || !is_variable_name(a.key)) continue;
      if (std::ranges::find(expected, a.key, &Variable::name) != expected.end()) continue;
      return fail_plain(fmt::format(
          "line {}: once the old managed lines before it are removed, systemd would read {}, "
          "which it does not read in the file as it is",
          line(a.begin), a.key));
    }
  }
  return fail_plain(fmt::format(
      "line {}: {} would not read the lines added after it as they are written",
      line(kept_size == 0 ? 0 : kept_size - 1),
      otherwise == &newest ? std::string_view("systemd") : otherwise->versions));
}

}  // namespace ov::env_file
