/*
 * Checks the arguments of calls on app over a flat token list, where brackets are found only by
 * counting. The helpers treat (, [ and { alike and ), ] and } alike, and return token indexes or
 * half-open ranges that the checks read back. check_call splits the argument list at i + 3 and
 * applies rules by member and target: selector shape, click buttons, file names, shell keys on
 * desktop and literal asserts. Messages go to out.messages and shell-key findings to
 * out.shell_keys, each prefixed with the call's line.
 */
#include "check/arguments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "ov/core/ascii.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::runner_check {

namespace {

// Indexes past the end answer false, so callers may probe at + 1 or at + 3 without a bounds check.
bool is_punct(const Tokens& tokens, std::size_t at, std::string_view text) {
  return at < tokens.size() && tokens[at].kind == ScriptTokenKind::Punct && tokens[at].text == text;
}
bool is_kind(const Tokens& tokens, std::size_t at, ScriptTokenKind kind) {
  return at < tokens.size() && tokens[at].kind == kind;
}
// Bracket kinds are not told apart: a ( closed by ] balances just the same.
bool is_opening(const Tokens& tokens, std::size_t at) {
  return is_punct(tokens, at, "(") || is_punct(tokens, at, "[") || is_punct(tokens, at, "{");
}
bool is_closing(const Tokens& tokens, std::size_t at) {
  return is_punct(tokens, at, ")") || is_punct(tokens, at, "]") || is_punct(tokens, at, "}");
}
bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}
template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Whether the range is exactly one bracketed literal opened by `open_text`.
bool is_literal_range(const Tokens& tokens, Range range, std::string_view open_text) {
  // True only when the first token is the opener and its match is the last token, e.g. { a : 1 }
  // but not { } . x.
  if (range.first >= range.second || !is_punct(tokens, range.first, open_text)) return false;
  return matching_bracket(tokens, range.first) == range.second - 1;
}

// Members whose first argument (the first two for drag) is a selector or selector array.
constexpr std::array<std::string_view, 19> selector_members = {
    "find",   "fill",     "drag",      "click",      "clear",       "hover",       "check",
    "select", "scroll",   "upload",    "waitFor",    "readText",    "readTable",   "expectText",
    "expectValue", "expectTable", "expectImage", "expectHidden", "expectVisible"};

struct SelectorCheck {
  const Tokens& tokens;
  const std::string& member;
  ScriptTarget target;
  const std::optional<CheckContext>& context;
  std::vector<std::string>& messages;

  void selector(Range range, std::uint32_t line, bool nested) const {
    if (range.first >= range.second) return;
    // A lone string token is a CSS selector; desktop tests may pass one only to upload.
    if (range.second - range.first == 1 && is_kind(tokens, range.first, ScriptTokenKind::Str)) {
      if (target == ScriptTarget::Desktop && member != "upload") {
        messages.push_back(fmt::format(
            "line {}: CSS selector string is for browser tests; desktop tests select by "
            "{{ role, name }}, {{ text }}, {{ automationId }} or {{ ocr }}",
            line));
      }
      return;
    }
    // Any other expression, such as a variable or a call, is left unchecked.
    if (is_literal_range(tokens, range, "{")) {
      object(range.first, line, nested);
      return;
    }
    // An array inside a selector array is refused; a top-level array is split by argument before
    // it gets here.
    if (nested && is_literal_range(tokens, range, "[")) {
      messages.push_back(fmt::format("line {}: nested selector arrays are not allowed", line));
    }
  }

