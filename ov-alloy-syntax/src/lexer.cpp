// The Alloy lexer: one forward pass over the bytes with two bytes of look-ahead. Our own, since
// its messages and positions are fixed exactly.

#include "ov/alloy_syntax/lexer.hpp"

#include <array>
#include <string>

#include "ov/core/error.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::alloy_syntax {

std::string AlloyParseError::display() const {
  return std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

// The offset is in bytes, and utf8::line_column turns it into a line and a column; the message is
// moved into the error.
AlloyParseError error_at(std::string_view text, std::size_t offset, std::string message) {
  const utf8::LineColumn at = utf8::line_column(text, offset);
  return AlloyParseError{std::move(message), at.line, at.column};
}

namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Code points below 0xAA never reach the Unicode tables, so among ASCII characters only letters
// and "_" start an identifier; digits may only continue one.
bool is_ident_start(char32_t c) {
  return is_ascii_letter(c) || c == '_' || (c >= 0xAA && utf8::is_alphabetic(c));
}

bool is_ident_continue(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' ||
         (c >= 0xAA && utf8::is_alphabetic(c)) || (c >= 0xB2 && utf8::is_numeric(c));
}

// The two-character operators are tried before the single ones, so "<=" becomes one token rather
// than "<" followed by "=".
constexpr std::array<std::string_view, 6> kTwoCharOps = {"==", "!=", "<=", ">=", "&&", "||"};
constexpr std::string_view kOneCharOps = "{}[]()=,.:<>!+-*/%^";

// Returns -1 for a byte that is not a hex digit; escape() also uses this function for octal,
// rejecting any value at or above 8.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// pos_ is the byte where the next token or skipped run begins. pending_newline_ records a line
// feed skipped since the last token; it starts true, so the first token counts as following a
// newline.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::expected<AlloyLexed, AlloyParseError> run();

 private:
  AlloyParseError error(std::size_t at, std::string message) const {
    return error_at(text_, at, std::move(message));
  }
  // Every token branch in run() goes through this: it stamps the pending newline on the token,
  // clears the flag and moves pos_ to the token's end, which is what makes progress.
  void push(TokenKind kind, std::string text, std::size_t start, std::size_t end) {
    out_.tokens.push_back(AlloyToken{kind, std::move(text), start, end, pending_newline_});
    pending_newline_ = false;
    pos_ = end;
  }
  void line_comment();
  std::expected<void, AlloyParseError> quoted_string();
  // Decodes one escape whose backslash is at pos_; moves past it.
  std::expected<void, AlloyParseError> escape(std::string& out);

  std::string_view text_;
  std::size_t pos_ = 0;
  bool pending_newline_ = true;
  AlloyLexed out_;
};

std::expected<AlloyLexed, AlloyParseError> Lexer::run() {
  const std::size_t n = text_.size();
  while (true) {
    // Only a line feed marks the next token as being on a new line; a lone carriage return is
    // skipped like a blank.
    while (pos_ < n) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
        ++pos_;
      } else if (c == '\n') {
        pending_newline_ = true;
        ++pos_;
      } else {
        break;
      }
    }
    // The eof token sits at offset n with newline_before set, so parser errors at the end of the
    // text point just past its last byte.
    if (pos_ >= n) {
      out_.tokens.push_back(AlloyToken{TokenKind::eof, {}, n, n, true});
      return std::move(out_);
    }
    const std::string_view rest = text_.substr(pos_);
    // Line comments are collected aside and leave pending_newline_ untouched; the line feed that
    // ends them is handled by the blank skipper on the next pass.
    if (rest.starts_with("//")) {
      line_comment();
      continue;
    }
    if (rest.starts_with("/*")) {
      const std::size_t close = text_.find("*/", pos_ + 2);
      if (close == std::string_view::npos) return std::unexpected(error(pos_, "comment not terminated"));
      if (text_.substr(pos_, close - pos_).find('\n') != std::string_view::npos)
        pending_newline_ = true;
      pos_ = close + 2;
      continue;
    }
    const utf8::Decoded d = utf8::decode_at(text_, pos_);
    const char32_t c = d.code_point;
    if (is_ident_start(c)) {
      std::size_t end = pos_ + d.length;
      while (end < n) {
        const utf8::Decoded next = utf8::decode_at(text_, end);
        if (!is_ident_continue(next.code_point)) break;
        end += next.length;
      }
      push(TokenKind::ident, std::string(text_.substr(pos_, end - pos_)), pos_, end);
      continue;
    }
    // For example, ".5e-3" scans no integer digits, then the dot and 5, then e, the sign and 3,
    // giving one number token, while "1e" fails because its exponent has no digits.
    if (is_ascii_digit(c) || (c == '.' && pos_ + 1 < n && is_ascii_digit(text_[pos_ + 1]))) {
      std::size_t end = pos_;
      while (end < n && is_ascii_digit(text_[end])) ++end;
      if (end < n && text_[end] == '.') {
        ++end;
        while (end < n && is_ascii_digit(text_[end])) ++end;
      }
      if (end < n && (text_[end] == 'e' || text_[end] == 'E')) {
        ++end;
        if (end < n && (text_[end] == '+' || text_[end] == '-')) ++end;
        const std::size_t digits = end;
        while (end < n && is_ascii_digit(text_[end])) ++end;
        if (end == digits) return std::unexpected(error(pos_, "exponent has no digits"));
      }
      push(TokenKind::number, std::string(text_.substr(pos_, end - pos_)), pos_, end);
      continue;
    }
    if (c == '"') {
      TRY(quoted_string());
      continue;
    }
    // Raw strings have no escapes and may span lines. Carriage returns are dropped from the
    // content, so CRLF and LF files give the same value, and the token covers both backticks.
    if (c == '`') {
      const std::size_t close = text_.find('`', pos_ + 1);
      if (close == std::string_view::npos)
        return std::unexpected(error(pos_, "raw string literal not terminated"));
      std::string content;
      for (char ch : text_.substr(pos_ + 1, close - pos_ - 1))
        if (ch != '\r') content += ch;
      push(TokenKind::string, std::move(content), pos_, close + 1);
      continue;
    }
    bool matched = false;
    if (rest.size() >= 2) {
      for (std::string_view op : kTwoCharOps) {
        if (rest.starts_with(op)) {
          push(TokenKind::punct, std::string(op), pos_, pos_ + 2);
          matched = true;
          break;
        }
      }
    }
    // rest.front() is a single byte, so a multibyte code point that is not an identifier start
    // never matches here and is reported by its decoded code point c.
    if (!matched && kOneCharOps.find(rest.front()) != std::string_view::npos) {
      push(TokenKind::punct, std::string(1, rest.front()), pos_, pos_ + 1);
      matched = true;
    }
    if (!matched) return std::unexpected(error(pos_, "illegal character " + quoted_char(c)));
  }
}

