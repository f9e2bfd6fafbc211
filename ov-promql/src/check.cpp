// Our own PromQL reader: the check must refuse exactly what Prometheus's parser refuses (syntax,
// function table, type rules, label matchers), which no packaged C++ library does.
#include "ov/promql/check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "functions.hpp"
#include "lexer.hpp"
#include "literals.hpp"
#include "regex.hpp"
#include "ov/core/utf8.hpp"

namespace ov::promql {

namespace {

// What the checks need to know of a parsed expression: no tree is kept.
struct Expr {
  // Records where an operand came from; postfix uses it to allow a range only on a bare selector,
  // and offset or @ only on a selector, range or subquery.
  enum class Kind : std::uint8_t { number, string, selector, range, subquery, other };
  Kind kind = Kind::other;
  // Drives every type rule in combine, call, aggregation and unary; ValueType::none is only the
  // default before a result is set.
  ValueType type = ValueType::none;
  bool offset_set = false;  // a non-zero offset was given
  bool at_set = false;      // an @ modifier was given
  // at_set refuses a second @, and at_time alone refuses a later range, so `x @ start() [5m]`
  // passes while `x @ 10 [5m]` fails.
  bool at_time = false;     // ... with a timestamp, not start() or end()
};

// Left at one_to_one unless group_left or group_right is given. combine promotes it to
// many_to_many for and, or and unless.
enum class Card : std::uint8_t { one_to_one, many_to_one, one_to_many, many_to_many };

// Collected by modifiers between an operator and its right operand, then checked once by combine
// and dropped.
struct Matching {
  bool returns_bool = false;
  bool on = false;
  Card card = Card::one_to_one;
  std::vector<std::string> labels;   // of on or ignoring
  std::vector<std::string> include;  // of group_left or group_right
};

// Zero means "not a binary operator" and ends the loop in binary. Level 3 doubles as the
// comparison test, and level 6 is the strength unary passes so its operand may still take "^".
int precedence(Tok t) {
  switch (t) {
    case Tok::lor: return 1;
    case Tok::land: case Tok::lunless: return 2;
    case Tok::eqlc: case Tok::neq: case Tok::lss: case Tok::lte: case Tok::gtr: case Tok::gte: return 3;
    case Tok::add: case Tok::sub: return 4;
    case Tok::mul: case Tok::div: case Tok::mod: case Tok::atan2: return 5;
    case Tok::pow: return 6;
    default: return 0;
  }
}

bool is_comparison(Tok t) { return precedence(t) == 3; }
bool is_set_operator(Tok t) { return t == Tok::land || t == Tok::lor || t == Tok::lunless; }

// Relies on the Tok enumeration listing every aggregator contiguously from sum to limit_ratio.
bool is_aggregator(Tok t) { return t >= Tok::sum && t <= Tok::limit_ratio; }

// Keywords that also name a metric where an expression starts.
bool is_metric_keyword(Tok t) {
  // primary parses these tokens as a metric name unless an aggregator is directly followed by "(",
  // by or without.
  return is_aggregator(t) || t == Tok::by || t == Tok::land || t == Tok::lor ||
         t == Tok::lunless || t == Tok::offset || t == Tok::without || t == Tok::start ||
         t == Tok::end;
}

// Tokens that may name a label in a grouping list.
bool is_label_token(Tok t) {
  return t == Tok::identifier || t == Tok::metric_identifier || is_aggregator(t) ||
         t == Tok::bool_ || t == Tok::by || t == Tok::group_left || t == Tok::group_right ||
         t == Tok::ignoring || t == Tok::land || t == Tok::lor || t == Tok::lunless ||
         t == Tok::offset || t == Tok::on || t == Tok::start || t == Tok::end || t == Tok::atan2;
}

// An ASCII letter or underscore first, then letters, digits or underscores: "_9" passes, while
// "9x", "a-b" and "" are refused.
bool is_legacy_label_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                    (c >= '0' && c <= '9' && i > 0);
    if (!ok) return false;
  }
  return true;
}