  void object(std::size_t open, std::uint32_t line, bool nested) const {
    const std::vector<std::string> keys = object_keys(tokens, open);
    static constexpr std::array<std::string_view, 5> browser_waits = {"url", "page", "dialog",
                                                                      "response", "download"};
    static constexpr std::array<std::string_view, 4> browser_fields = {"pierce", "xpath", "frame",
                                                                       "css"};
    static constexpr std::array<std::string_view, 4> desktop_fields = {"ocr", "window", "className",
                                                                       "automationId"};
    if (target == ScriptTarget::Desktop) {
      // Browser wait keys are refused only in a top-level waitFor object, not in one inside a
      // selector array.
      if (member == "waitFor" && !nested) {
        for (const std::string& key : keys)
          if (one_of(key, browser_waits))
            messages.push_back(fmt::format("line {}: app.waitFor({{ {} }}) is for browser tests", line, key));
      }
      if (member != "upload") {
        for (const std::string& key : keys)
          if (one_of(key, browser_fields))
            messages.push_back(fmt::format("line {}: selector field {} is for browser tests", line, key));
      }
    } else if (target == ScriptTarget::Browser) {
      // A top-level waitFor whose only key is window is allowed in browser tests: waitFor({
      // window: "x" }) passes, while click({ window: "x", role: "button" }) reports window.
      const bool window_wait = member == "waitFor" && !nested && keys.size() == 1;
      for (const std::string& key : keys) {
        if (!one_of(key, desktop_fields) || (window_wait && key == "window")) continue;
        messages.push_back(fmt::format("line {}: selector field {} is for desktop tests", line, key));
      }
    }
    // Without a context the file list is unknown, so image is not checked; only a plain string
    // value of image is compared.
    if (context) {
      if (auto image = string_property(tokens, open, "image"); image && !contains(context->files, *image)) {
        messages.push_back(fmt::format("line {}: {} is not one of the test's files", line, ov::quoted(*image)));
      }
    }
  }

  void argument(Range range, std::uint32_t call_line) const {
    if (range.first >= range.second) return;
    if (is_literal_range(tokens, range, "[")) {
      const std::vector<Range> elements = split_arguments(tokens, range.first);
      if (elements.empty()) {
        messages.push_back(fmt::format("line {}: selector array must not be empty", call_line));
        return;
      }
      // Past 8 selectors the message is added, but each element is still checked.
      if (elements.size() > 8) {
        messages.push_back(fmt::format("line {}: selector array has at most {} selectors", call_line, 8));
      }
      // Each element reports at its own token's line, which can differ from the call's in a
      // multi-line array.
      for (const Range& element : elements) selector(element, tokens[element.first].line, true);
      return;
    }
    selector(range, call_line, false);
  }
};

}  // namespace

// From an opener, the index of its matching closer; from a closer, that same index; from any other
// token, the closer of the first bracket group after it or the first unmatched closer. Nothing
// when the tokens end first.
std::optional<std::size_t> matching_bracket(const Tokens& tokens, std::size_t index) {
  if (index >= tokens.size()) return std::nullopt;
  if (is_closing(tokens, index)) return index;
  std::size_t depth = is_opening(tokens, index) ? 1 : 0;
  for (std::size_t at = index + 1; at < tokens.size(); ++at) {
    if (is_opening(tokens, at)) {
      ++depth;
    } else if (is_closing(tokens, at)) {
      if (depth < 2) return at;
      --depth;
    }
  }
  return std::nullopt;
}

// Half-open ranges between top-level commas, brackets excluded: for ( a , [ b , c ] ) at 0 they
// are [1,2) and [3,8). Empty pieces, as in () or a trailing comma, are dropped; an unclosed list
// keeps only the pieces before its last comma.
std::vector<Range> split_arguments(const Tokens& tokens, std::size_t open) {
  std::vector<Range> arguments;
  std::size_t start = open + 1;
  std::ptrdiff_t depth = 0;
  for (std::size_t at = open; at < tokens.size(); ++at) {
    if (is_opening(tokens, at)) {
      ++depth;
    } else if (is_closing(tokens, at)) {
      if (--depth == 0) {
        if (start < at) arguments.emplace_back(start, at);
        return arguments;
      }
    } else if (depth == 1 && is_punct(tokens, at, ",")) {
      if (start < at) arguments.emplace_back(start, at);
      start = at + 1;
    }
  }
  return arguments;
}

// A key is an identifier or string at depth 1 between { or , and one of :, , or }, so shorthand {
// role } and quoted keys count while values after : do not.
std::vector<std::string> object_keys(const Tokens& tokens, std::size_t open) {
  std::vector<std::string> keys;
  std::ptrdiff_t depth = 0;
  for (std::size_t at = open; at < tokens.size(); ++at) {
    if (is_opening(tokens, at)) {
      ++depth;
      continue;
    }
    if (is_closing(tokens, at)) {
      if (depth <= 1) break;
      --depth;
      continue;
    }
    if (depth != 1 || at == 0) continue;
    if (!is_kind(tokens, at, ScriptTokenKind::Ident) && !is_kind(tokens, at, ScriptTokenKind::Str)) continue;
    if ((is_punct(tokens, at - 1, "{") || is_punct(tokens, at - 1, ",")) &&
        (is_punct(tokens, at + 1, ":") || is_punct(tokens, at + 1, ",") || is_punct(tokens, at + 1, "}"))) {
      keys.push_back(tokens[at].text);
    }
  }
  return keys;
}

