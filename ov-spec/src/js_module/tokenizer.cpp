// The shallow JavaScript tokenizer of the module scan and the script check, with the module
// scan's errors on top.
#include <array>
#include <string_view>

#include "ov/core/utf8.hpp"
#include "ov/spec/js_module.hpp"
#include "ov/spec/js_tokenizer.hpp"

namespace ov::js_module {

namespace {

// What an ASCII character starts; every other character is decided by its Unicode properties.
enum class Start : std::uint8_t {
  LineFeed,
  Blank,
  Quote,
  Slash,
  Backquote,
  // Kept apart from Punct because a "}" may close a template substitution instead of a block.
  CloseBrace,
  Word,
  Digit,
  Dot,
  Question,
  OpenBrace,
  Punct,
};

// Every ASCII character starts as Punct, including NUL and unlisted control characters, and only
// the listed ones are reassigned.
constexpr std::array<Start, 128> make_start_table() {
  std::array<Start, 128> table{};
  table.fill(Start::Punct);
  table['\n'] = Start::LineFeed;
  for (char c : {' ', '\t', '\v', '\f', '\r'}) table[static_cast<unsigned char>(c)] = Start::Blank;
  table['"'] = table['\''] = Start::Quote;
  table['/'] = Start::Slash;
  table['`'] = Start::Backquote;
  table['}'] = Start::CloseBrace;
  table['{'] = Start::OpenBrace;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = Start::Word;
  table['$'] = table['_'] = Start::Word;
  for (int c = '0'; c <= '9'; ++c) table[c] = Start::Digit;
  table['.'] = Start::Dot;
  table['?'] = Start::Question;
  return table;
}
constexpr std::array<Start, 128> start_table = make_start_table();

// The words after which a "/" starts a regular expression ("default" only by rule).
constexpr std::array<std::string_view, 11> regex_words = {
    "do", "in", "of", "new", "case", "else", "void", "throw", "return", "typeof", "delete"};

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Letters and digits of every script: what continues a word, a number or regex flags.
bool is_word_char(char32_t c) {
  // "_" and "$" are not word characters here; word() and number() accept them separately.
  if (c < 0x80) return is_ascii_alnum(c);
  return utf8::is_alphabetic(c) || utf8::is_numeric(c);
}

// Turns the text into tokens in one forward pass over pos_. Each step reads one token or skips
// blanks or a comment, and the first failure ends the whole run. line_ counts line feeds and
// depth_ counts open braces. templates_ remembers the depth at which each template substitution
// opened, so the matching "}" can resume the template text.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, const TokenRules& rules) : text_(text), rules_(rules) {}

  std::expected<std::vector<JsToken>, TokenFailure> run() {
    while (pos_ < text_.size()) {
      if (auto failed = step(); failed) return std::unexpected(std::move(*failed));
    }
    return std::move(tokens_);
  }

 private:
  // The character at byte `at` and its length; U+0000 with length 0 past the end.
  std::pair<char32_t, std::size_t> char_at(std::size_t at) const {
    if (at >= text_.size()) return {0, 0};
    const auto c = static_cast<unsigned char>(text_[at]);
    if (c < 0x80) return {c, 1};
    const utf8::Decoded d = utf8::decode_at(text_, at);
    return {d.code_point, d.length};
  }
  bool at_end(std::size_t at) const { return at >= text_.size(); }
  // Steps over `ahead` characters, not bytes, so a multi-byte character counts as one. Past the
  // end it gives U+0000, which is why callers test has() first, to tell the end apart from a real
  // NUL.
  char32_t peek(std::size_t ahead) const {
    std::size_t at = pos_;
    for (std::size_t i = 0; i < ahead && !at_end(at); ++i) at += char_at(at).second;
    return at_end(at) ? char32_t{0} : char_at(at).first;
  }
  bool has(std::size_t ahead) const {
    std::size_t at = pos_;
    for (std::size_t i = 0; i < ahead && !at_end(at); ++i) at += char_at(at).second;
    return !at_end(at);
  }

  static std::optional<TokenFailure> fail(const char* message, std::uint32_t line) {
    return TokenFailure{line, message};
  }

  // Each token is stamped with the current brace depth and line. The string and template readers
  // push before updating line_, so a multi-line token carries its first line.
  void push(JsTokenKind kind, std::string text, std::size_t start, std::size_t end) {
    tokens_.push_back(JsToken{kind, std::move(text), start, end, depth_, line_});
  }
  void push_punct(std::size_t length) {
    push(JsTokenKind::Punct, std::string(text_.substr(pos_, length)), pos_, pos_ + length);
    pos_ += length;
  }

