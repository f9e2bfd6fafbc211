/*
 * Turns PromQL text into a flat list of tokens with a one-pass state machine that stops at end of
 * input or at the first lexical error. run calls statement until the last token is eof or error.
 * statement decides on one decoded character and passes control to helpers for strings, numbers,
 * durations, names and the inside of label braces. All helpers share the positions start_, pos_
 * and width_: emit cuts the text between start_ and pos_, and backup can undo only the latest
 * next. Flags for an open brace or bracket, the parenthesis depth and a seen colon change how
 * later characters are read.
 */
#include "lexer.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "ov/core/utf8.hpp"

namespace ov::promql {

namespace {

// eof_rune is above every Unicode code point, so it cannot clash with a decoded character.
// error_rune is U+FFFD.
constexpr char32_t eof_rune = 0xFFFFFFFF;
constexpr char32_t error_rune = 0xFFFD;

// Looked up after lowercasing, so "SUM" and "Sum" both give Tok::sum. inf and nan come out as
// number tokens. The scan is linear, so order does not matter.
constexpr std::pair<std::string_view, Tok> keywords[] = {
    {"and", Tok::land},         {"or", Tok::lor},
    {"unless", Tok::lunless},   {"atan2", Tok::atan2},
    {"sum", Tok::sum},          {"avg", Tok::avg},
    {"count", Tok::count},      {"min", Tok::min},
    {"max", Tok::max},          {"group", Tok::group},
    {"stddev", Tok::stddev},    {"stdvar", Tok::stdvar},
    {"topk", Tok::topk},        {"bottomk", Tok::bottomk},
    {"count_values", Tok::count_values}, {"quantile", Tok::quantile},
    {"limitk", Tok::limitk},    {"limit_ratio", Tok::limit_ratio},
    {"offset", Tok::offset},    {"by", Tok::by},
    {"without", Tok::without},  {"on", Tok::on},
    {"ignoring", Tok::ignoring}, {"group_left", Tok::group_left},
    {"group_right", Tok::group_right}, {"bool", Tok::bool_},
    {"start", Tok::start},      {"end", Tok::end},
    {"inf", Tok::number},       {"nan", Tok::number},
};

bool is_space(char32_t r) { return r == ' ' || r == '\t' || r == '\n' || r == '\r'; }
bool is_digit(char32_t r) { return r >= '0' && r <= '9'; }
bool is_alpha(char32_t r) { return r == '_' || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z'); }
bool is_alnum(char32_t r) { return is_alpha(r) || is_digit(r); }
// The r < 0x80 test matters because the cast truncates: without it U+0130 would become 0x30 and
// match '0'.
bool in_set(char32_t r, std::string_view set) {
  return r < 0x80 && set.find(static_cast<char>(r)) != std::string_view::npos;
}

// 16 stands for "not a hex digit". It is never below base 8 or 16, so escape refuses it, and
// eof_rune maps to it too.
int digit_value(char32_t r) {
  if (r >= '0' && r <= '9') return static_cast<int>(r - '0');
  if (r >= 'a' && r <= 'f') return static_cast<int>(r - 'a' + 10);
  if (r >= 'A' && r <= 'F') return static_cast<int>(r - 'A' + 10);
  return 16;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : in_(text) {}

  // statement may emit nothing (spaces, comments), so several calls can pass per token. Moving
  // out_ leaves the lexer empty, so each Lexer is run once.
  std::vector<Token> run() {
    while (out_.empty() || (out_.back().type != Tok::eof && out_.back().type != Tok::error))
      statement();
    return std::move(out_);
  }

 private:
  // One decoded character; invalid UTF-8 reads as U+FFFD of width 1, as Go decodes it.
  char32_t next() {
    // Width 0 at the end makes a backup after reading eof a no-op, so eof can be peeked again and
    // again.
    if (pos_ >= in_.size()) {
      width_ = 0;
      return eof_rune;
    }
    const auto c = static_cast<unsigned char>(in_[pos_]);
    if (c < 0x80) {
      width_ = 1;
    } else {
      const auto decoded = utf8::decode_at(in_, pos_);
      // On invalid bytes only one byte is consumed, so decoding starts again at the next byte.
      width_ = decoded.valid ? decoded.length : 1;
      pos_ += width_;
      return decoded.valid ? decoded.code_point : error_rune;
    }
    pos_ += width_;
    return c;
  }
  // width_ holds only the latest width, so only one backup per next is correct. After reading a
  // 2-byte "é" it steps back 2.
  void backup() { pos_ -= width_; }
  char32_t peek() {
    const char32_t r = next();
    backup();
    return r;
  }
  bool accept(std::string_view set) {
    if (in_set(next(), set)) return true;
    backup();
    return false;
  }
  bool is(std::string_view set) { return in_set(peek(), set); }
  void accept_run(std::string_view set) {
    while (in_set(next(), set)) {
    }
    backup();
  }

  void emit(Tok type) {
    // The token text is a view into the input, so the input must outlive the tokens. Moving start_
    // makes the next token begin here.
    out_.push_back(Token{type, start_, in_.substr(start_, pos_ - start_), {}});
    start_ = pos_;
  }
  void error(std::string message) {
    // start_ is left alone. The error is the last token, so run stops there.
    out_.push_back(Token{Tok::error, start_, {}, std::move(message)});
  }
  void ignore() { start_ = pos_; }

  void skip_comment() {
    // Reads up to but not including the line end, which later counts as a space. ignore drops the
    // comment text.
    for (char32_t r = next(); r != '\r' && r != '\n' && r != eof_rune; r = next()) {
    }
    backup();
    ignore();
  }

  // ignore drops the spaces, so they give no token.
  void skip_spaces() {
    while (is_space(peek())) next();
    ignore();
  }

  void statement() {
    // An open brace sends everything to inside_braces until its '}'. A comment is recognised on
    // the raw byte before any decoding.
    if (brace_open_) return inside_braces();
    if (in_.substr(pos_).starts_with('#')) return skip_comment();
    const char32_t r = next();
    switch (r) {
      case eof_rune:
        // Open parentheses or brackets turn the end into an error instead of eof. An open brace
        // never gets here, because inside_braces handles its own end.
        if (paren_depth_ != 0) return error("unclosed left parenthesis");
        if (bracket_open_) return error("unclosed left bracket");
        return emit(Tok::eof);
      case ',': return emit(Tok::comma);
      case '*': return emit(Tok::mul);
      case '/': return emit(Tok::div);
      case '%': return emit(Tok::mod);
      case '+': return emit(Tok::add);
      case '-': return emit(Tok::sub);
      case '^': return emit(Tok::pow);
      case '=': {
        const char32_t t = peek();
        if (t == '=') {
          next();
          return emit(Tok::eqlc);
        }
        // "=~" is a matcher only inside braces. Here it is refused, while "==" gives eqlc and a
        // lone "=" gives eql.
        if (t == '~') return error("unexpected character after \"=\": \"~\"");
        return emit(Tok::eql);
      }
      case '!':
        if (next() == '=') return emit(Tok::neq);
        return error("unexpected character after \"!\"");
      case '<':
        if (peek() == '=') {
          next();
          return emit(Tok::lte);
        }
        return emit(Tok::lss);
      case '>':
        if (peek() == '=') {
          next();
          return emit(Tok::gte);
        }
        return emit(Tok::gtr);
      case '"':
      case '\'':
        string_open_ = r;
        return quoted_string();
      case '`': return raw_string();
      case '(':
        ++paren_depth_;
        return emit(Tok::left_paren);
      // The right_paren token comes first, so for an extra ")" the error follows it and is still
      // the last token.
      case ')':
        emit(Tok::right_paren);
        if (--paren_depth_ < 0) return error("unexpected right parenthesis");
        return;
      case '{':
        brace_open_ = true;
        return emit(Tok::left_brace);
      case '[':
        // Brackets cannot nest. After '[' spaces are skipped and a number or duration must follow
        // at once, as in "[5m]". got_colon_ starts fresh for each bracket pair.
        if (bracket_open_) return error("unexpected left bracket");
        got_colon_ = false;
        emit(Tok::left_bracket);
        skip_spaces();
        bracket_open_ = true;
        return number_or_duration();
      case ']':
        if (!bracket_open_) return error("unexpected right bracket");
        bracket_open_ = false;
        return emit(Tok::right_bracket);
      case '@': return emit(Tok::at);
      default: break;
    }
    if (is_space(r)) return skip_spaces();
    // A dot starts a number only when a digit follows, e.g. ".5". The backup lets the scan begin
    // at that first character.
    if (is_digit(r) || (r == '.' && is_digit(peek()))) {
      backup();
      return number_or_duration();
    }
    // Outside brackets a name may start with ':'. Both letters and ':' go to
    // keyword_or_identifier.
    if (is_alpha(r) || r == ':') {
      if (!bracket_open_) {
        backup();
        return keyword_or_identifier();
      }
      // Inside brackets any name character stands for the colon of a subquery.
      if (got_colon_) return error("unexpected colon");
      // Only one colon is allowed per bracket pair, e.g. "[5m:1m]".
      got_colon_ = true;
      return emit(Tok::colon);
    }
    return error("unexpected character");
  }

  // Inside braces, names are letters, digits and underscores without colons. Numbers and
  // parentheses are errors, and "=~" and "!~" become regex matchers.
  void inside_braces() {
    if (in_.substr(pos_).starts_with('#')) return skip_comment();
    const char32_t r = next();
    if (r == eof_rune) return error("unexpected end of input inside braces");
    if (is_space(r)) return skip_spaces();
    if (is_alpha(r)) {
      while (is_alnum(next())) {
      }
      backup();
      return emit(Tok::identifier);
    }
    switch (r) {
      case ',': return emit(Tok::comma);
      case '"':
      case '\'':
        string_open_ = r;
        return quoted_string();
      case '`': return raw_string();
      case '=':
        if (next() == '~') return emit(Tok::eql_regex);
        // The character after a plain "=" is given back, so it is read as the start of the next
        // token.
        backup();
        return emit(Tok::eql);
      case '!': {
        const char32_t n = next();
        if (n == '~') return emit(Tok::neq_regex);
        if (n == '=') return emit(Tok::neq);
        return error("unexpected character after \"!\" inside braces");
      }
      case '}':
        // Clearing the flag hands the following characters back to statement.
        brace_open_ = false;
        return emit(Tok::right_brace);
      default: return error("unexpected character inside braces");
    }
  }

  // string_open_ holds the opening quote, so the other quote kind is plain text inside ("it's").
  // The token keeps both quotes and the escapes as written: they are checked but not decoded.
  void quoted_string() {
    for (;;) {
      const char32_t r = next();
      if (r == '\\') {
        if (!escape()) return;
        continue;
      }
      if (r == error_rune) return error("invalid UTF-8 in a string");
      if (r == eof_rune || r == '\n') return error("unterminated quoted string");
      if (r == string_open_) return emit(Tok::string);
    }
  }

  // Returns false after emitting an error, which ends quoted_string. Simple escapes and the
  // current quote pass at once. For octal, ch is already the first of three digits; for x, u and
  // U, the first digit is read after the letter.
  bool escape() {
    char32_t ch = next();
    int n = 0;
    std::uint32_t base = 0;
    std::uint32_t max = 0;
    switch (ch) {
      case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v': case '\\':
        return true;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
        n = 3, base = 8, max = 255;
        break;
      case 'x':
        ch = next(), n = 2, base = 16, max = 255;
        break;
      case 'u':
        ch = next(), n = 4, base = 16, max = 0x10FFFF;
        break;
      case 'U':
        ch = next(), n = 8, base = 16, max = 0x10FFFF;
        break;
      case eof_rune:
        error("escape sequence not terminated");
        return false;
      default:
        if (ch == string_open_) return true;
        error("unknown escape sequence");
        return false;
    }
    // Reads exactly n digits. For "\x4G": '4' gives x=4, then 'G' gives 16, which is not below 16,
    // so it is refused. For "\777": x=511 > 255, so it is refused as out of range.
    std::uint64_t x = 0;
    while (n > 0) {
      const auto d = static_cast<std::uint32_t>(digit_value(ch));
      if (d >= base) {
        error(ch == eof_rune ? "escape sequence not terminated" : "illegal character in escape sequence");
        return false;
      }
      x = x * base + d;
      if (--n > 0) ch = next();
    }
    if (x > max || (x >= 0xD800 && x < 0xE000)) {
      error("escape sequence is an invalid Unicode code point");
      return false;
    }
    return true;
  }

  // No escapes here, and newlines are allowed. Only a backquote ends the string.
  void raw_string() {
    for (;;) {
      const char32_t r = next();
      if (r == error_rune) return error("invalid UTF-8 in a string");
      if (r == eof_rune) return error("unterminated raw string");
      if (r == '`') return emit(Tok::string);
    }
  }

  // Digits, an optional fraction and exponent, or a hexadecimal integer; underscores only
  // between digits. True when a number ends before a character that is not a name character.
  bool scan_number() {
    // Used to tell "nothing scanned" apart from a number.
    const std::size_t initial = pos_;
    std::string_view digits = "0123456789";
    bool hex = false;
    // "0x" switches to hex digits and allows one underscore right after the prefix, as in "0x_ff".
    // A lone "0" stays consumed as a digit.
    if (accept("0") && accept("xX")) {
      accept("_");
      digits = "0123456789abcdefABCDEF";
      hex = true;
    }
    accept(".");
    accept(digits);
    bool dot_consumed = false;
    bool exponent_consumed = false;
    const std::string all = std::string(digits) + "._eE";
    // Walks digit runs with at most one dot and one exponent. A second dot or exponent ends the
    // scan as a failure.
    while (is(all)) {
      if (is(".") && dot_consumed) {
        accept(".");
        return false;
      }
      if (is("eE") && exponent_consumed) {
        accept("eE");
        return false;
      }
      if (accept(".")) {
        dot_consumed = true;
        if (accept("_.") || hex) return false;
        continue;
      }
      if (accept("eE")) {
        exponent_consumed = true;
        accept("+-");
        // An exponent must not be followed by '.', '_', 'e' or the end of input, so "1e" at the
        // end fails.
        if (accept("._eE") || peek() == eof_rune) return false;
        continue;
      }
      if (accept("_")) {
        if (accept("._eE") || peek() == eof_rune) return false;
        continue;
      }
      accept_run(digits);
    }
    if (pos_ == initial) return false;
    // A number must not run into a name character. For "5m", "5" is scanned, 'm' follows, and
    // false is returned. pos_ stays after "5", so remaining_duration goes on from there.
    return !is_alnum(peek());
  }

  // Needs a unit letter, and "ms" is read as 'm' plus the optional 's'. More digit-unit pairs may
  // follow, e.g. "1h30m", but not 'y'. Unit order is checked only later, by duration_value.
  bool remaining_duration() {
    if (!accept("smhdwy")) return false;
    accept("s");
    while (accept("0123456789")) {
      while (accept("0123456789")) {
      }
      if (!accept("smhdw")) return false;
      accept("s");
    }
    // The character read to check the boundary is given back by the caller's backup. At eof that
    // backup moves nothing.
    return !is_alnum(next());
  }

  void number_or_duration() {
    if (scan_number()) return emit(Tok::number);
    if (remaining_duration()) {
      backup();
      return emit(Tok::duration);
    }
    return error("bad number or duration");
  }

  // Reads name characters and colons. Only an ASCII-lowercased copy is used for the keyword
  // lookup; the token keeps the text as written. "rate" is an identifier, "job:up" a
  // metric_identifier, and no keyword contains a colon.
  void keyword_or_identifier() {
    for (char32_t r = next(); is_alnum(r) || r == ':'; r = next()) {
    }
    backup();
    const std::string_view word = in_.substr(start_, pos_ - start_);
    std::string lower(word);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [name, type] : keywords)
      if (name == lower) return emit(type);
    emit(word.find(':') == std::string_view::npos ? Tok::identifier : Tok::metric_identifier);
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  std::size_t width_ = 0;
  // Goes below zero only on an extra ')', which ends lexing with an error.
  int paren_depth_ = 0;
  bool brace_open_ = false;
  bool bracket_open_ = false;
  bool got_colon_ = false;
  // The quote that opened the current string: '"' or '\''.
  char32_t string_open_ = 0;
  std::vector<Token> out_;
};

}  // namespace

std::vector<Token> tokenize(std::string_view text) { return Lexer(text).run(); }

std::string describe(const Token& token) {
  switch (token.type) {
    case Tok::eof: return "end of input";
    // The message is returned as it is. Strings already carry their quotes, so they get none
    // added, and durations are described as numbers.
    case Tok::error: return token.message;
    case Tok::identifier: return fmt::format("identifier \"{}\"", token.text);
    case Tok::metric_identifier: return fmt::format("metric name \"{}\"", token.text);
    case Tok::number:
    case Tok::duration: return fmt::format("number \"{}\"", token.text);
    case Tok::string: return fmt::format("string {}", token.text);
    default: return fmt::format("\"{}\"", token.text);
  }
}

}  // namespace ov::promql
