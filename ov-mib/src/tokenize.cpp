// The MIB token scanner. Our own: it must skip exactly what the reader skips (comments ending at
// a second "--", ''H strings, stray characters), which no ASN.1 library does.

#include <unicode/uchar.h>

#include "ov/core/utf8.hpp"
#include "ov/mib/reader.hpp"

namespace ov::mib {

namespace {

using Type = MibToken::Type;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A letter or digit in Unicode's sense: Alphabetic, or a number (Nd, Nl, No).
bool is_alnum(char32_t cp) {
  if (cp < 0x80) return is_ascii_alnum(static_cast<char>(cp));
  const auto c = static_cast<UChar32>(cp);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         (U_GET_GC_MASK(c) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<MibToken> run() {
    while (pos_ < text_.size()) step();
    return std::move(tokens_);
  }

 private:
  // One character at `at`, decoded; ASCII without a call.
  utf8::Decoded at(std::size_t at) const {
    const auto b = static_cast<unsigned char>(text_[at]);
    if (b < 0x80) return {b, 1, true};
    return utf8::decode_at(text_, at);
  }

  char byte(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }

  void emit(Type type, std::size_t begin, std::size_t end) {
    tokens_.push_back({type, text_.substr(begin, end - begin)});
  }

  void step() {
    const utf8::Decoded d = at(pos_);
    const char c = text_[pos_];
    if (utf8::is_white_space(d.code_point)) {
      pos_ += d.length;
    } else if (c == '"') {
      const std::size_t close = text_.find('"', pos_ + 1);
      const std::size_t end = close == std::string_view::npos ? text_.size() : close;
      emit(Type::quoted, pos_ + 1, end);
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
    } else if (c == '\'') {
      quoted_bits();
    } else if (c == '(' || c == ')' || c == ',' || c == ';' || c == '[' || c == ']' || c == '{' ||
               c == '|' || c == '}') {
      emit(Type::symbol, pos_, pos_ + 1);
      ++pos_;
    } else if (c == '-' && byte(pos_ + 1) == '-') {
      comment();
    } else if (c == '.' && byte(pos_ + 1) == '.') {
      emit(Type::symbol, pos_, pos_ + 2);
      pos_ += 2;
    } else if (text_.substr(pos_, 3) == "::=") {
      emit(Type::symbol, pos_, pos_ + 3);
      pos_ += 3;
    } else if (c == '_' || is_alnum(d.code_point)) {
      word(pos_ + d.length);
    } else if (c == '-' && is_ascii_digit(byte(pos_ + 1))) {
      // A negative bound such as (-2147483648..2147483647) keeps its sign.
      word(pos_ + 1);
    } else {
      pos_ += d.length;
    }
  }

  // '...'H or '...'B: one Word "''" in place of the string and its letter.
  void quoted_bits() {
    static constexpr std::string_view bits = "''";
    tokens_.push_back({Type::word, bits});
    const std::size_t close = text_.find('\'', pos_ + 1);
    if (close == std::string_view::npos) {
      pos_ = text_.size();
      return;
    }
    pos_ = close + 1;
    if (pos_ < text_.size()) pos_ += at(pos_).length;
  }

  // "--" up to the end of the line or the next "--", whichever comes first.
  void comment() {
    for (std::size_t j = pos_ + 2; j < text_.size(); ++j) {
      if (text_[j] == '\n') {
        pos_ = j + 1;
        return;
      }
      if (text_[j] == '-' && byte(j + 1) == '-') {
        pos_ = j + 2;
        return;
      }
    }
    pos_ = text_.size();
  }

  // A Word from pos_, its first character ending before `next`: letters, digits, "_" and "-",
  // but a "-" followed by another "-" starts a comment instead.
  void word(std::size_t next) {
    std::size_t end = next;
    while (end < text_.size()) {
      const char c = text_[end];
      if (c == '-') {
        if (byte(end + 1) == '-') break;
        ++end;
        continue;
      }
      const utf8::Decoded d = at(end);
      if (c != '_' && !is_alnum(d.code_point)) break;
      end += d.length;
    }
    emit(Type::word, pos_, end);
    pos_ = end;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<MibToken> tokens_;
};

}  // namespace

std::vector<MibToken> tokenize(std::string_view text) { return Scanner(text).run(); }

}  // namespace ov::mib