// The first top-level key whose value is a single string literal followed by , or }; a value such
// as "a" + b gives nothing.
std::optional<std::string> string_property(const Tokens& tokens, std::size_t open,
                                           std::string_view key) {
  if (is_closing(tokens, open)) return std::nullopt;
  std::size_t depth = 1;
  for (std::size_t at = open + 1; at < tokens.size(); ++at) {
    if (is_opening(tokens, at)) {
      ++depth;
      continue;
    }
    if (is_closing(tokens, at)) {
      if (depth < 2) return std::nullopt;
      --depth;
      continue;
    }
    if (depth != 1) continue;
    if (!is_kind(tokens, at, ScriptTokenKind::Ident) && !is_kind(tokens, at, ScriptTokenKind::Str)) continue;
    if (tokens[at].text == key && (is_punct(tokens, at - 1, "{") || is_punct(tokens, at - 1, ",")) &&
        is_punct(tokens, at + 1, ":") && is_kind(tokens, at + 2, ScriptTokenKind::Str) &&
        (is_punct(tokens, at + 3, ",") || is_punct(tokens, at + 3, "}"))) {
      return tokens[at + 2].text;
    }
  }
  return std::nullopt;
}

// The file names of the second argument: each string literal standing alone in an array literal,
// or a single string literal. For upload("#f", ["a.png", x]) that is ["a.png"]; anything else
// gives none.
std::vector<std::string> file_arguments(const Tokens& tokens, std::size_t open) {
  std::size_t depth = 1;
  std::size_t at = open + 1;
  // Skips the first argument up to its top-level comma; a list with one argument, or one that
  // never closes, has no files.
  for (;; ++at) {
    if (at >= tokens.size()) return {};
    if (is_opening(tokens, at)) {
      ++depth;
    } else if (is_closing(tokens, at)) {
      if (--depth == 0) return {};
    } else if (depth == 1 && is_punct(tokens, at, ",")) {
      break;
    }
  }
  const std::size_t first = at + 1;
  if (first >= tokens.size()) return {};
  auto ends_element = [&](std::size_t next) {
    return is_punct(tokens, next, ")") || is_punct(tokens, next, ",") || is_punct(tokens, next, "]");
  };
  if (is_punct(tokens, first, "[")) {
    std::vector<std::string> names;
    std::size_t inner = 1;
    for (std::size_t k = first + 1; k < tokens.size(); ++k) {
      if (is_opening(tokens, k)) {
        ++inner;
      } else if (is_closing(tokens, k)) {
        if (--inner == 0) break;
      } else if (inner == 1 && is_kind(tokens, k, ScriptTokenKind::Str) &&
                 (is_punct(tokens, k - 1, "[") || is_punct(tokens, k - 1, ",")) && ends_element(k + 1)) {
        names.push_back(tokens[k].text);
      }
    }
    return names;
  }
  if (is_kind(tokens, first, ScriptTokenKind::Str) && ends_element(first + 1)) return {tokens[first].text};
  return {};
}

// True when the first argument is a lone string or Other token followed by , or ), or when it
// starts with {.
bool is_literal_assert(const Tokens& tokens, std::size_t open) {
  if (!is_punct(tokens, open, "(") || open + 1 >= tokens.size()) return false;
  const ScriptToken& first = tokens[open + 1];
  if (first.kind == ScriptTokenKind::Str || first.kind == ScriptTokenKind::Other) {
    return is_punct(tokens, open + 2, ",") || is_punct(tokens, open + 2, ")");
  }
  return is_punct(tokens, open + 1, "{");
}

// "control" also matches ctrl and controlormeta; other names match exactly, against parts already
// lowercased.
bool has_modifier(std::span<const std::string> modifiers, std::string_view name) {
  for (const std::string& part : modifiers) {
    if (part == name) return true;
    if (name == "control" && (part == "ctrl" || part == "controlormeta")) return true;
  }
  return false;
}

