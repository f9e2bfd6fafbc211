// The Logstash pipeline grammar as a recogniser over bytes with ordered choice: the first
// alternative that matches wins, and every failed terminal is remembered at the furthest offset
// reached, so a syntax error lists exactly what could have stood there. Our own because no
// library gives this grammar's error texts.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks.hpp"
#include "condition.hpp"
#include "ov/core/utf8.hpp"
#include "ov/lscl/parser.hpp"
#include "ov/lscl/tree.hpp"

namespace ov::lscl {

std::string_view section_name(LsclSectionKind kind) {
  switch (kind) {
    case LsclSectionKind::input: return "input";
    case LsclSectionKind::filter: return "filter";
    case LsclSectionKind::output: return "output";
  }
  // Reached only by a value outside the three kinds, which reads as input.
  return "input";
}

std::string LsclParseError::text() const {
  return message + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

LsclParseError error_at(std::string_view text, std::size_t offset, std::string message) {
  // The error keeps the offset the helper returns, not the one passed in, so it is the adjusted
  // offset with its line and column.
  const utf8::LineColumn at = utf8::line_column(text, offset);
  return LsclParseError{std::move(message), at.line, at.column, at.offset};
}

namespace {

// A literal and the item it leaves in the expected set when it does not match.
struct Literal {
  std::string_view text;
  std::string_view item;
};

// The item is the text in double quotes by literal concatenation, so a failed kIf leaves "if",
// quotes included, in the expected set.
#define OV_LITERAL(name, s) constexpr Literal name{s, "\"" s "\""}
OV_LITERAL(kInput, "input");
OV_LITERAL(kFilter, "filter");
OV_LITERAL(kOutput, "output");
OV_LITERAL(kOpenBrace, "{");
OV_LITERAL(kCloseBrace, "}");
OV_LITERAL(kOpenBracket, "[");
OV_LITERAL(kCloseBracket, "]");
OV_LITERAL(kOpenParen, "(");
OV_LITERAL(kCloseParen, ")");
OV_LITERAL(kComma, ",");
OV_LITERAL(kArrow, "=>");
OV_LITERAL(kIf, "if");
OV_LITERAL(kElse, "else");
OV_LITERAL(kBang, "!");
OV_LITERAL(kIn, "in");
// not must be followed by exactly one space character, so not with a tab before in is not read as
// not in.
OV_LITERAL(kNot, "not ");
OV_LITERAL(kMinus, "-");
OV_LITERAL(kPoint, ".");
OV_LITERAL(kSlash, "/");
OV_LITERAL(kMatch, "=~");
OV_LITERAL(kNoMatch, "!~");
#undef OV_LITERAL

// Tried in this order, the first literal that matches being taken.
constexpr Literal kBooleanOperators[] = {
    {"and", "\"and\""}, {"or", "\"or\""}, {"xor", "\"xor\""}, {"nand", "\"nand\""}};
// Two-character operators come first, else <= would read as < with = left over; once one matches
// no other is tried, even if its right operand then fails.
constexpr Literal kComparisons[] = {{"==", "\"==\""}, {"!=", "\"!=\""}, {"<=", "\"<=\""},
                                    {">=", "\">=\""}, {"<", "\"<\""},   {">", "\">\""}};

constexpr std::string_view kWhitespaceItem = "[ \\t\\r\\n]";
constexpr std::string_view kHashItem = "\"#\"";
constexpr std::string_view kLineEndItem = "[\\n]";
constexpr std::string_view kDigitItem = "[0-9]";
constexpr std::string_view kWordStartItem = "[A-Za-z_]";
constexpr std::string_view kWordItem = "[A-Za-z0-9_]";
constexpr std::string_view kNameItem = "[A-Za-z0-9_-]";
constexpr std::string_view kSelectorItem = "[^\\]\\[,]";
constexpr std::string_view kDoubleQuoteItem = "'\"'";
constexpr std::string_view kSingleQuoteItem = "\"'\"";
constexpr std::string_view kRegexpEndItem = "'/'";
constexpr std::string_view kEndItem = "end of input";

// ASCII classes only; bytes of multibyte characters are none of these.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_name(char c) { return is_word(c) || c == '-'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Recursive descent with backtracking: a failing rule restores pos_, so a failed alternative
// consumes nothing, while record keeps what every attempt expected at the furthest offset any
// attempt reached.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<LsclConfig> config();

  std::size_t furthest() const { return furthest_; }
  // Sorted by bytes, so the message does not depend on the order alternatives were tried; items in
  // double quotes sort before classes in brackets.
  std::vector<std::string_view> expected() const {
    std::vector<std::string_view> items = expected_;
    std::sort(items.begin(), items.end());
    return items;
  }
  const std::optional<std::size_t>& too_deep() const { return too_deep_; }
  const ConditionTable& conditions() const { return conditions_; }

 private:
  // One level of nesting for as long as it lives; past the limit the whole parse stops.
  class Level {
   public:
    Level(Parser& p, std::size_t at) : p_(p) {
      // The depth rises even past the limit and the destructor lowers it, keeping it balanced as
      // the parse unwinds; only the first level past 512, say the 513th nested brace, sets
      // too_deep_, at its opening character.
      if (++p_.depth_ > max_depth && !p_.too_deep_) p_.too_deep_ = at;
    }
    ~Level() { --p_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    // False once any level anywhere went too deep, not only this one.
    bool ok() const { return !p_.too_deep_; }

   private:
    Parser& p_;
  };

  // Once too_deep_ is set, literals refuse to match and every rule fails, so the parse unwinds to
  // config.
  bool stopped() const { return too_deep_.has_value(); }
  bool at_end() const { return pos_ >= text_.size(); }
  // At the end this gives '\0', which none of the callers compare against, so a peek past the end
  // never matches.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  // With furthest_ at 3, record("a", 5) sets {a}, then record("b", 5) gives {a, b}, a second "a"
  // is ignored and record("c", 4) is dropped.
  void record(std::string_view item, std::size_t at) {
    if (at > furthest_) {
      furthest_ = at;
      expected_.assign(1, item);
    } else if (at == furthest_ &&
               std::find(expected_.begin(), expected_.end(), item) == expected_.end()) {
      expected_.push_back(item);
    }
  }

  bool literal(const Literal& lit) {
    if (!stopped() && text_.substr(pos_).starts_with(lit.text)) {
      pos_ += lit.text.size();
      return true;
    }
    // A failure leaves pos_ where it was.
    record(lit.item, pos_);
    return false;
  }

  // Takes a run of characters of a class; records the item when the run is empty.
  template <class Pred>
  std::size_t run(Pred pred, std::string_view item) {
    const std::size_t start = pos_;
    while (!at_end() && pred(text_[pos_])) ++pos_;
    // A non-empty run records nothing, though one more character of the class would have been
    // taken.
    if (pos_ == start) record(item, pos_);
    return pos_ - start;
  }

  bool whitespace() { return run(is_blank, kWhitespaceItem) > 0; }
  bool comment();
  // comment() also takes the blanks before a #, so this takes any mix; when it stops, [ \t\r\n]
  // and "#" are both recorded at the position reached, which puts them in most syntax errors.
  void skip() {
    while (!stopped() && (comment() || whitespace())) {
    }
  }

  std::optional<LsclSection> section();
  std::vector<LsclStatement> statements();
  std::optional<LsclStatement> statement();
  std::optional<LsclBranch> branch();
  std::optional<LsclClause> clause(bool else_if);
  bool block_body(std::vector<LsclStatement>& body);
  std::optional<LsclPlugin> plugin();
  std::vector<LsclAttribute> attributes();
  std::optional<LsclAttribute> attribute();
  std::optional<std::string_view> name();
  std::optional<LsclValue> value();
  std::optional<LsclValue> arrow_value(std::size_t start);
  std::optional<std::string> bareword();
  std::optional<LsclString> string();
  std::optional<std::string> number();
  template <class Item, class ReadItem>
  std::optional<std::vector<Item>> list(const Literal& open, const Literal& close,
                                        const Literal* separator, ReadItem item);
  std::optional<std::vector<LsclValue>> array();
  std::optional<std::vector<LsclHashEntry>> hash();
  std::optional<LsclHashEntry> hash_entry();
  std::optional<LsclCondition> condition();
  std::optional<LsclExpression> expression();
  std::optional<LsclCondition> parenthesised();
  std::optional<LsclRvalue> rvalue();
  bool method_call();
  bool selector();
  bool regexp();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t furthest_ = 0;
  std::vector<std::string_view> expected_;
  ConditionTable conditions_;
  std::size_t depth_ = 0;
  std::optional<std::size_t> too_deep_;
};

// One or more comments, each with the blanks before it: a # and the rest of the line, ended by \n,
// by \r\n or by the end of the text. A \r not followed by \n undoes that comment and records [\n]
// at the \r, so a comment ending in a lone \r is a syntax error there.
bool Parser::comment() {
  bool matched = false;
  while (!stopped()) {
    const std::size_t start = pos_;
    whitespace();
    if (peek() != '#') {
      record(kHashItem, pos_);
      pos_ = start;
      break;
    }
    ++pos_;
    while (!at_end() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    if (!at_end()) {
      if (text_[pos_] == '\n') {
        ++pos_;
      } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
        pos_ += 2;
      } else {
        record(kLineEndItem, pos_);
        pos_ = start;
        break;
      }
    }
    matched = true;
  }
  return matched;
}

// Zero sections is a valid result, so an empty text or one of only blanks and comments gives an
// empty tree.
std::optional<LsclConfig> Parser::config() {
  LsclConfig config;
  while (!stopped()) {
    const std::size_t save = pos_;
    skip();
    auto s = section();
    if (!s) {
      // Restoring to before the skip leaves the trailing blanks and comments for the final skip.
      pos_ = save;
      break;
    }
    config.sections.push_back(std::move(*s));
  }
  skip();
  // A nesting stop is reported by parse_config from too_deep_, not as a syntax error.
  if (stopped()) return std::nullopt;
  if (!at_end()) {
    // Text that no section could start is reported as expecting end of input, alongside whatever
    // the failed section recorded at the same offset.
    record(kEndItem, pos_);
    return std::nullopt;
  }
  return config;
}

std::optional<LsclSection> Parser::section() {
  const std::size_t start = pos_;
  LsclSection s;
  if (literal(kInput)) {
    s.kind = LsclSectionKind::input;
  } else if (literal(kFilter)) {
    s.kind = LsclSectionKind::filter;
  } else if (literal(kOutput)) {
    s.kind = LsclSectionKind::output;
  } else {
    return std::nullopt;
  }
  skip();
  // The keyword must be followed by a block; otherwise it is given back.
  if (!block_body(s.statements)) {
    pos_ = start;
    return std::nullopt;
  }
  return s;
}

// "{", skip, statements, "}" as one level of nesting.
bool Parser::block_body(std::vector<LsclStatement>& body) {
  const std::size_t open = pos_;
  if (!literal(kOpenBrace)) return false;
  // Counted at the brace, so a nesting error points at it.
  Level level(*this, open);
  if (!level.ok()) return false;
  skip();
  // statements never fails; whatever it cannot read is left for the closing brace to reject.
  body = statements();
  return literal(kCloseBrace);
}

// Statements need no separator, only optional blanks and comments, so input{aa{}bb{}} holds two
// plugins.
std::vector<LsclStatement> Parser::statements() {
  std::vector<LsclStatement> out;
  while (!stopped()) {
    auto st = statement();
    if (!st) break;
    skip();
    out.push_back(std::move(*st));
  }
  return out;
}

// A branch is tried first; when its clause fails the text is tried as a plugin, so if { } reads as
// a plugin named if.
std::optional<LsclStatement> Parser::statement() {
  if (auto b = branch()) return LsclStatement{std::move(*b)};
  if (auto p = plugin()) return LsclStatement{std::move(*p)};
  return std::nullopt;
}

std::optional<LsclBranch> Parser::branch() {
  auto first = clause(false);
  if (!first) return std::nullopt;
  LsclBranch b;
  b.clauses.push_back(std::move(*first));
  while (!stopped()) {
    const std::size_t save = pos_;
    skip();
    auto c = clause(true);
    if (!c) {
      // Restoring to before the skip leaves trailing blanks for statements to skip.
      pos_ = save;
      break;
    }
    b.clauses.push_back(std::move(*c));
  }
  const std::size_t save = pos_;
  skip();
  std::vector<LsclStatement> else_body;
  // else followed by anything but a block is not taken; the branch ends before it and the else is
  // left for the following rules to fail on.
  if (literal(kElse)) {
    skip();
    if (block_body(else_body)) {
      b.else_body = std::move(else_body);
      return b;
    }
  }
  pos_ = save;
  return b;
}

std::optional<LsclClause> Parser::clause(bool else_if) {
  const std::size_t start = pos_;
  // Blanks or comments between else and if are optional, so elseif is taken as well.
  if (else_if) {
    if (!literal(kElse)) return std::nullopt;
    skip();
  }
  if (!literal(kIf)) {
    pos_ = start;
    return std::nullopt;
  }
  skip();
  const std::size_t condition_start = pos_;
  auto cond = condition();
  if (!cond) {
    pos_ = start;
    return std::nullopt;
  }
  const std::size_t condition_end = pos_;
  skip();
  LsclClause c;
  if (!block_body(c.body)) {
    pos_ = start;
    return std::nullopt;
  }
  // The condition text stops where the condition ended, before the blanks ahead of the block.
  c.condition = std::string(text_.substr(condition_start, condition_end - condition_start));
  c.condition_offset = condition_start;
  // Filed only once the block has been read, under the same offset as condition_offset so
  // check_config can find it; a clause read again at that offset replaces its entry.
  conditions_.insert_or_assign(condition_start, std::move(*cond));
  return c;
}

std::optional<LsclPlugin> Parser::plugin() {
  const std::size_t start = pos_;
  auto n = name();
  // The name may be quoted and keeps its quotes; the checks refuse such a name later.
  if (!n) return std::nullopt;
  skip();
  const std::size_t open = pos_;
  if (!literal(kOpenBrace)) {
    pos_ = start;
    return std::nullopt;
  }
  Level level(*this, open);
  if (!level.ok()) return std::nullopt;
  skip();
  LsclPlugin p;
  p.name = std::string(*n);
  p.offset = start;
  p.attributes = attributes();
  skip();
  if (!literal(kCloseBrace)) {
    // The whole plugin, name included, is given back, so value can still read the name as a
    // bareword.
    pos_ = start;
    return std::nullopt;
  }
  return p;
}

// After the first setting each further one needs a blank right before it, comments counting only
// after that blank: in aa => 1#x then a newline and bb => 2, the # ends the list and the closing
// brace then fails at bb.
std::vector<LsclAttribute> Parser::attributes() {
  std::vector<LsclAttribute> out;
  auto a = attribute();
  if (!a) return out;
  out.push_back(std::move(*a));
  while (!stopped()) {
    const std::size_t save = pos_;
    if (!whitespace()) break;
    skip();
    a = attribute();
    if (!a) {
      pos_ = save;
      break;
    }
    out.push_back(std::move(*a));
  }
  return out;
}

// "=>" and a value after a name or key (blanks and comments around the arrow); none, with the
// position back at `start`, when either is missing.
std::optional<LsclValue> Parser::arrow_value(std::size_t start) {
  skip();
  if (!literal(kArrow)) {
    pos_ = start;
    return std::nullopt;
  }
  skip();
  auto v = value();
  if (!v) pos_ = start;
  return v;
}

std::optional<LsclAttribute> Parser::attribute() {
  const std::size_t start = pos_;
  auto n = name();
  if (!n) return std::nullopt;
  auto v = arrow_value(start);
  if (!v) return std::nullopt;
  LsclAttribute a;
  // A quoted name loses its first and last characters, the quotes, so "codec" and 'id' count for
  // the codec and id rules.
  const bool quoted = n->front() == '"' || n->front() == '\'';
  a.name = std::string(quoted ? n->substr(1, n->size() - 2) : *n);
  a.value = std::move(*v);
  a.offset = start;
  return a;
}

// A bare name, or a quoted one as written (quotes included).
std::optional<std::string_view> Parser::name() {
  const std::size_t start = pos_;
  if (stopped()) return std::nullopt;
  // A bare name may start with a digit or - and may be one character long.
  if (run(is_name, kNameItem) > 0) return text_.substr(start, pos_ - start);
  if (string()) return text_.substr(start, pos_ - start);
  return std::nullopt;
}

// Order matters: plugin comes before bareword, so json { } is a nested plugin, while json alone
// fails as a plugin, gives its position back and reads as a bareword.
std::optional<LsclValue> Parser::value() {
  if (stopped()) return std::nullopt;
  LsclValue v;
  v.offset = pos_;
  if (auto p = plugin()) {
    v.kind = LsclValue::Kind::plugin;
    v.plugin = std::make_shared<const LsclPlugin>(std::move(*p));
  } else if (auto w = bareword()) {
    v.kind = LsclValue::Kind::bareword;
    v.text = std::move(*w);
  } else if (auto s = string()) {
    v.kind = LsclValue::Kind::string;
    v.text = std::move(s->text);
    v.quote = s->quote;
  } else if (auto n = number()) {
    v.kind = LsclValue::Kind::number;
    v.text = std::move(*n);
  } else if (auto a = array()) {
    v.kind = LsclValue::Kind::array;
    v.items = std::move(*a);
  } else if (auto h = hash()) {
    v.kind = LsclValue::Kind::hash;
    v.entries = std::move(*h);
  } else {
    return std::nullopt;
  }
  return v;
}

// A letter or _ followed by one or more word characters, so at least two characters: ab reads, a
// alone does not.
std::optional<std::string> Parser::bareword() {
  const std::size_t start = pos_;
  if (stopped()) return std::nullopt;
  if (!is_letter(peek()) && peek() != '_') {
    record(kWordStartItem, pos_);
    return std::nullopt;
  }
  ++pos_;
  if (run(is_word, kWordItem) == 0) {
    pos_ = start;
    return std::nullopt;
  }
  return std::string(text_.substr(start, pos_ - start));
}

// Tries " then ', recording both items when neither opens here. Only a backslash right before the
// same quote escapes it, so in "a\\" the second backslash still escapes the closing quote and the
// string runs on.
std::optional<LsclString> Parser::string() {
  if (stopped()) return std::nullopt;
  const std::size_t start = pos_;
  for (const char quote : {'"', '\''}) {
    const std::string_view item = quote == '"' ? kDoubleQuoteItem : kSingleQuoteItem;
    if (peek() != quote) {
      record(item, pos_);
      continue;
    }
    std::size_t i = start + 1;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '\\' && i + 1 < text_.size() && text_[i + 1] == quote) {
        i += 2;
      } else if (c == quote) {
        pos_ = i + 1;
        // The raw content between the quotes, escapes still as written.
        return LsclString{std::string(text_.substr(start + 1, i - start - 1)), quote};
      } else {
        ++i;
      }
    }
    // An unclosed string records its item at the end of the text, so the error points there.
    record(item, text_.size());
  }
  return std::nullopt;
}

// An optional minus, one or more digits, then an optional point with any digits: -12.5 and 3. are
// read whole, .5 is not; 3. is refused later by the checks.
std::optional<std::string> Parser::number() {
  if (stopped()) return std::nullopt;
  const std::size_t start = pos_;
  if (peek() == '-') {
    ++pos_;
  } else {
    // Recording - and . where they are absent keeps them among the expected items.
    record(kMinus.item, pos_);
  }
  if (run(is_digit, kDigitItem) == 0) {
    pos_ = start;
    return std::nullopt;
  }
  if (peek() == '.') {
    ++pos_;
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  } else {
    record(kPoint.item, pos_);
  }
  return std::string(text_.substr(start, pos_ - start));
}

// A list between `open` and `close`: items read by `item`, parted by `separator` when there is
// one (blanks and comments between them either way). Restores the position when the list does
// not close.
template <class Item, class ReadItem>
std::optional<std::vector<Item>> Parser::list(const Literal& open, const Literal& close,
                                              const Literal* separator, ReadItem item) {
  const std::size_t start = pos_;
  if (!literal(open)) return std::nullopt;
  // Counted at the opening bracket, brace or parenthesis.
  Level level(*this, start);
  if (!level.ok()) return std::nullopt;
  skip();
  std::vector<Item> items;
  if (auto first = item()) {
    items.push_back(std::move(*first));
    while (!stopped()) {
      const std::size_t save = pos_;
      skip();
      if (separator) {
        if (!literal(*separator)) {
          // A failed separator or item restores to before the skip, so a trailing comma is an
          // error: [1,] cannot close at the comma.
          pos_ = save;
          break;
        }
        skip();
      }
      auto next = item();
      if (!next) {
        pos_ = save;
        break;
      }
      items.push_back(std::move(*next));
    }
  }
  skip();
  if (!literal(close)) {
    pos_ = start;
    return std::nullopt;
  }
  return items;
}

std::optional<std::vector<LsclValue>> Parser::array() {
  return list<LsclValue>(kOpenBracket, kCloseBracket, &kComma, [this] { return value(); });
}

std::optional<std::vector<LsclHashEntry>> Parser::hash() {
  // With no separator, entries may follow each other with blanks, comments or nothing between, so
  // {aa=>1bb=>2} holds two entries.
  return list<LsclHashEntry>(kOpenBrace, kCloseBrace, nullptr, [this] { return hash_entry(); });
}

std::optional<LsclHashEntry> Parser::hash_entry() {
  const std::size_t start = pos_;
  LsclHashEntry e;
  // Keys are tried as number, bareword, then string; only a string key sets the quote.
  if (auto n = number()) {
    e.key = {LsclHashKey::Kind::number, std::move(*n), '"'};
  } else if (auto w = bareword()) {
    e.key = {LsclHashKey::Kind::bareword, std::move(*w), '"'};
  } else if (auto s = string()) {
    e.key = {LsclHashKey::Kind::string, std::move(s->text), s->quote};
  } else {
    return std::nullopt;
  }
  auto v = arrow_value(start);
  if (!v) return std::nullopt;
  e.value = std::move(*v);
  return e;
}

std::optional<LsclCondition> Parser::condition() {
  const std::size_t start = pos_;
  auto first = expression();
  if (!first) return std::nullopt;
  LsclCondition c;
  c.offset = start;
  c.expressions.push_back(std::move(*first));
  while (!stopped()) {
    const std::size_t save = pos_;
    skip();
    std::string_view op;
    for (const Literal& lit : kBooleanOperators) {
      // op views the array's literal text, which lasts for the whole program, so views stored in
      // the condition table stay valid.
      if (literal(lit)) {
        op = lit.text;
        break;
      }
    }
    if (op.empty()) {
      pos_ = save;
      break;
    }
    skip();
    auto next = expression();
    if (!next) {
      // An operator with no expression after it is given back with the blanks before it, ending
      // the condition at the last expression.
      pos_ = save;
      break;
    }
    c.operators.push_back(op);
    c.expressions.push_back(std::move(*next));
  }
  return c;
}

// "(", skip, condition, skip, ")" as one level of nesting.
std::optional<LsclCondition> Parser::parenthesised() {
  const std::size_t start = pos_;
  if (!literal(kOpenParen)) return std::nullopt;
  // Counted at the parenthesis, so each nested group adds one level.
  Level level(*this, start);
  if (!level.ok()) return std::nullopt;
  skip();
  auto inner = condition();
  if (inner) {
    skip();
    if (literal(kCloseParen)) return inner;
  }
  pos_ = start;
  return std::nullopt;
}

std::optional<LsclExpression> Parser::expression() {
  if (stopped()) return std::nullopt;
  const std::size_t start = pos_;
  LsclExpression e;
  if (auto inner = parenthesised()) {
    e.kind = LsclExpression::Kind::group;
    e.inner.push_back(std::move(*inner));
    return e;
  }
  // ! must be followed by a group or a selector; otherwise the ! is given back and the operand
  // rules below fail on it.
  if (literal(kBang)) {
    skip();
    if (auto inner = parenthesised()) {
      e.kind = LsclExpression::Kind::not_group;
      e.inner.push_back(std::move(*inner));
      return e;
    }
    if (selector()) {
      e.kind = LsclExpression::Kind::not_selector;
      return e;
    }
    pos_ = start;
  }
  // Alternatives 3 to 7 all begin with the same operand; it is read once, as reading it again
  // from the same offset gives the same result and records the same items.
  auto left = rvalue();
  if (!left) return std::nullopt;
  const std::size_t after = pos_;
  e.operands.push_back(std::move(*left));
  // Sets the kind and pushes only when the right operand reads, so a failed attempt leaves just
  // the left operand.
  const auto right_operand = [&](LsclExpression::Kind kind) -> bool {
    skip();
    auto right = rvalue();
    if (!right) return false;
    e.kind = kind;
    e.operands.push_back(std::move(*right));
    return true;
  };
  skip();
  // in, then not in, then a comparison, then a match, each retried from just after the left
  // operand.
  if (literal(kIn) && right_operand(LsclExpression::Kind::membership)) return e;
  pos_ = after;
  skip();
  if (literal(kNot)) {
    skip();
    if (literal(kIn) && right_operand(LsclExpression::Kind::membership)) return e;
  }
  pos_ = after;
  skip();
  for (const Literal& lit : kComparisons) {
    if (literal(lit)) {
      if (right_operand(LsclExpression::Kind::comparison)) return e;
      break;
    }
  }
  pos_ = after;
  skip();
  if (literal(kMatch) || literal(kNoMatch)) {
    skip();
    // Only a string or regexp may follow =~ or !~, and it is not kept.
    if (string() || regexp()) {
      e.kind = LsclExpression::Kind::regex_match;
      return e;
    }
  }
  pos_ = after;
  // With no operator that reads, the left operand stands alone and pos_ stays just after it.
  e.kind = LsclExpression::Kind::value;
  return e;
}

std::optional<LsclRvalue> Parser::rvalue() {
  if (stopped()) return std::nullopt;
  const std::size_t start = pos_;
  LsclRvalue r;
  r.offset = start;
  if (string()) {
    r.kind = LsclRvalue::Kind::string;
  } else if (auto n = number()) {
    r.kind = LsclRvalue::Kind::number;
    r.number = std::move(*n);
  } else if (selector()) {
    r.kind = LsclRvalue::Kind::selector;
  } else if (array()) {
    r.kind = LsclRvalue::Kind::array;
  } else if (method_call()) {
    r.kind = LsclRvalue::Kind::method_call;
  } else if (regexp()) {
    r.kind = LsclRvalue::Kind::regexp;
  } else {
    return std::nullopt;
  }
  return r;
}

// A bareword, blanks or comments, then a parenthesised, comma-separated, possibly empty list of
// operands: now() reads.
bool Parser::method_call() {
  const std::size_t start = pos_;
  if (!bareword()) return false;
  skip();
  if (!list<LsclRvalue>(kOpenParen, kCloseParen, &kComma, [this] { return rvalue(); })) {
    pos_ = start;
    return false;
  }
  return true;
}

// One or more bracket groups back to back, each with one or more characters and no [, ] or comma
// inside: [a][b] is one selector, [] and [a, b] are none, and [a] [b] stops after [a].
bool Parser::selector() {
  const std::size_t start = pos_;
  bool matched = false;
  while (!stopped()) {
    const std::size_t save = pos_;
    if (!literal(kOpenBracket)) break;
    const auto element = [](char c) { return c != ']' && c != '[' && c != ','; };
    if (run(element, kSelectorItem) == 0 || !literal(kCloseBracket)) {
      pos_ = save;
      break;
    }
    matched = true;
  }
  if (!matched) pos_ = start;
  return matched;
}

// From / to the next / not preceded by a backslash, only \/ counting as an escape; an unclosed
// pattern records '/' at the end of the text and gives the / back.
bool Parser::regexp() {
  const std::size_t start = pos_;
  if (!literal(kSlash)) return false;
  for (std::size_t i = pos_; i < text_.size(); ++i) {
    if (text_[i] == '\\' && i + 1 < text_.size() && text_[i + 1] == '/') {
      ++i;
    } else if (text_[i] == '/') {
      pos_ = i + 1;
      return true;
    }
  }
  record(kRegexpEndItem, text_.size());
  pos_ = start;
  return false;
}

}  // namespace

std::expected<LsclConfig, LsclParseError> parse_config(std::string_view text,
                                                       bool support_escapes) {
  Parser parser(text);
  auto config = parser.config();
  // Nesting too deep is reported over any syntax error, since the stop is what made the parse
  // fail.
  if (parser.too_deep()) {
    return std::unexpected(error_at(
        text, *parser.too_deep(),
        "nesting deeper than " + std::to_string(max_depth) + " levels"));
  }
  if (!config) {
    // The expected items, each once, in sorted order, joined by a comma and a space, placed at the
    // furthest offset.
    std::string message = "Expected one of ";
    bool first = true;
    for (std::string_view item : parser.expected()) {
      if (!first) message += ", ";
      first = false;
      message += item;
    }
    return std::unexpected(error_at(text, parser.furthest(), std::move(message)));
  }
  // Checks run only on a tree that parsed fully, with the condition table the parser filled.
  if (auto failed = check_config(*config, parser.conditions(), text, support_escapes))
    return std::unexpected(std::move(*failed));
  return std::move(*config);
}

}  // namespace ov::lscl