// Assumes a hex digit; any other character falls through to the upper-case branch.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The text of a string token whose escapes the tokenizer has already checked.
std::string unquote(std::string_view token) {
  // The token includes its quotes, which are cut off. Backtick strings have no escapes and are
  // returned as is.
  const char quote = token.front();
  const std::string_view body = token.substr(1, token.size() - 2);
  if (quote == '`') return std::string(body);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out.push_back(body[i]);
      continue;
    }
    // Reading past the backslash without bounds checks depends on the tokenizer having already
    // checked every escape.
    const char c = body[++i];
    switch (c) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      case 'x':
        // Two hex digits: "\x41" gives 4*16+1 = 65.
        out.push_back(static_cast<char>(hex_value(body[i + 1]) * 16 + hex_value(body[i + 2])));
        i += 2;
        break;
      case 'u':
      case 'U': {
        const std::size_t n = c == 'u' ? 4 : 8;
        char32_t code = 0;
        for (std::size_t k = 1; k <= n; ++k) code = code * 16 + static_cast<char32_t>(hex_value(body[i + k]));
        utf8::append(out, code);
        i += n;
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          // Three octal digits: "\101" gives 1*64 + 0*8 + 1 = 65.
          out.push_back(static_cast<char>((c - '0') * 64 + (body[i + 1] - '0') * 8 + (body[i + 2] - '0')));
          i += 2;
        } else {
          out.push_back(c);  // a backslash or the quote
        }
    }
  }
  return out;
}

// Recursive descent over the token vector. Each method consumes its tokens and returns either an
// Expr summary or the first error, which then propagates through TRY unchanged.
class Parser {
 public:
  // The whole text is tokenized up front; lexer errors surface later as Tok::error tokens reached
  // by unexpected.
  explicit Parser(std::string_view text) : text_(text), tokens_(tokenize(text)) {}

  Result<void> run() {
    if (peek().type == Tok::eof) return fail_at(peek(), "no expression found");
    TRY(expression());
    if (peek().type != Tok::eof) return unexpected("after the expression");
    return {};
  }

 private:
  const Token& peek(std::size_t ahead = 0) const {
    // Clamps to the last token, so reads past the end keep returning it; this needs tokens_ to
    // hold at least one token.
    return tokens_[std::min(next_ + ahead, tokens_.size() - 1)];
  }
  const Token& advance() {
    const Token& t = peek();
    // Stays on the last token, so repeated advance calls at the end are harmless.
    if (next_ < tokens_.size() - 1) ++next_;
    return t;
  }

  std::unexpected<Error> fail_at(const Token& at, std::string_view message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at.pos && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line, line_start = i + 1;
    return fail_plain(fmt::format("{}:{}: {}", line, at.pos - line_start + 1, message));
  }

  std::unexpected<Error> unexpected(std::string_view where) const {
    const Token& t = peek();
    // A lexer error token carries its own message, which takes precedence over the generic
    // "unexpected".
    if (t.type == Tok::error) return fail_at(t, t.message);
    return fail_at(t, fmt::format("unexpected {} {}", describe(t), where));
  }

  Result<void> expect(Tok type, std::string_view where) {
    if (peek().type != type) return unexpected(where);
    advance();
    return {};
  }

  Result<Expr> expression() { return binary(0); }

  // Operators by precedence climbing; "^" is right-associative.
  Result<Expr> binary(int min_precedence) {
    // Raises depth_ on entry and lowers it on every return, including errors. Unary operands,
    // parentheses and arguments all come back through binary, so each of them counts one level.
    struct Depth {
      explicit Depth(int& d) : d_(++d) {}
      ~Depth() { --d_; }
      int& d_;
    } depth(depth_);
    if (depth_ > max_depth) return fail_at(peek(), fmt::format("expression nested deeper than {} levels", max_depth));
    TRY_ASSIGN(Expr lhs, unary());
    for (;;) {
      const Token& op = peek();
      const int p = precedence(op.type);
      // Stops at a token that is not an operator, or at one weaker than the caller accepts,
      // leaving it for an outer level.
      if (p == 0 || p < min_precedence) return lhs;
      advance();
      TRY_ASSIGN(Matching matching, modifiers());
      // "^" parses its right side at its own level, so 2^3^2 is 2^(3^2); other operators use p+1,
      // so a-b-c is (a-b)-c.
      TRY_ASSIGN(Expr rhs, binary(op.type == Tok::pow ? p : p + 1));
      TRY_ASSIGN(lhs, combine(op, std::move(matching), lhs, rhs));
    }
  }

