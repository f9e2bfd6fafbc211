/*
 * Splits TOML text into tokens that point into the text with their byte offset and starting line,
 * for a prescan that runs before the full reader. The same byte lexes differently depending on
 * state kept between calls to next: whether a key or a value is expected, the stack of open
 * brackets and braces, and whether a table header is open. For example, '.' separates key segments
 * but stays inside a float. check_nesting drives a lexer to bound key and bracket depth, and
 * key_text decodes a key token into its name.
 */
#include "ov/spec/toml_lexer.hpp"

#include <algorithm>

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::toml {

namespace {

// Bytes that end a bare key or an atom.
constexpr std::string_view key_stops = " \t\r\n#=.[]{},\"'";
// Unlike key_stops this has no '.', so a value such as 3.14 or a dotted atom stays one token.
constexpr std::string_view value_stops = " \t\r\n#=[]{},\"'";

// run_end stops at the first non-ASCII byte, so such a byte starts the next token, where next
// reports it.
bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

// Every token kind except newline and comment marks the line as used, so '[' later on that line
// opens an array rather than a header.
Token Lexer::make(TokenKind kind, std::size_t start, std::size_t end) {
  Token token;
  token.kind = kind;
  token.text = text_.substr(start, end - start);
  token.offset = start;
  token.line = line_;
  pos_ = end;
  if (kind != TokenKind::newline && kind != TokenKind::comment) line_has_token_ = true;
  return token;
}

std::size_t Lexer::run_end(std::size_t pos, std::string_view stops) const {
  while (pos < text_.size() && is_ascii(text_[pos]) && stops.find(text_[pos]) == std::string_view::npos)
    ++pos;
  return pos;
}

// Literal strings have no escapes. An unterminated string still yields a token, reaching the end
// of the text or stopping before the newline, and the token's line is where the string starts.
Token Lexer::lex_string(std::size_t start) {
  const char quote = text_[start];
  const bool basic = quote == '"';
  const std::string_view triple = basic ? std::string_view("\"\"\"") : std::string_view("'''");
  // "" is an empty basic string, but """ opens a multi-line one.
  const bool multiline = text_.compare(start, 3, triple) == 0;
  std::size_t pos = start + (multiline ? 3 : 1);
  const std::uint32_t first_line = line_;
  while (pos < text_.size()) {
    const char c = text_[pos];
    // An escape takes the next byte; only a multi-line string goes on over a line break.
    if (basic && c == '\\' && pos + 1 < text_.size() && (multiline || text_[pos + 1] != '\n')) {
      // The line-ending backslash of a multi-line basic string still moves to the next line.
      if (text_[pos + 1] == '\n') ++line_;
      pos += 2;
      continue;
    }
    if (c == '\n') {
      if (!multiline) break;  // unterminated; the reader reports it
      ++line_;
    }
    if (c == quote) {
      if (!multiline) {
        ++pos;
        break;
      }
      if (text_.compare(pos, 3, triple) == 0) {
        pos += 3;
        // Up to two more quotes belong to the content: """a""""" holds a"".
        for (int extra = 0; extra < 2 && pos < text_.size() && text_[pos] == quote; ++extra) ++pos;
        break;
      }
    }
    ++pos;
  }
  Token token;
  token.kind = TokenKind::string;
  token.form = multiline ? (basic ? StringForm::multiline_basic : StringForm::multiline_literal)
                         : (basic ? StringForm::basic : StringForm::literal);
  token.text = text_.substr(start, pos - start);
  token.offset = start;
  token.line = first_line;
  pos_ = pos;
  line_has_token_ = true;
  return token;
}

// Only "\n" or "\r\n" is a newline; a lone '\r' becomes a one-byte atom or bare key.
std::expected<Token, LexError> Lexer::next() {
  // A byte order mark may open the text.
  if (pos_ == 0) pos_ = parse::byte_order_mark(text_);
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  const std::size_t start = pos_;
  if (start >= text_.size()) return make(TokenKind::end, start, start);
  const char c = text_[start];

  if (c == '\n' || (c == '\r' && start + 1 < text_.size() && text_[start + 1] == '\n')) {
    Token token = make(TokenKind::newline, start, start + (c == '\r' ? 2 : 1));
    ++line_;
    line_has_token_ = false;
    // Inside brackets or braces a line break keeps the current mode, so a multi-line array goes on
    // reading values.
    if (open_.empty()) {
      mode_ = Mode::key;
      in_header_ = false;
    }
    return token;
  }
  if (c == '#') {
    std::size_t end = text_.find('\n', start);
    if (end == std::string_view::npos) end = text_.size();
    // The '\r' of "\r\n" is left out of the comment so that the next token is the newline.
    if (end > start && text_[end - 1] == '\r') --end;
    return make(TokenKind::comment, start, end);
  }
  if (c == '"' || c == '\'') {
    Token token = lex_string(start);
    token.key = mode_ == Mode::key;
    return token;
  }
  if (!is_ascii(c)) {
    const char32_t cp = utf8::decode_at(text_, start).code_point;
    return std::unexpected(LexError{"unexpected character " + ov::quoted_char(cp) +
                                        "; outside strings and comments TOML takes ASCII only",
                                    start, line_});
  }

  switch (c) {
    case '[':
      // A header opens only at the start of a line, in key mode, outside brackets and outside
      // another header.
      if (mode_ == Mode::key && open_.empty() && !in_header_ && !line_has_token_) {
        in_header_ = true;
        array_header_ = start + 1 < text_.size() && text_[start + 1] == '[';
        return make(array_header_ ? TokenKind::array_table_open : TokenKind::table_open, start,
                    start + (array_header_ ? 2 : 1));
      }
      open_.push_back('[');
      mode_ = Mode::value;
      return make(TokenKind::array_open, start, start + 1);
    case ']':
      // "]]" closes a header only when "[[" opened it, so "[a]]" closes with one byte.
      if (in_header_ && open_.empty()) {
        in_header_ = false;
        const bool closes_array = array_header_ && text_.compare(start, 2, "]]") == 0;
        return make(closes_array ? TokenKind::array_table_close : TokenKind::table_close, start,
                    start + (closes_array ? 2 : 1));
      }
      // A bracket that does not match the innermost open one is not popped; the reader judges the
      // mismatch.
      if (!open_.empty() && open_.back() == '[') open_.pop_back();
      mode_ = Mode::value;
      return make(TokenKind::array_close, start, start + 1);
    case '{':
      open_.push_back('{');
      mode_ = Mode::key;
      return make(TokenKind::inline_open, start, start + 1);
    case '}':
      if (!open_.empty() && open_.back() == '{') open_.pop_back();
      mode_ = Mode::value;
      return make(TokenKind::inline_close, start, start + 1);
    case '=':
      mode_ = Mode::value;
      return make(TokenKind::equals, start, start + 1);
    case ',':
      // After a comma, an inline table expects its next key and an array its next value.
      mode_ = !open_.empty() && open_.back() == '{' ? Mode::key : Mode::value;
      return make(TokenKind::comma, start, start + 1);
    case '.':
      if (mode_ == Mode::key) return make(TokenKind::dot, start, start + 1);
      // A '.' in value mode falls through and starts an atom.
      break;
    default: break;
  }
  if (mode_ == Mode::key) {
    // At least one byte is taken, so a byte that is itself a stop, such as a lone '\r', still
    // moves the lexer forward.
    const std::size_t end = std::max(run_end(start, key_stops), start + 1);
    Token token = make(TokenKind::bare_key, start, end);
    token.key = true;
    return token;
  }
  const std::size_t end = std::max(run_end(start, value_stops), start + 1);
  return make(TokenKind::atom, start, end);
}

namespace {

// Appends the character of a \u or \U escape; false for a bad one.
bool append_unicode_escape(std::string& out, std::string_view digits) {
  // Each hex digit shifts in four bits; eight digits exactly fill the 32-bit code point.
  char32_t cp = 0;
  for (char d : digits) {
    cp <<= 4;
    if (d >= '0' && d <= '9')
      cp |= static_cast<char32_t>(d - '0');
    else if (d >= 'a' && d <= 'f')
      cp |= static_cast<char32_t>(d - 'a' + 10);
    else if (d >= 'A' && d <= 'F')
      cp |= static_cast<char32_t>(d - 'A' + 10);
    else
      return false;
  }
  // Surrogates and values past U+10FFFF are not characters, so the escape is refused.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  utf8::append(out, cp);
  return true;
}

}  // namespace

// Multi-line forms and a string too short to hold both quotes give no key. Any unknown or
// malformed escape also gives none.
std::optional<std::string> key_text(const Token& token) {
  if (token.kind == TokenKind::bare_key) return std::string(token.text);
  if (token.kind != TokenKind::string || token.text.size() < 2) return std::nullopt;
  const std::string_view body = token.text.substr(1, token.text.size() - 2);
  if (token.form == StringForm::literal) return std::string(body);
  if (token.form != StringForm::basic) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out.push_back(body[i]);
      continue;
    }
    if (++i >= body.size()) return std::nullopt;
    switch (body[i]) {
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'f': out.push_back('\f'); break;
      case 'r': out.push_back('\r'); break;
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'u':
      case 'U': {
        const std::size_t n = body[i] == 'u' ? 4 : 8;
        if (i + n >= body.size()) return std::nullopt;
        if (!append_unicode_escape(out, body.substr(i + 1, n))) return std::nullopt;
        i += n;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// Walk example: "a.b.c = [ {x = 1} ]" counts keys to 3 and sets value to 3 at '='. The array opens
// at depth 4, the inline table inside it at 4, and x reaches 5.
std::optional<LexError> check_nesting(std::string_view text, std::size_t max_depth) {
  // One frame per table being filled (the root or the table of the last header, and each inline
  // table) and per array. `base` is the depth of the frame's table, or of an array's elements;
  // `keys` counts the segments of the key being written; `value` is the depth of its value.
  struct Frame {
    bool array = false;
    std::size_t base = 0;
    std::size_t keys = 0;
    std::size_t value = 0;
  };
  std::vector<Frame> frames{Frame{}};
  Lexer lexer(text);
  for (;;) {
    auto token = lexer.next();
    if (!token) return std::move(token.error());
    const auto deeper = [&] {
      return LexError{"nesting deeper than " + std::to_string(max_depth), token->offset,
                      token->line, true};
    };
    Frame& f = frames.back();
    switch (token->kind) {
      case TokenKind::end: return std::nullopt;
      case TokenKind::table_open:
      // A header starts a new table, dropping all frames.
      case TokenKind::array_table_open: frames.assign(1, Frame{}); break;
      case TokenKind::table_close:
      case TokenKind::array_table_close: {
        Frame& root = frames.front();
        // "[a.b]" fills depth 2; "[[a.b]]" fills 3, its element one deeper than the array.
        root.base = root.keys + (token->kind == TokenKind::array_table_close ? 1 : 0);
        root.keys = 0;
        if (root.base > max_depth) return deeper();
        break;
      }
      case TokenKind::bare_key:
      case TokenKind::string:
        // Only key tokens count. A string inside an array is a value, and array frames have no
        // keys.
        if (token->key && !f.array && ++f.keys + f.base > max_depth) return deeper();
        break;
      case TokenKind::equals:
        f.value = f.base + f.keys;
        f.keys = 0;
        break;
      case TokenKind::array_open:
      case TokenKind::inline_open: {
        // Inside an array a container sits at the elements' depth; elsewhere it sits at the depth
        // of the key just assigned.
        const std::size_t depth = f.array ? f.base : f.value;
        const bool array = token->kind == TokenKind::array_open;
        if (depth + (array ? 1 : 0) > max_depth) return deeper();
        frames.push_back(Frame{array, depth + (array ? 1 : 0), 0, 0});
        break;
      }
      case TokenKind::array_close:
      case TokenKind::inline_close:
        // The root frame is never popped, even on a stray closing bracket.
        if (frames.size() > 1) frames.pop_back();
        break;
      case TokenKind::comma:
      // A comma or a line break ends the key being written, so the next key counts again from the
      // frame's base.
      case TokenKind::newline: f.keys = 0; break;
      default: break;
    }
  }
}

}  // namespace ov::toml