std::optional<std::string> shell_key_warning(std::string_view chord) {
  std::vector<std::string> parts;
  // A chord that is only + names the plus key itself, where splitting would give two empty parts.
  if (utf8::trim(chord) == "+") {
    parts.emplace_back("+");
  } else {
    std::size_t start = 0;
    for (;;) {
      const std::size_t plus = chord.find('+', start);
      const std::string_view part = chord.substr(start, plus == std::string_view::npos ? plus : plus - start);
      // Parts are trimmed and lowercased, so " Ctrl + Alt + Del " reads as ctrl, alt, del.
      parts.push_back(ascii::to_lower(utf8::trim(part)));
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }
  // parts is never empty, so back() is defined; the last part is the key and all before it are
  // modifiers.
  const std::string& key = parts.back();
  const std::span<const std::string> modifiers(parts.data(), parts.size() - 1);
  static constexpr std::array<std::string_view, 4> system_keys = {"os", "win", "meta", "super"};
  bool shell = one_of(key, system_keys);
  for (std::string_view name : system_keys) shell = shell || has_modifier(modifiers, name);
  const bool control = has_modifier(modifiers, "control");
  const bool alt = has_modifier(modifiers, "alt");
  // E.g. Ctrl+Alt+Delete, Alt+Tab and Ctrl+Esc are shell chords, while Shift+Tab is not.
  shell = shell || ((key == "esc" || key == "escape") && (control || alt)) ||
          (key == "tab" && alt) || ((key == "del" || key == "delete") && control && alt);
  if (!shell) return std::nullopt;
  return ov::quoted(chord) + " goes to the Windows shell, not the app";
}

void check_call(const Tokens& tokens, std::size_t i, const std::string& member,
                ScriptTarget target, const std::optional<CheckContext>& context, CallOutput out) {
  const std::uint32_t line = tokens[i].line;
  // The argument list is expected at i + 3; split_arguments takes that token as its opener.
  const std::size_t open = i + 3;
  const std::vector<Range> arguments = split_arguments(tokens, open);
  if (one_of(member, selector_members)) {
    const SelectorCheck check{tokens, member, target, context, out.messages};
    // drag checks its first two arguments as selectors, the other members their first; absent
    // arguments are skipped.
    const std::size_t count = member == "drag" ? 2 : 1;
    for (std::size_t k = 0; k < count && k < arguments.size(); ++k) check.argument(arguments[k], line);
  }
  // Only an object-literal second argument with a plain string button is checked.
  if (member == "click" && arguments.size() >= 2 && is_literal_range(tokens, arguments[1], "{")) {
    if (auto button = string_property(tokens, arguments[1].first, "button");
        button && *button != "left" && *button != "right" && *button != "middle") {
      out.messages.push_back(fmt::format(
          "line {}: click: unknown button {} (expected \"left\", \"right\", or \"middle\")", line,
          ov::quoted(*button)));
    }
  }
  // expectImage always has its files checked; upload only when the target is not Desktop, so Any
  // counts too.
  const bool files_checked = member == "expectImage" || (member == "upload" && target != ScriptTarget::Desktop);
  if (files_checked && context) {
    for (const std::string& name : file_arguments(tokens, open)) {
      if (!contains(context->files, name))
        out.messages.push_back(fmt::format("line {}: {} is not one of the test's files", line, ov::quoted(name)));
    }
  }
  // On desktop only, and only when the first argument is a lone string literal; the finding goes
  // to shell_keys with its own code rather than to messages.
  if (target == ScriptTarget::Desktop && member == "press" && is_punct(tokens, open, "(") &&
      is_kind(tokens, open + 1, ScriptTokenKind::Str) &&
      (is_punct(tokens, open + 2, ",") || is_punct(tokens, open + 2, ")"))) {
    if (auto warning = shell_key_warning(tokens[open + 1].text)) {
      out.shell_keys.push_back(ScriptFinding{
          fmt::format("line {}: press: {}; desktop tests send keys to the app only", line, *warning),
          "test.desktop_shell_key"});
    }
  }
  if (member == "assert" && is_literal_assert(tokens, open)) {
    out.messages.push_back(fmt::format(
        "line {}: app.assert with a literal condition never fails; assert on a value, e.g. "
        "app.assert(app.find({{ text: \"monatlich\" }}), \"price missing\")",
        line));
  }
}

}  // namespace ov::runner_check