  Result<Matching> modifiers() {
    Matching m;
    if (peek().type == Tok::bool_) {
      advance();
      m.returns_bool = true;
    }
    if (peek().type == Tok::on || peek().type == Tok::ignoring) {
      // One flag tells on from ignoring; both fill the same label list.
      m.on = advance().type == Tok::on;
      TRY_ASSIGN(m.labels, grouping_labels());
      if (peek().type == Tok::group_left || peek().type == Tok::group_right) {
        m.card = advance().type == Tok::group_left ? Card::many_to_one : Card::one_to_many;
        if (peek().type == Tok::left_paren) {
          TRY_ASSIGN(m.include, grouping_labels());
        }
      }
    }
    return m;
  }

  // The checks run in a fixed order, which decides the message reported when several apply. The
  // result is a scalar only when both sides are scalars.
  Result<Expr> combine(const Token& op, Matching m, const Expr& lhs, const Expr& rhs) {
    const ValueType lt = lhs.type;
    const ValueType rt = rhs.type;
    const auto scalar = ValueType::scalar;
    const auto vector = ValueType::vector;
    if (m.returns_bool && !is_comparison(op.type))
      return fail_at(op, "bool is only for comparison operators");
    if (is_comparison(op.type) && !m.returns_bool && lt == scalar && rt == scalar)
      return fail_at(op, "a comparison of two scalars needs bool");
    // An explicit group_left or group_right on a set operator keeps its one-sided cardinality and
    // is refused a few lines below.
    if (is_set_operator(op.type) && m.card == Card::one_to_one) m.card = Card::many_to_many;
    if (m.on)
      for (const auto& label : m.labels)
        if (std::ranges::find(m.include, label) != m.include.end())
          return fail_at(op, fmt::format("label \"{}\" is both in on and in the group modifier", label));
    // Strings, range vectors and subqueries cannot be operands of any binary operator.
    if ((lt != scalar && lt != vector) || (rt != scalar && rt != vector))
      return fail_at(op, "operands of a binary operator are scalars or instant vectors");
    if (lt != vector || rt != vector) {
      if (!m.labels.empty()) return fail_at(op, "vector matching is only between instant vectors");
    } else if (is_set_operator(op.type) && m.card != Card::many_to_many) {
      return fail_at(op, fmt::format("no grouping for the set operator \"{}\"", op.text));
    }
    if ((lt == scalar || rt == scalar) && is_set_operator(op.type))
      return fail_at(op, fmt::format("set operator \"{}\" with a scalar operand", op.text));
    return Expr{Expr::Kind::other, lt == scalar && rt == scalar ? scalar : vector};
  }

  // The operand is read at "^" strength, so -2^2 is -(2^2) while -a*b is (-a)*b.
  Result<Expr> unary() {
    if (peek().type == Tok::add || peek().type == Tok::sub) {
      const Token& op = advance();
      TRY_ASSIGN(Expr operand, binary(precedence(Tok::pow)));
      if (operand.type != ValueType::scalar && operand.type != ValueType::vector)
        return fail_at(op, fmt::format("unary {} on a {}", op.text, type_name(operand.type)));
      return Expr{Expr::Kind::other, operand.type};
    }
    return postfix();
  }