  std::optional<TokenFailure> step() {
    const auto [c, length] = char_at(pos_);
    // A non-ASCII character is blank when it is Unicode white space and a word start when
    // alphabetic. Otherwise it becomes a punctuation token covering its full encoded length.
    const Start start = c < 0x80 ? start_table[c]
                        : utf8::is_white_space(c) ? Start::Blank
                        : utf8::is_alphabetic(c)  ? Start::Word
                                                  : Start::Punct;
    switch (start) {
      // Only "\n" counts a line; "\r" is blank, so "\r\n" counts once.
      case Start::LineFeed: ++line_; pos_ += 1; return {};
      case Start::Blank: pos_ += length; return {};
      case Start::Quote: return string_literal(static_cast<char>(c));
      case Start::Slash: {
        const char32_t next = peek(1);
        if (has(1) && next == '*') return block_comment();
        if (has(1) && next == '/') {
          while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
          return {};
        }
        if (regex_allowed()) return regex();
        push_punct(1);
        return {};
      }
      case Start::Backquote: return template_part();
      case Start::CloseBrace:
        // A "}" at the depth recorded for the innermost "${" resumes the template instead of
        // closing a block. In the template `a${ {x:1} }b`, "${" records depth 0 and the inner "{"
        // raises depth to 1. Its "}" is ordinary and drops depth back to 0, and the next "}"
        // matches 0 and reads the rest of the template.
        if (!templates_.empty() && templates_.back() == depth_) {
          templates_.pop_back();
          return template_part();
        }
        push_punct(1);
        // A stray "}" leaves the depth at 0 instead of wrapping.
        depth_ = depth_ == 0 ? 0 : depth_ - 1;
        return {};
      case Start::Word: word(); return {};
      case Start::Digit: number(pos_ + 1); return {};
      case Start::Dot:
        // ".5" reads as a number. "..." is one token only when the rules ask for spread tokens;
        // otherwise it is three "." tokens.
        if (has(1) && is_ascii_digit(peek(1))) {
          number(pos_ + 1);
        } else if (rules_.spread_token && has(2) && peek(1) == '.' && peek(2) == '.') {
          push_punct(3);
        } else {
          push_punct(1);
        }
        return {};
      case Start::Question:
        // "?." is one token unless a digit follows, so `a?.5:b` gives "?" and then the number
        // ".5".
        push_punct(has(1) && peek(1) == '.' && !(has(2) && is_ascii_digit(peek(2))) ? 2 : 1);
        return {};
      case Start::OpenBrace: push_punct(1); ++depth_; return {};
      case Start::Punct: push_punct(length); return {};
    }
    return {};
  }

  // Decides from the last token alone whether "/" starts a regular expression. It does at the
  // start of the text, after any punctuation except ")", "]" and "}", and after the listed words
  // (plus "default" when the rules allow). After any other identifier, a string, a number, a regex
  // or template text it is division. Comments push no token, so they are looked past.
  bool regex_allowed() const {
    if (tokens_.empty()) return true;
    const JsToken& last = tokens_.back();
    switch (last.kind) {
      case JsTokenKind::Ident:
        for (std::string_view word : regex_words)
          if (last.text == word) return true;
        return rules_.default_before_regex && last.text == "default";
      case JsTokenKind::Punct: return last.text != ")" && last.text != "]" && last.text != "}";
      case JsTokenKind::Str:
      case JsTokenKind::Other: return false;
    }
    return false;
  }

  // Stores the decoded value, not the source text. "\n", "\t" and, when the rules allow, "\r"
  // become control characters, and a backslash before a line feed is dropped with it. Any other
  // escape keeps only the character after the backslash, so `\"` gives a quote and `\x41` gives
  // "x41". A raw line feed fails, while reaching the end fails only under strict_end.
  std::optional<TokenFailure> string_literal(char quote) {
    const std::size_t start = pos_;
    std::uint32_t running = line_;
    std::string value;
    std::size_t at = pos_ + 1;
    for (;;) {
      if (at_end(at)) {
        if (rules_.strict_end) return fail("unterminated string", line_);
        break;
      }
      const auto [c, length] = char_at(at);
      if (c == static_cast<unsigned char>(quote)) {
        at += 1;
        break;
      }
      if (c == '\n') return fail("unterminated string", running);
      if (c == '\\') {
        if (at_end(at + 1)) {
          if (rules_.strict_end) return fail("unterminated string", line_);
          value += '\\';
          at += 1;
          break;
        }
        const auto [e, e_length] = char_at(at + 1);
        // A line continuation adds nothing to the value but advances the running line, so later
        // tokens keep the right line.
        if (e == '\n') {
          ++running;
        } else if (e == 'n') {
          value += '\n';
        } else if (e == 'r' && rules_.carriage_return_escape) {
          value += '\r';
        } else if (e == 't') {
          value += '\t';
        } else {
          value.append(text_.substr(at + 1, e_length));
        }
        at += 1 + e_length;
        continue;
      }
      value.append(text_.substr(at, length));
      at += length;
    }
    push(JsTokenKind::Str, std::move(value), start, at);
    pos_ = at;
    line_ = running;
    return {};
  }

