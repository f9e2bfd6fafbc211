// The Alloy parser: recursive descent over the token list with one token of look-ahead and
// precedence climbing for operators. Plain values become data; any other expression keeps its
// exact source slice. Our own, since its tree and messages are fixed exactly.

#include "ov/alloy_syntax/parser.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ov/core/error.hpp"
#include "ov/core/quote.hpp"

namespace ov::alloy_syntax {

// The plain kinds (null, boolean, number, string) add nothing, and arrays and objects are walked
// recursively in order.
void collect_refs(const AlloyExpr& expr, std::vector<RefPath>& out) {
  switch (expr.kind) {
    case AlloyExpr::Kind::reference: out.push_back(expr.path); break;
    case AlloyExpr::Kind::array:
      for (const AlloyExpr& item : expr.items) collect_refs(item, out);
      break;
    case AlloyExpr::Kind::object:
      for (const AlloyField& field : expr.fields) collect_refs(field.value, out);
      break;
    case AlloyExpr::Kind::expression: out.insert(out.end(), expr.refs.begin(), expr.refs.end()); break;
    default: break;
  }
}

namespace {

// One parsed expression: its value when it is plain data, else the references found in it.
struct ParsedExpr {
  // refs is used only while value is empty; when value holds data, its references are derived from
  // that data instead.
  std::vector<RefPath> refs;
  std::optional<AlloyExpr> value;
  // This is the byte span of the expression's source, used to slice out its exact text.
  std::size_t start = 0;
  std::size_t end = 0;

  // Returns the references whichever form holds them, so callers that combine operands need not
  // check whether an operand stayed plain.
  std::vector<RefPath> all_refs() const {
    if (!value) return refs;
    std::vector<RefPath> out;
    collect_refs(*value, out);
    return out;
  }
  void append_refs_to(std::vector<RefPath>& out) const {
    if (value) {
      collect_refs(*value, out);
    } else {
      out.insert(out.end(), refs.begin(), refs.end());
    }
  }
};

template <class T>
using Parsed = std::expected<T, AlloyParseError>;

// A higher number binds tighter, and -1 ends parse_expr's loop. In a + b * c, "*" (5) outranks "+"
// (4), so b * c groups first.
int precedence(const AlloyToken& t) {
  if (t.kind != TokenKind::punct) return -1;
  const std::string& op = t.text;
  if (op == "||") return 1;
  if (op == "&&") return 2;
  if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") return 3;
  if (op == "+" || op == "-") return 4;
  if (op == "*" || op == "/" || op == "%") return 5;
  if (op == "^") return 6;
  return -1;
}

// Strings are described by their kind, not their content; numbers are shown bare, while
// identifiers and punctuation are quoted.
std::string describe(const AlloyToken& t) {
  switch (t.kind) {
    case TokenKind::ident: return quoted(t.text);
    case TokenKind::string: return "a string";
    case TokenKind::number: return t.text;
    case TokenKind::punct: return quoted(t.text);
    case TokenKind::eof: return "end of file";
  }
  return "end of file";
}

class Parser {
 public:
  // in_kept_text_ holds one flag per lexed comment, all false at the start.
  Parser(std::string_view text, AlloyLexed lexed)
      : text_(text), lexed_(std::move(lexed)), in_kept_text_(lexed_.comments.size(), false) {}

  // Comments before the first token belong to the file. comment_cursor_ then starts at that token,
  // so the first statement does not collect them again.
  Parsed<AlloyBody> root() {
    AlloyBody body;
    const std::size_t first = lexed_.tokens.front().start;
    for (const AlloyComment& c : lexed_.comments)
      if (c.offset < first || lexed_.tokens.front().kind == TokenKind::eof) body.comments.push_back(c.text);
    comment_cursor_ = first;
    TRY_ASSIGN(body.statements, parse_body(false));
    return body;
  }

 private:
  const AlloyToken& current() const { return lexed_.tokens[index_]; }
  // advance() never moves past eof, so repeated reads at the end of the text keep returning the
  // eof token.
  const AlloyToken& advance() {
    const AlloyToken& t = lexed_.tokens[index_];
    if (t.kind != TokenKind::eof) ++index_;
    return t;
  }
  bool at_punct(std::string_view op) const {
    return current().kind == TokenKind::punct && current().text == op;
  }
  std::unexpected<AlloyParseError> error(std::size_t at, std::string message) const {
    return std::unexpected(error_at(text_, at, std::move(message)));
  }

  // One level of nesting; past the limit the parse ends at the token that opened it.
  Parsed<void> enter(std::size_t at) {
    if (++depth_ > max_depth)
      return error(at, "nesting deeper than " + std::to_string(max_depth) + " levels");
    return {};
  }
  void leave() { --depth_; }