  // Ranges, subqueries, offset and @ after an operand.
  Result<Expr> postfix() {
    TRY_ASSIGN(Expr e, primary());
    for (;;) {
      const Token& t = peek();
      if (t.type == Tok::left_bracket) {
        advance();
        // A number or duration opens both forms; a colon after it makes a subquery, whose step is
        // optional, as in x[5m:] or x[5m:1m].
        TRY(number_or_duration("in a range"));
        if (peek().type == Tok::colon) {
          advance();
          if (peek().type == Tok::number || peek().type == Tok::duration) TRY(number_or_duration(""));
          TRY(expect(Tok::right_bracket, "in a subquery"));
          if (e.type != ValueType::vector)
            return fail_at(t, fmt::format("a subquery is of an instant vector, not of a {}", type_name(e.type)));
          e = Expr{Expr::Kind::subquery, ValueType::matrix};
          continue;
        }
        TRY(expect(Tok::right_bracket, "in a range"));
        // Parentheses yield Kind::other, so (x)[5m] is refused even though (x)[5m:] is accepted.
        if (e.kind != Expr::Kind::selector) return fail_at(t, "a range is only for a vector selector");
        if (e.offset_set) return fail_at(t, "an offset goes after the range");
        if (e.at_time) return fail_at(t, "an @ timestamp goes after the range");
        e = Expr{Expr::Kind::range, ValueType::matrix};
      } else if (t.type == Tok::offset) {
        advance();
        const bool negative = peek().type == Tok::sub;
        if (negative) advance();
        TRY_ASSIGN(const double seconds, number_or_duration("after offset"));
        TRY(modifiable(e, t, "offset"));
        if (e.offset_set) return fail_at(t, "offset is given twice");
        // Offsets are whole milliseconds; a smaller one counts as none.
        const double ms = std::trunc(seconds * 1000);
        e.offset_set = std::isnan(ms) || ms != 0;
      } else if (t.type == Tok::at) {
        advance();
        TRY(at_modifier(e, t));
      } else {
        return e;
      }
    }
  }

  Result<void> modifiable(const Expr& e, const Token& at, std::string_view modifier) const {
    if (e.kind == Expr::Kind::selector || e.kind == Expr::Kind::range || e.kind == Expr::Kind::subquery)
      return {};
    return fail_at(at, fmt::format("{} follows a vector selector, a range or a subquery", modifier));
  }

  Result<void> at_modifier(Expr& e, const Token& at) {
    // The @ value is either start() or end() with empty parentheses, or an optionally signed
    // number or duration.
    const bool preprocessor = peek().type == Tok::start || peek().type == Tok::end;
    if (preprocessor) {
      advance();
      TRY(expect(Tok::left_paren, "after @ start or end"));
      TRY(expect(Tok::right_paren, "after @ start( or end("));
    } else {
      double sign = 1;
      if (peek().type == Tok::add || peek().type == Tok::sub) sign = advance().type == Tok::sub ? -1 : 1;
      TRY_ASSIGN(const double ts, number_or_duration("after @"));
      const double t = sign * ts;
      // The signed value must be finite and strictly inside the 64-bit signed integer range,
      // compared as given, before any scaling.
      if (!std::isfinite(t) || t >= 9223372036854775807.0 || t <= -9223372036854775808.0)
        return fail_at(at, "the @ timestamp is out of range");
    }
    TRY(modifiable(e, at, "@"));
    if (e.at_set) return fail_at(at, "@ is given twice");
    e.at_set = true;
    e.at_time = !preprocessor;
    return {};
  }

  // Returns the parsed value, which the offset code treats as seconds. A token of another kind
  // gives the unexpected error with `where`.
  Result<double> number_or_duration(std::string_view where) {
    const Token& t = peek();
    if (t.type == Tok::number) {
      advance();
      const auto value = number_value(t.text);
      if (!value) return fail_at(t, fmt::format("invalid number {}", t.text));
      return *value;
    }
    if (t.type == Tok::duration) {
      advance();
      const auto value = duration_value(t.text);
      if (!value) return fail_at(t, fmt::format("invalid duration {}", t.text));
      return *value;
    }
    return unexpected(where);
  }

  Result<Expr> primary() {
    const Token& t = peek();
    switch (t.type) {
      case Tok::number:
      case Tok::duration:
        TRY(number_or_duration(""));
        return Expr{Expr::Kind::number, ValueType::scalar};
      case Tok::string: advance(); return Expr{Expr::Kind::string, ValueType::string};
      case Tok::left_paren: {
        advance();
        TRY_ASSIGN(Expr inner, expression());
        TRY(expect(Tok::right_paren, "in parentheses"));
        // The summary keeps only the inner type; its kind becomes other, so no range can follow.
        return Expr{Expr::Kind::other, inner.type};
      }
      case Tok::left_brace: return selector(nullptr);
      case Tok::identifier:
        // An identifier directly followed by "(" is a function call; otherwise it is a metric
        // name.
        if (peek(1).type == Tok::left_paren) return call();
        return selector(&advance());
      case Tok::metric_identifier: return selector(&advance());
      default: break;
    }
    if (is_aggregator(t.type)) {
      const Tok after = peek(1).type;
      if (after == Tok::left_paren || after == Tok::by || after == Tok::without) return aggregation();
    }
    // A keyword such as sum, by or offset standing alone names a metric, so plain `sum` is a
    // selector.
    if (is_metric_keyword(t.type)) return selector(&advance());
    return unexpected("where an expression starts");
  }

