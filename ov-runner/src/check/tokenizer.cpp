// The shallow tokenizer of the test-script check; our own, because its rules (what starts a
// regular expression, how strings are decoded, how lines are counted) must hold exactly, and
// they differ from the module scan's.
#include <array>

#include "ov/core/utf8.hpp"
#include "ov/runner/check.hpp"

namespace ov::runner_check {

namespace {

// What an ASCII character starts; other characters are decided by their Unicode properties.
enum class Start : std::uint8_t { LineFeed, Blank, Slash, Backquote, CloseBrace, Quote, Word, Digit, Dot, Punct };

constexpr std::array<Start, 128> make_start_table() {
  std::array<Start, 128> table{};
  table.fill(Start::Punct);
  table['\n'] = Start::LineFeed;
  for (char c : {' ', '\t', '\v', '\f', '\r'})
    table[static_cast<unsigned char>(c)] = Start::Blank;
  table['/'] = Start::Slash;
  table['`'] = Start::Backquote;
  table['}'] = Start::CloseBrace;
  table['"'] = table['\''] = Start::Quote;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = Start::Word;
  table['$'] = table['_'] = Start::Word;
  for (int c = '0'; c <= '9'; ++c) table[c] = Start::Digit;
  table['.'] = Start::Dot;
  return table;
}
constexpr std::array<Start, 128> start_table = make_start_table();

// The words after which a "/" starts a regular expression.
constexpr std::array<std::string_view, 11> regex_words = {
    "do", "in", "of", "new", "case", "else", "void", "throw", "return", "typeof", "delete"};

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// ASCII letters and digits, and the letters and numbers beyond ASCII.
bool is_alnum(char32_t c) {
  if (c < 0x80) return is_ascii_alnum(c);
  return (c >= 0xAA && utf8::is_alphabetic(c)) || (c >= 0xB2 && utf8::is_numeric(c));
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  std::expected<std::vector<ScriptToken>, TokenizeError> run() {
    while (pos_ < text_.size()) {
      if (auto failed = step(); failed) return std::unexpected(std::move(*failed));
    }
    return std::move(tokens_);
  }

 private:
  std::pair<char32_t, std::size_t> char_at(std::size_t at) const {
    const auto c = static_cast<unsigned char>(text_[at]);
    if (c < 0x80) return {c, 1};
    const utf8::Decoded d = utf8::decode_at(text_, at);
    return {d.code_point, d.length};
  }
  bool at_end(std::size_t at) const { return at >= text_.size(); }
  // The character after the one at `at`, or none.
  std::optional<char32_t> after(std::size_t at) const {
    at += char_at(at).second;
    if (at_end(at)) return std::nullopt;
    return char_at(at).first;
  }

  void push(ScriptTokenKind kind, std::string text, std::uint32_t line) {
    tokens_.push_back(ScriptToken{kind, std::move(text), line});
  }

  std::optional<TokenizeError> step() {
    const auto [c, length] = char_at(pos_);
    const Start start = c < 0x80                  ? start_table[c]
                        : utf8::is_white_space(c) ? Start::Blank
                        : c >= 0xAA && utf8::is_alphabetic(c) ? Start::Word
                                                              : Start::Punct;
    switch (start) {
      case Start::LineFeed: ++line_; ++pos_; return {};
      case Start::Blank: pos_ += length; return {};
      case Start::Slash: {
        const auto next = after(pos_);
        if (next == U'*') {
          block_comment();
          return {};
        }
        if (next == U'/') {
          while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
          return {};
        }
        if (regex_allowed()) return regex();
        punct(length);
        return {};
      }
      case Start::Backquote: ++pos_; return template_piece();
      case Start::CloseBrace:
        if (!templates_.empty() && templates_.back() == depth_) {
          templates_.pop_back();
          ++pos_;
          return template_piece();
        }
        punct(length);
        return {};
      case Start::Quote: return string_literal(static_cast<char>(c));
      case Start::Word: word(); return {};
      case Start::Digit: number(); return {};
      case Start::Dot:
        if (auto next = after(pos_); next && is_ascii_digit(*next)) {
          number();
          return {};
        }
        punct(length);
        return {};
      case Start::Punct: punct(length); return {};
    }
    return {};
  }

  void punct(std::size_t length) {
    if (text_[pos_] == '?' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '.' &&
        !(pos_ + 2 < text_.size() && is_ascii_digit(static_cast<unsigned char>(text_[pos_ + 2])))) {
      push(ScriptTokenKind::Punct, "?.", line_);
      pos_ += 2;
      return;
    }
    if (text_[pos_] == '{') ++depth_;
    if (text_[pos_] == '}' && depth_ > 0) --depth_;
    push(ScriptTokenKind::Punct, std::string(text_.substr(pos_, length)), line_);
    pos_ += length;
  }

  bool regex_allowed() const {
    if (tokens_.empty()) return true;
    const ScriptToken& last = tokens_.back();
    switch (last.kind) {
      case ScriptTokenKind::Punct: return last.text != ")" && last.text != "]" && last.text != "}";
      case ScriptTokenKind::Ident:
        for (std::string_view word : regex_words)
          if (last.text == word) return true;
        return false;
      case ScriptTokenKind::Str:
      case ScriptTokenKind::Other: return false;
    }
    return false;
  }

  void block_comment() {
    std::size_t at = pos_ + 2;
    while (!at_end(at)) {
      if (text_[at] == '\n') ++line_;
      if (text_[at] == '*' && at + 1 < text_.size() && text_[at + 1] == '/') {
        pos_ = at + 2;
        return;
      }
      ++at;
    }
    pos_ = at;
  }

  std::optional<TokenizeError> regex() {
    std::size_t at = pos_ + 1;
    bool in_class = false;
    while (!at_end(at)) {
      const auto [c, length] = char_at(at);
      if (c == '\n') return TokenizeError{line_, "unterminated regular expression"};
      if (c == '\\') {
        at += 1;
        if (!at_end(at)) at += char_at(at).second;
        continue;
      }
      at += length;
      if (c == '[') in_class = true;
      if (c == ']') in_class = false;
      if (c == '/' && !in_class) {
        while (!at_end(at) && is_alnum(char_at(at).first)) at += char_at(at).second;
        break;
      }
    }
    push(ScriptTokenKind::Other, {}, line_);
    pos_ = at;
    return {};
  }

  // A template piece from pos_ (just past the backquote or the closing "}").
  std::optional<TokenizeError> template_piece() {
    std::uint32_t running = line_;
    std::size_t at = pos_;
    for (;;) {
      if (at_end(at)) return TokenizeError{line_, "unterminated template literal"};
      const char c = text_[at];
      if (c == '\\') {
        at += 1;
        if (!at_end(at)) at += char_at(at).second;
        continue;
      }
      at += 1;
      if (c == '\n') ++running;
      if (c == '`') break;
      if (c == '$' && !at_end(at) && text_[at] == '{') {
        templates_.push_back(depth_);
        at += 1;
        break;
      }
    }
    push(ScriptTokenKind::Other, {}, line_);
    line_ = running;
    pos_ = at;
    return {};
  }

  std::optional<TokenizeError> string_literal(char quote) {
    std::uint32_t running = line_;
    std::string value;
    std::size_t at = pos_ + 1;
    while (!at_end(at)) {
      const char c = text_[at];
      if (c == quote) {
        ++at;
        break;
      }
      if (c == '\n') return TokenizeError{running, "unterminated string"};
      if (c == '\\') {
        if (at + 1 >= text_.size()) {
          value += '\\';
          at += 1;
          break;
        }
        const auto [e, length] = char_at(at + 1);
        if (e == '\n') {
          ++running;
        } else if (e == 'n') {
          value += '\n';
        } else if (e == 't') {
          value += '\t';
        } else {
          value.append(text_.substr(at + 1, length));
        }
        at += 1 + length;
        continue;
      }
      const std::size_t length = char_at(at).second;
      value.append(text_.substr(at, length));
      at += length;
    }
    push(ScriptTokenKind::Str, std::move(value), line_);
    line_ = running;
    pos_ = at;
    return {};
  }

  void word() {
    std::size_t at = pos_;
    while (!at_end(at)) {
      const auto [c, length] = char_at(at);
      if (!(is_alnum(c) || c == '_' || c == '$')) break;
      at += length;
    }
    push(ScriptTokenKind::Ident, std::string(text_.substr(pos_, at - pos_)), line_);
    pos_ = at;
  }

  void number() {
    std::size_t at = pos_ + 1;
    while (!at_end(at)) {
      const auto [c, length] = char_at(at);
      if (!(is_alnum(c) || c == '_' || c == '.')) break;
      at += length;
    }
    push(ScriptTokenKind::Other, {}, line_);
    pos_ = at;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t depth_ = 0;
  std::vector<std::uint32_t> templates_;
  std::vector<ScriptToken> tokens_;
};

}  // namespace

std::expected<std::vector<ScriptToken>, TokenizeError> tokenize(std::string_view script) {
  return Tokenizer(script).run();
}

}  // namespace ov::runner_check