  // Produces no token, and line_ is advanced for every line feed inside. Without strict_end, an
  // unclosed comment simply runs to the end of the text.
  std::optional<TokenFailure> block_comment() {
    std::size_t at = pos_ + 2;
    for (;;) {
      if (at_end(at)) {
        if (rules_.strict_end) return fail("unterminated block comment", line_);
        pos_ = at;
        return {};
      }
      const char c = text_[at];
      if (c == '\n') ++line_;
      if (c == '*' && at + 1 < text_.size() && text_[at + 1] == '/') {
        pos_ = at + 2;
        return {};
      }
      ++at;
    }
  }

  // Reads to the first "/" outside a character class, so `/[/]/` is one regex, then takes trailing
  // letters and digits as flags. Escaped characters never end it, and a line feed fails. The token
  // has kind Other and empty text.
  std::optional<TokenFailure> regex() {
    const std::size_t start = pos_;
    std::size_t at = pos_ + 1;
    bool in_class = false;
    for (;;) {
      if (at_end(at)) {
        if (rules_.strict_end) return fail("unterminated regular expression", line_);
        break;
      }
      const auto [c, length] = char_at(at);
      if (c == '\n') return fail("unterminated regular expression", line_);
      if (c == '\\') {
        if (at_end(at + 1)) {
          if (rules_.strict_end) return fail("unterminated regular expression", line_);
          at += 1;
          break;
        }
        at += 1 + char_at(at + 1).second;
        continue;
      }
      at += length;
      if (c == '[') in_class = true;
      if (c == ']') in_class = false;
      if (c == '/' && !in_class) break;
    }
    while (!at_end(at) && is_word_char(char_at(at).first)) at += char_at(at).second;
    push(JsTokenKind::Other, {}, start, at);
    pos_ = at;
    return {};
  }

  // A template part from the backquote or the "}" at pos_ to just past "${" or the closing
  // backquote.
  std::optional<TokenFailure> template_part() {
    const std::size_t start = pos_;
    std::uint32_t running = line_;
    std::size_t at = pos_ + 1;
    for (;;) {
      // An unclosed template fails whatever the rules say.
      if (at_end(at)) return fail("unterminated template literal", line_);
      const auto [c, length] = char_at(at);
      if (c == '\\') {
        if (at_end(at + 1)) return fail("unterminated template literal", line_);
        at += 1 + char_at(at + 1).second;
        continue;
      }
      at += length;
      if (c == '\n') ++running;
      if (c == '`') break;
      if (c == '$' && !at_end(at) && text_[at] == '{') {
        // The "${" itself leaves depth_ alone; the depth recorded here is matched by the "}" that
        // closes the substitution.
        templates_.push_back(depth_);
        at += 1;
        break;
      }
    }
    push(JsTokenKind::Other, {}, start, at);
    pos_ = at;
    line_ = running;
    return {};
  }

  // The first character already passed the Word test, so the loop takes it too. Keywords come out
  // as Ident tokens like any other name.
  void word() {
    const std::size_t start = pos_;
    std::size_t at = pos_;
    for (;;) {
      if (at_end(at)) break;
      const auto [c, length] = char_at(at);
      if (!(is_word_char(c) || c == '_' || c == '$')) break;
      at += length;
    }
    push(JsTokenKind::Ident, std::string(text_.substr(start, at - start)), start, at);
    pos_ = at;
  }

  // A number from pos_; `at` is where its continuation starts.
  void number(std::size_t at) {
    const std::size_t start = pos_;
    for (;;) {
      if (at_end(at)) break;
      const auto [c, length] = char_at(at);
      // Letters, digits, "_" and "." all continue a number, so `0x1F`, `1_000` and `1.5e3` are
      // single tokens, while `1e-5` stops before "-".
      if (!(is_word_char(c) || c == '_' || c == '.')) break;
      at += length;
    }
    push(JsTokenKind::Other, {}, start, at);
    pos_ = at;
  }

  std::string_view text_;
  const TokenRules& rules_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t depth_ = 0;
  // One recorded depth per open "${", innermost last.
  std::vector<std::uint32_t> templates_;
  std::vector<JsToken> tokens_;
};

}  // namespace

std::expected<std::vector<JsToken>, TokenFailure> tokenize_text(std::string_view text,
                                                                const TokenRules& rules) {
  return Tokenizer(text, rules).run();
}

ModuleError syntax_error(std::string message, const ScanOrigin& origin, std::uint32_t line) {
  return ModuleError{ModuleError::Kind::Syntax, std::move(message), origin, line};
}

std::expected<std::vector<JsToken>, ModuleError> tokenize(std::string_view text,
                                                          const ScanOrigin& origin) {
  // Reads with the module scan's rules and adds the origin to a failure, keeping its line.
  auto tokens = tokenize_text(text, module_scan_rules);
  if (!tokens) return std::unexpected(syntax_error(std::move(tokens.error().message), origin,
                                                   tokens.error().line));
  return std::move(*tokens);
}

}  // namespace ov::js_module