// The comment runs from the slashes up to the line feed or the end of the text, not including
// either; the offset keeps the position of the slashes.
void Lexer::line_comment() {
  const std::size_t start = pos_;
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view body = text_.substr(start + 2, end - start - 2);
  if (!body.empty() && body.front() == ' ') body.remove_prefix(1);
  // Trailing white space goes, Unicode White_Space included.
  std::size_t keep = 0;
  // Keeps the end of the last code point that is not white space, so "// x \t" keeps "x", and a
  // body of only blanks becomes empty.
  for (std::size_t i = 0; i < body.size();) {
    const utf8::Decoded d = utf8::decode_at(body, i);
    i += d.length;
    if (!utf8::is_white_space(d.code_point)) keep = i;
  }
  out_.comments.push_back(AlloyComment{start, std::string(body.substr(0, keep))});
  pos_ = end;
}

std::expected<void, AlloyParseError> Lexer::quoted_string() {
  const std::size_t start = pos_;
  std::string content;
  std::size_t i = start + 1;
  while (true) {
    // Each of these cases is reported at the opening quote: a line feed, the end of the text, or a
    // backslash as the last byte. The third one also guarantees that escape() can read the byte
    // after the backslash.
    if (i >= text_.size() || text_[i] == '\n' ||
        (text_[i] == '\\' && i + 1 >= text_.size()))
      return std::unexpected(error(start, "string literal not terminated"));
    const char c = text_[i];
    if (c == '"') break;
    // escape() starts at pos_ and leaves pos_ past the sequence, and that position is copied back
    // into i.
    if (c == '\\') {
      pos_ = i;
      TRY(escape(content));
      i = pos_;
      continue;
    }
    // All other bytes, multibyte UTF-8 included, are copied as they are.
    content += c;
    ++i;
  }
  push(TokenKind::string, std::move(content), start, i + 1);
  return {};
}

std::expected<void, AlloyParseError> Lexer::escape(std::string& out) {
  const std::size_t backslash = pos_;
  const char kind = text_[backslash + 1];
  const auto digits = [&](std::size_t count, int base) -> std::expected<char32_t, AlloyParseError> {
    char32_t value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      // Hex digits begin after the letter, but octal digits begin at kind itself, hence the
      // one-byte shift: in "\101" the digits are read from backslash+1.
      const std::size_t at = backslash + 2 + k - (base == 8 ? 1 : 0);
      const int digit = at < text_.size() ? hex_value(text_[at]) : -1;
      if (digit < 0 || digit >= base)
        return std::unexpected(error(backslash, "illegal character in escape sequence"));
      // For example, "\x41" gives 4*16+1 = 65, and "\101" gives (1*8+0)*8+1 = 65.
      value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
    }
    return value;
  };
  std::size_t length = 2;
  char32_t value = 0;
  switch (kind) {
    case '"': out += '"'; break;
    case '\\': out += '\\'; break;
    case 'a': out += '\a'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'v': out += '\v'; break;
    case 'x':
    case 'u':
    case 'U':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      const bool octal = kind >= '0' && kind <= '7';
      const std::size_t count = octal ? 3 : kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
      TRY_ASSIGN(value, digits(count, octal ? 8 : 16));
      // An octal escape takes the backslash and three digits (4 bytes); the others take the
      // backslash, the letter and the digits, e.g. 10 bytes for \U.
      length = octal ? 1 + count : 2 + count;
      if (octal || kind == 'x') {
        if (value >= 0x80)
          return std::unexpected(error(backslash, "byte escapes above 0x7f are not supported"));
      } else if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return std::unexpected(error(backslash, "escape sequence is invalid Unicode code point"));
      }
      utf8::append(out, value);
      break;
    }
    default: return std::unexpected(error(backslash, "unknown escape sequence"));
  }
  pos_ = backslash + length;
  return {};
}

}  // namespace

std::expected<AlloyLexed, AlloyParseError> lex(std::string_view text) { return Lexer(text).run(); }

// Unlike the lexer, this function returns false on invalid UTF-8; the parser uses it to check
// block labels.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  bool first = true;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, i);
    if (!d.valid || !(first ? is_ident_start(d.code_point) : is_ident_continue(d.code_point)))
      return false;
    first = false;
    i += d.length;
  }
  return true;
}

}  // namespace ov::alloy_syntax