  // Marks the comments inside [start, end), an expression kept as its source text: the text
  // carries them, so no statement counts them among its leading comments as well.
  void keep_text_comments(std::size_t start, std::size_t end) {
    const auto& all = lexed_.comments;
    // Comments are sorted by offset, so lower_bound finds the first one at or after start.
    auto it = std::lower_bound(all.begin(), all.end(), start,
                               [](const AlloyComment& c, std::size_t at) { return c.offset < at; });
    for (; it != all.end() && it->offset < end; ++it) in_kept_text_[it - all.begin()] = true;
  }

  Parsed<void> expect_punct(char c) {
    if (current().kind == TokenKind::punct && current().text.size() == 1 && current().text[0] == c) {
      advance();
      return {};
    }
    return error(current().start,
                 std::string("expected ") + c + ", got " + describe(current()));
  }
  Parsed<std::string> expect_ident() {
    if (current().kind == TokenKind::ident) return advance().text;
    return error(current().start, "expected an identifier, got " + describe(current()));
  }

  Parsed<std::vector<AlloyStatement>> parse_body(bool nested);
  Parsed<ParsedExpr> parse_expr(int min_precedence);
  Parsed<ParsedExpr> parse_unary();
  Parsed<ParsedExpr> parse_postfix(ParsedExpr base);
  Parsed<ParsedExpr> parse_primary();

