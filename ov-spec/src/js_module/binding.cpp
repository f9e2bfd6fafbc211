// Binding patterns of exported declarations and the skip over their initializers. Nested
// patterns are walked with an explicit stack, so any depth of input costs no call depth.
#include <array>

#include "ov/spec/js_module.hpp"

namespace ov::js_module {

namespace {

// Bounds-checked, so callers may probe past the last token.
bool is_punct(const std::vector<JsToken>& tokens, std::size_t at, std::string_view text) {
  return at < tokens.size() && tokens[at].kind == JsTokenKind::Punct && tokens[at].text == text;
}

// Whether an expression may end with this token, so that a line break after it can end it.
bool can_end_expression(const JsToken& token) {
  // These words expect an operand after them, so an expression cannot end on one.
  static constexpr std::array<std::string_view, 8> continuing_words = {
      "in", "of", "new", "void", "throw", "return", "typeof", "instanceof"};
  switch (token.kind) {
    case JsTokenKind::Ident:
      for (std::string_view word : continuing_words)
        if (token.text == word) return false;
      return true;
    // Only closing brackets end an expression among punctuation; a line ending in "+" continues.
    case JsTokenKind::Punct: return token.text == ")" || token.text == "]" || token.text == "}";
    case JsTokenKind::Str:
    case JsTokenKind::Other: return true;
  }
  return true;
}

// Whether a line break between `previous` and `token` ends the expression.
bool line_break_ends(const JsToken& previous, const JsToken& token) {
  const bool ends = can_end_expression(previous);
  // Before an identifier, string or other token, the previous token alone decides.
  if (token.kind != JsTokenKind::Punct) return ends;
  if (token.text.size() == 1) {
    // A line starting with one of these continues the expression, e.g. one beginning with ".", "("
    // or "[".
    static constexpr std::string_view continuing = "&(*+,-./:<=?[|";
    if (continuing.find(token.text[0]) != std::string_view::npos) return false;
    // A leading ">" also never ends it; other single characters depend on the previous token.
    return ends && token.text != ">";
  }
  // "?." continues; any other two-character operator depends on the previous token.
  if (token.text.size() == 2) return ends && token.text != "?.";
  return ends;
}

}  // namespace

// Returns the index of the first token that ends the expression at nesting zero, or tokens.size()
// when none does. That token is a comma, a semicolon, a "]" or "}" of the enclosing construct, or
// a token after a line break that ends the expression.
std::size_t skip_expression(const std::vector<JsToken>& tokens, std::size_t cursor) {
  std::size_t nesting = 0;
  for (; cursor < tokens.size(); ++cursor) {
    const JsToken& token = tokens[cursor];
    const bool one_char = token.kind == JsTokenKind::Punct && token.text.size() == 1;
    if (nesting == 0) {
      // At nesting zero, "]" and "}" belong to the enclosing pattern or declaration, so they end
      // it.
      if (one_char && (token.text == "," || token.text == ";" || token.text == "]" ||
                       token.text == "}")) {
        return cursor;
      }
      // A break exists when the token's line is past the previous one's; in "x = 1" followed by
      // "y" on the next line, "1" can end and "y" is an identifier, so the break ends it.
      if (cursor > 0 && token.line > tokens[cursor - 1].line &&
          line_break_ends(tokens[cursor - 1], token)) {
        return cursor;
      }
    }
    if (one_char) {
      const char c = token.text[0];
      if (c == '(' || c == '[' || c == '{') ++nesting;
      // A stray ")" at nesting zero leaves the count at zero instead of wrapping.
      if ((c == ')' || c == ']' || c == '}') && nesting > 0) --nesting;
    }
  }
  return cursor;
}

std::size_t skip_initializer(const std::vector<JsToken>& tokens, std::size_t cursor) {
  // Without "=" there is no initializer and the cursor is unchanged.
  if (!is_punct(tokens, cursor, "=")) return cursor;
  return skip_expression(tokens, cursor + 1);
}

// Parses one binding target, pushing the bound names in source order and leaving cursor after the
// pattern. A top-level initializer is left for the caller.
std::expected<void, ModuleError> parse_binding_pattern(const std::vector<JsToken>& tokens,
                                                       std::size_t& cursor,
                                                       std::vector<std::string>& names,
                                                       const ScanOrigin& origin,
                                                       std::uint32_t line) {
  enum class Frame : std::uint8_t { Array, Object };
  enum class State : std::uint8_t { Target, AfterTarget, InArray, InObject };
  // The stack of enclosing array and object patterns, which takes the place of recursion.
  std::vector<Frame> open;
  State state = State::Target;
  auto fail = [&](const char* message) {
    return std::unexpected(syntax_error(message, origin, line));
  };
  const auto n = tokens.size();
  for (;;) {
    switch (state) {
      case State::Target:
        if (cursor < n && tokens[cursor].kind == JsTokenKind::Ident) {
          names.push_back(tokens[cursor].text);
          ++cursor;
          state = State::AfterTarget;
        } else if (is_punct(tokens, cursor, "[")) {
          ++cursor;
          open.push_back(Frame::Array);
          state = State::InArray;
        } else if (is_punct(tokens, cursor, "{")) {
          ++cursor;
          open.push_back(Frame::Object);
          state = State::InObject;
        } else {
          return fail("expected identifier or destructuring pattern");
        }
        break;

      case State::AfterTarget:
        // At top level, return right after the target without skipping any "= …".
        if (open.empty()) return {};
        // Inside a pattern, a default such as the "= 1" in [a = 1, b] is skipped.
        cursor = skip_initializer(tokens, cursor);
        if (open.back() == Frame::Array) {
          if (is_punct(tokens, cursor, ",")) {
            ++cursor;
          } else if (!is_punct(tokens, cursor, "]")) {
            return fail("expected ',' or ']' in destructuring pattern");
          }
          state = State::InArray;
        } else {
          if (is_punct(tokens, cursor, ",")) {
            ++cursor;
          } else if (!is_punct(tokens, cursor, "}")) {
            return fail("expected ',' or '}' in destructuring pattern");
          }
          state = State::InObject;
        }
        break;

      case State::InArray:
        if (cursor >= n) return fail("unterminated destructuring array pattern");
        // A bare comma is a hole, as in [, b].
        if (is_punct(tokens, cursor, ",")) {
          ++cursor;
        } else if (is_punct(tokens, cursor, "]")) {
          ++cursor;
          open.pop_back();
          state = State::AfterTarget;
        } else {
          // A rest element "...x" binds its target like any other.
          if (is_punct(tokens, cursor, "...")) ++cursor;
          state = State::Target;
        }
        break;

      case State::InObject: {
        if (cursor >= n) return fail("unterminated destructuring object pattern");
        const JsToken& token = tokens[cursor];
        if (token.kind == JsTokenKind::Punct) {
          if (token.text == "...") {
            ++cursor;
            state = State::Target;
          } else if (token.text == "[") {
            // A computed key is skipped to its matching "]" by bracket depth, and must then be
            // followed by ":".
            std::size_t depth = 0;
            while (cursor < n) {
              if (is_punct(tokens, cursor, "[")) ++depth;
              if (is_punct(tokens, cursor, "]")) --depth;
              ++cursor;
              if (depth == 0) break;
            }
            if (!is_punct(tokens, cursor, ":"))
              return fail("expected ':' after computed property in destructuring");
            ++cursor;
            state = State::Target;
          } else if (token.text == "}") {
            ++cursor;
            open.pop_back();
            state = State::AfterTarget;
          } else {
            return fail("expected property name in destructuring pattern");
          }
        } else if (token.kind == JsTokenKind::Str) {
          ++cursor;
          if (!is_punct(tokens, cursor, ":"))
            return fail("expected ':' after string property in destructuring");
          ++cursor;
          state = State::Target;
        } else if (token.kind == JsTokenKind::Ident) {
          // {a: b} binds the target after the colon; shorthand {a}, or {a = 1}, binds a itself.
          ++cursor;
          if (is_punct(tokens, cursor, ":")) {
            ++cursor;
            state = State::Target;
          } else {
            names.push_back(token.text);
            state = State::AfterTarget;
          }
        } else {
          return fail("expected property name in destructuring pattern");
        }
        break;
      }
    }
  }
}

}  // namespace ov::js_module