  Result<std::vector<Expr>> arguments() {
    TRY(expect(Tok::left_paren, "where arguments start"));
    std::vector<Expr> args;
    // "()" gives no arguments. A comma directly before ")" is refused, as in f(a,).
    if (peek().type == Tok::right_paren) {
      advance();
      return args;
    }
    for (;;) {
      TRY_ASSIGN(Expr arg, expression());
      args.push_back(arg);
      if (peek().type == Tok::right_paren) {
        advance();
        return args;
      }
      TRY(expect(Tok::comma, "in arguments"));
      if (peek().type == Tok::right_paren) return unexpected("after a comma: no trailing comma in arguments");
    }
  }

  // Arguments are parsed before the function is looked up, so a syntax error inside them is
  // reported first.
  Result<Expr> call() {
    const Token& name = advance();
    TRY_ASSIGN(const std::vector<Expr> args, arguments());
    const Function* f = find_function(name.text);
    if (!f) return fail_at(name, fmt::format("unknown function \"{}\"", name.text));
    // With variadic 0 the count must equal the table. Otherwise the last parameter is optional,
    // and a positive variadic caps the extras: 2 parameters with variadic 1 allow 1 or 2
    // arguments. A negative value sets no upper bound.
    const auto n = f->args.size();
    if (f->variadic == 0 && args.size() != n)
      return fail_at(name, fmt::format("{} takes {} argument(s), not {}", f->name, n, args.size()));
    if (f->variadic != 0 && args.size() + 1 < n)
      return fail_at(name, fmt::format("{} takes at least {} argument(s), not {}", f->name, n - 1, args.size()));
    if (f->variadic > 0 && args.size() > n - 1 + static_cast<std::size_t>(f->variadic))
      return fail_at(name, fmt::format("{} takes at most {} argument(s), not {}", f->name,
                                       n - 1 + static_cast<std::size_t>(f->variadic), args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) {
      // Arguments beyond the table are checked against its last parameter type.
      const ValueType want = f->args[std::min(i, n - 1)];
      if (args[i].type != want)
        return fail_at(name, fmt::format("argument {} of {} is a {}, not a {}", i + 1, f->name,
                                         type_name(want), type_name(args[i].type)));
    }
    return Expr{Expr::Kind::other, f->result};
  }

  Result<Expr> aggregation() {
    const Token& op = advance();
    // "by" or "without" go before the arguments or after them, once.
    const auto has_grouping = [&] { return peek().type == Tok::by || peek().type == Tok::without; };
    const bool grouped_before = has_grouping();
    if (grouped_before) {
      advance();
      TRY(grouping_labels());
    }
    TRY_ASSIGN(const std::vector<Expr> args, arguments());
    if (!grouped_before && has_grouping()) {
      advance();
      TRY(grouping_labels());
    }
    // The argument checks run only after both grouping positions have been parsed, so syntax
    // errors come first.
    if (args.empty()) return fail_at(op, fmt::format("{} has no arguments", op.text));
    if (op.type == Tok::limitk || op.type == Tok::limit_ratio)
      return fail_at(op, fmt::format("{} is experimental", op.text));
    // Aggregators that take a parameter expect it first and the vector last: topk(5, x), or
    // count_values("v", x).
    const bool with_param = op.type == Tok::topk || op.type == Tok::bottomk ||
                            op.type == Tok::quantile || op.type == Tok::count_values;
    const std::size_t want = with_param ? 2 : 1;
    if (args.size() != want)
      return fail_at(op, fmt::format("{} takes {} argument(s), not {}", op.text, want, args.size()));
    if (args.back().type != ValueType::vector)
      return fail_at(op, fmt::format("{} aggregates an instant vector, not a {}", op.text, type_name(args.back().type)));
    if (with_param) {
      const ValueType param = op.type == Tok::count_values ? ValueType::string : ValueType::scalar;
      if (args.front().type != param)
        return fail_at(op, fmt::format("the parameter of {} is a {}, not a {}", op.text, type_name(param),
                                       type_name(args.front().type)));
    }
    return Expr{Expr::Kind::other, ValueType::vector};
  }

  Result<std::vector<std::string>> grouping_labels() {
    TRY(expect(Tok::left_paren, "where a label list starts"));
    std::vector<std::string> labels;
    // An empty list "()" is accepted, and so is a comma before ")", as in by (a,).
    while (peek().type != Tok::right_paren) {
      const Token& t = peek();
      std::string label;
      if (t.type == Tok::string) label = unquote(t.text);
      else if (is_label_token(t.type)) label = std::string(t.text);
      else return unexpected("in a label list");
      // Quoted labels are unquoted and then held to the same legacy name rule as bare ones. The
      // message shows the raw token.
      if (!is_legacy_label_name(label)) return fail_at(t, fmt::format("invalid label name {}", t.text));
      advance();
      labels.push_back(std::move(label));
      if (peek().type == Tok::comma) advance();
      else if (peek().type != Tok::right_paren) return unexpected("in a label list");
    }
    advance();
    return labels;
  }

  // A vector selector: a metric name, label matchers in braces, or both.
  Result<Expr> selector(const Token* name) {
    bool non_empty = false;
    bool name_in_braces = false;
    if (peek().type == Tok::left_brace) {
      advance();
      while (peek().type != Tok::right_brace) {
        TRY_ASSIGN(const auto matcher, label_matcher());
        // The selector is valid only if some matcher fails on the empty value: {a="x"} passes,
        // while {a=""} and {a=~".*"} are refused.
        non_empty = non_empty || !matcher.first;
        name_in_braces = name_in_braces || matcher.second;
        if (peek().type == Tok::comma) advance();
        else if (peek().type != Tok::right_brace) return unexpected("in label matchers");
      }
      advance();
    }
    if (name) {
      // A metric name before the braces may not be repeated inside them, whether as __name__ or as
      // a lone quoted name.
      if (name_in_braces) return fail_at(*name, "the metric name is given twice");
    } else if (!non_empty) {
      return fail_at(peek(), "a selector needs a matcher that does not match the empty value");
    }
    return Expr{Expr::Kind::selector, ValueType::vector};
  }

  // One matcher: whether it matches the empty value, and whether it sets the metric name.
  Result<std::pair<bool, bool>> label_matcher() {
    const Token& label = peek();
    if (label.type != Tok::identifier && label.type != Tok::string) return unexpected("in label matchers");
    advance();
    const Token& op = peek();
    const bool is_op = op.type == Tok::eql || op.type == Tok::neq || op.type == Tok::eql_regex ||
                       op.type == Tok::neq_regex;
    if (!is_op) {
      // A lone quoted string such as {"foo"} names the metric. It matches the empty value only
      // when the string itself is empty.
      if (label.type == Tok::string) return std::pair{unquote(label.text).empty(), true};
      return unexpected("after a label name");
    }
    advance();
    const Token& value_token = peek();
    if (value_token.type != Tok::string) return unexpected("where a label value is due");
    advance();
    const std::string name = label.type == Tok::string ? unquote(label.text) : std::string(label.text);
    const std::string value = unquote(value_token.text);
    bool matches_empty = false;
    // "=" matches the empty value only for an empty string, and "!=" only for a non-empty one.
    if (op.type == Tok::eql) matches_empty = value.empty();
    else if (op.type == Tok::neq) matches_empty = !value.empty();
    else {
      const RegexCheck re = check_regex(value);
      if (re.error) return fail_at(value_token, fmt::format("invalid regular expression: {}", *re.error));
      // check_regex reports whether the pattern matches the empty string; "!~" inverts that.
      matches_empty = op.type == Tok::eql_regex ? re.matches_empty : !re.matches_empty;
    }
    return std::pair{matches_empty, name == "__name__"};
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  // Starts at -1 so the outermost binary call runs at depth 0.
  int depth_ = -1;
};

}  // namespace

// Each call builds a fresh Parser, so nothing is shared between checks.
Result<void> check(std::string_view text) { return Parser(text).run(); }

}  // namespace ov::promql