  std::string_view text_;
  AlloyLexed lexed_;
  std::size_t index_ = 0;
  std::size_t comment_cursor_ = 0;
  std::size_t next_comment_ = 0;
  std::vector<bool> in_kept_text_;  // per comment: inside an expression kept as text
  std::size_t depth_ = 0;
};

// When nested is true, a "}" ends the list and eof is an error; at top level only eof ends it. The
// caller consumes the closing brace.
Parsed<std::vector<AlloyStatement>> Parser::parse_body(bool nested) {
  std::vector<AlloyStatement> statements;
  while (true) {
    const AlloyToken& t = current();
    if (t.kind == TokenKind::punct && t.text == "}" && nested) return statements;
    if (t.kind == TokenKind::eof) {
      if (!nested) return statements;
      return error(t.start, "expected }, got end of file");
    }
    if (t.kind != TokenKind::ident)
      return error(t.start, "expected an attribute or a block, got " + describe(t));
    // In "a = 1 b = 2" the parse fails at b, because b's token has newline_before unset.
    if (!statements.empty() && !t.newline_before)
      return error(t.start, "expected a newline between statements");

    const std::size_t first = t.start;
    std::vector<std::string> comments;
    // Comments are in source order, so the ones before this token are the next ones in line.
    while (next_comment_ < lexed_.comments.size() &&
           lexed_.comments[next_comment_].offset < first) {
      // A comment counts only if it lies after the start of the previous statement and is not
      // inside a kept expression text. Only blocks keep these comments; an attribute's leading
      // comments are consumed and dropped.
      if (lexed_.comments[next_comment_].offset >= comment_cursor_ && !in_kept_text_[next_comment_])
        comments.push_back(lexed_.comments[next_comment_].text);
      ++next_comment_;
    }
    comment_cursor_ = first;

    std::vector<std::string> name;
    std::string part;
    TRY_ASSIGN(part, expect_ident());
    name.push_back(std::move(part));
    while (at_punct(".")) {
      advance();
      TRY_ASSIGN(part, expect_ident());
      name.push_back(std::move(part));
    }

    if (at_punct("=")) {
      // The error for "a.b = 1" is reported at a, the first part of the name.
      if (name.size() > 1) return error(first, "attribute names cannot contain dots");
      advance();
      ParsedExpr value;
      TRY_ASSIGN(value, parse_expr(0));
      AlloyAttribute attribute{std::move(name.front()), {}};
      // Plain data is stored as is. Anything else becomes its exact source slice with its
      // references, and the comments inside that slice are marked so that no later statement takes
      // them.
      if (value.value) {
        attribute.value = std::move(*value.value);
      } else {
        attribute.value.kind = AlloyExpr::Kind::expression;
        attribute.value.offset = value.start;
        attribute.value.text = std::string(text_.substr(value.start, value.end - value.start));
        keep_text_comments(value.start, value.end);
        attribute.value.refs = std::move(value.refs);
      }
      statements.push_back(AlloyStatement{std::move(attribute)});
      continue;
    }

    AlloyBlock block;
    block.comments = std::move(comments);
    block.name = std::move(name);
    // A string right after the name is the label, and it must itself be an identifier: "default"
    // passes, "my label" fails.
    if (current().kind == TokenKind::string) {
      if (!is_identifier(current().text))
        return error(current().start,
                     "expected block label to be a valid identifier, but got " +
                         quoted(current().text));
      block.label = advance().text;
    }
    // The depth error points at the "{". After the body, the matching "}" is required and
    // consumed, and the depth is restored.
    const std::size_t open = current().start;
    TRY(expect_punct('{'));
    TRY(enter(open));
    TRY_ASSIGN(block.body, parse_body(true));
    TRY(expect_punct('}'));
    leave();
    statements.push_back(AlloyStatement{std::move(block)});
  }
}

// The right operand is parsed at p + 1, which makes operators left-associative, except "^", which
// is parsed at p and so groups to the right: 2 ^ 3 ^ 2 is 2 ^ (3 ^ 2). Each "^" in a chain enters
// one nesting level, which bounds the recursion.
Parsed<ParsedExpr> Parser::parse_expr(int min_precedence) {
  ParsedExpr left;
  TRY_ASSIGN(left, parse_unary());
  while (true) {
    const int p = precedence(current());
    if (p < 0 || p < min_precedence) return left;
    const bool power = current().text == "^";
    const std::size_t at = current().start;
    advance();
    if (power) TRY(enter(at));
    ParsedExpr right;
    TRY_ASSIGN(right, parse_expr(power ? p : p + 1));
    if (power) leave();
    // A binary operation is never plain data: the result spans from left's start to right's end
    // and holds both sides' references in order.
    ParsedExpr combined;
    combined.refs = left.all_refs();
    right.append_refs_to(combined.refs);
    combined.start = left.start;
    combined.end = right.end;
    left = std::move(combined);
  }
}

// "!" and "-" nest recursively, one level each. A minus directly before a plain number folds into
// it, so "-5" becomes number text "-5" at the minus's offset, while "-x" or "!true" become
// expressions carrying the operand's references.
Parsed<ParsedExpr> Parser::parse_unary() {
  if (at_punct("!") || at_punct("-")) {
    const AlloyToken& op = advance();
    const bool minus = op.text == "-";
    const std::size_t start = op.start;
    TRY(enter(start));
    ParsedExpr operand;
    TRY_ASSIGN(operand, parse_unary());
    leave();
    ParsedExpr out;
    out.start = start;
    out.end = operand.end;
    if (minus && operand.value && operand.value->kind == AlloyExpr::Kind::number) {
      AlloyExpr number = std::move(*operand.value);
      number.text = "-" + number.text;
      number.offset = start;
      out.value = std::move(number);
    } else {
      out.refs = operand.all_refs();
    }
    return out;
  }
  ParsedExpr primary;
  TRY_ASSIGN(primary, parse_primary());
  return parse_postfix(std::move(primary));
}

// Calls, indexes and member accesses apply left to right. A member access on a reference extends
// its path, so a.b.c stays the one reference [a, b, c], while any other postfix turns the value
// into an expression.
Parsed<ParsedExpr> Parser::parse_postfix(ParsedExpr base) {
  while (current().kind == TokenKind::punct && current().text.size() == 1) {
    const char c = current().text[0];
    const std::size_t at = current().start;
    if (c == '(') {
      advance();
      TRY(enter(at));
      ParsedExpr call;
      call.start = base.start;
      // A callee that is a plain reference path adds nothing, so f(x) collects only [x]; callees
      // of any other form keep their own references.
      if (!(base.value && base.value->kind == AlloyExpr::Kind::reference)) call.refs = base.all_refs();
      while (!at_punct(")")) {
        ParsedExpr argument;
        TRY_ASSIGN(argument, parse_expr(0));
        argument.append_refs_to(call.refs);
        // The loop checks for ")" before anything else, so "f(a,)" is accepted, while "f(a b)"
        // fails at b for want of a comma.
        if (!at_punct(")")) TRY(expect_punct(','));
      }
      call.end = advance().end;
      leave();
      base = std::move(call);
    } else if (c == '[') {
      advance();
      TRY(enter(at));
      ParsedExpr index;
      TRY_ASSIGN(index, parse_expr(0));
      // The closing token's end is read before expect_punct moves past it.
      const std::size_t close_end = current().end;
      TRY(expect_punct(']'));
      leave();
      ParsedExpr indexed;
      indexed.start = base.start;
      indexed.refs = base.all_refs();
      index.append_refs_to(indexed.refs);
      indexed.end = close_end;
      base = std::move(indexed);
    } else if (c == '.') {
      advance();
      // The member name's end is read before expect_ident advances, and it becomes the new end of
      // base.
      const std::size_t name_end = current().end;
      std::string member;
      TRY_ASSIGN(member, expect_ident());
      if (base.value && base.value->kind == AlloyExpr::Kind::reference) {
        base.value->path.push_back(std::move(member));
      } else {
        base.refs = base.all_refs();
        base.value.reset();
      }
      base.end = name_end;
    } else {
      break;
    }
  }
  return base;
}

// Strings, numbers, null, true and false become plain values, and any other identifier becomes a
// one-part reference.
Parsed<ParsedExpr> Parser::parse_primary() {
  const AlloyToken& t = current();
  ParsedExpr out;
  out.start = t.start;
  out.end = t.end;
  switch (t.kind) {
    case TokenKind::string: {
      AlloyExpr v;
      v.offset = out.start;
      v.kind = AlloyExpr::Kind::string;
      v.text = advance().text;
      out.value = std::move(v);
      return out;
    }
    case TokenKind::number: {
      AlloyExpr v;
      v.offset = out.start;
      v.kind = AlloyExpr::Kind::number;
      v.text = advance().text;
      out.value = std::move(v);
      return out;
    }
    case TokenKind::ident: {
      AlloyExpr v;
      v.offset = out.start;
      const std::string& word = advance().text;
      if (word == "null") {
        v.kind = AlloyExpr::Kind::null;
      } else if (word == "true" || word == "false") {
        v.kind = AlloyExpr::Kind::boolean;
        v.boolean = word == "true";
      } else {
        v.kind = AlloyExpr::Kind::reference;
        v.path.push_back(word);
      }
      out.value = std::move(v);
      return out;
    }
    case TokenKind::punct: break;
    case TokenKind::eof:
      return error(t.start, "expected an expression, got " + describe(t));
  }
  // Parentheses always yield an expression, even around plain data, so (1) is kept as the text
  // "(1)".
  if (t.text == "(") {
    advance();
    TRY(enter(out.start));
    ParsedExpr inner;
    TRY_ASSIGN(inner, parse_expr(0));
    out.end = current().end;
    TRY(expect_punct(')'));
    leave();
    out.refs = inner.all_refs();
    return out;
  }
  // The array is plain only if every item is. out.refs gathers the items' references in order and
  // is cleared if the array stays plain, since the value then carries them; a trailing comma is
  // accepted.
  if (t.text == "[") {
    advance();
    TRY(enter(out.start));
    AlloyExpr array;
    array.offset = out.start;
    array.kind = AlloyExpr::Kind::array;
    bool plain = true;
    while (!at_punct("]")) {
      ParsedExpr item;
      TRY_ASSIGN(item, parse_expr(0));
      item.append_refs_to(out.refs);
      if (item.value) {
        array.items.push_back(std::move(*item.value));
      } else {
        plain = false;
      }
      if (!at_punct("]")) TRY(expect_punct(','));
    }
    out.end = advance().end;
    leave();
    if (plain) {
      out.refs.clear();
      out.value = std::move(array);
    }
    return out;
  }
  if (t.text == "{") {
    advance();
    TRY(enter(out.start));
    AlloyExpr object;
    object.offset = out.start;
    object.kind = AlloyExpr::Kind::object;
    bool plain = true;
    // before_key holds the start of the "{" or of the last comma, so in "{ a = 1," the end-of-text
    // error points at the comma.
    std::size_t before_key = out.start;
    while (!at_punct("}")) {
      const AlloyToken& key = current();
      if (key.kind != TokenKind::ident && key.kind != TokenKind::string) {
        // At the end of the text the error stands at the token before it.
        const std::size_t at = key.kind == TokenKind::eof ? before_key : key.start;
        return error(at, "expected an object key, got " + describe(key));
      }
      // A key may be an identifier or a string, and repeated keys are all kept.
      std::string name = advance().text;
      TRY(expect_punct('='));
      ParsedExpr value;
      TRY_ASSIGN(value, parse_expr(0));
      value.append_refs_to(out.refs);
      if (value.value) {
        object.fields.push_back(AlloyField{std::move(name), std::move(*value.value)});
      } else {
        plain = false;
      }
      if (!at_punct("}")) {
        before_key = current().start;
        TRY(expect_punct(','));
      }
    }
    out.end = advance().end;
    leave();
    if (plain) {
      out.refs.clear();
      out.value = std::move(object);
    }
    return out;
  }
  // Any other punctuation, such as ")" or "=", cannot start an expression.
  return error(t.start, "expected an expression, got " + describe(t));
}

}  // namespace

// The whole text is lexed first, so a lexical error anywhere takes precedence over any parse
// error.
std::expected<AlloyBody, AlloyParseError> parse(std::string_view text) {
  TRY_ASSIGN(AlloyLexed lexed, lex(text));
  return Parser(text, std::move(lexed)).root();
}

}  // namespace ov::alloy_syntax
