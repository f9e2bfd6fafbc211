/*
 * Compiles a glob pattern into tokens and matches UTF-8 text against them one code point at a
 * time. The token kinds are literal, any character, a bracket class of inclusive code-point
 * ranges, and star. compile decodes the pattern, merges runs of stars and hands each "[" to
 * read_class. matches walks tokens and text together, backtracking only to the last star.
 * compile_all compiles a list and stops at the first bad pattern. Case folding, when asked, covers
 * ASCII letters only.
 */
#include "ov/core/glob.hpp"

#include <fmt/format.h>

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::glob {

namespace {

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  utf8::for_each(text, [&](char32_t cp) { out.push_back(cp); });
  return out;
}

std::string encode(char32_t cp) {
  std::string out;
  utf8::append(out, cp);
  return out;
}

Token make_token(Token::Kind kind, char32_t literal = 0) {
  Token token;
  token.kind = kind;
  token.literal = literal;
  return token;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
// Swaps the case of an ASCII letter ('q' gives 'Q', 'Q' gives 'q') and leaves any other code point
// as it is.
char32_t other_case(char32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : ascii_lower(c); }

bool in_ranges(const std::vector<CharRange>& ranges, char32_t c) {
  for (const CharRange& r : ranges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// matches handles stars itself, so a Star token falls through to false here. Under folding a
// negated class tests both cases before negating, so "[!a]" rejects 'A' too.
bool token_matches(const Token& token, char32_t c, bool fold_case) {
  switch (token.kind) {
    case Token::Kind::Literal:
      return fold_case ? ascii_lower(token.literal) == ascii_lower(c) : token.literal == c;
    case Token::Kind::AnyChar: return true;
    case Token::Kind::Class: {
      bool found = in_ranges(token.ranges, c);
      if (!found && fold_case && is_ascii_letter(c)) found = in_ranges(token.ranges, other_case(c));
      return found != token.negated;
    }
    case Token::Kind::Star: break;
  }
  return false;
}

// Reads a class whose "[" has been consumed; `i` ends just past the closing "]".
Result<Token> read_class(const std::vector<char32_t>& p, std::size_t& i) {
  Token token = make_token(Token::Kind::Class);
  // first_member stays true after '!', so "[!]]" means any character but ']'.
  if (i < p.size() && p[i] == '!') {
    token.negated = true;
    ++i;
  }
  // A ']' as the first member is taken literally: "[]a]" matches ']' or 'a'.
  bool first_member = true;
  // Reads one member character, taking a backslash's successor literally.
  auto read_char = [&](char32_t& out) -> Result<void> {
    if (p[i] == '\\') {
      if (i + 1 >= p.size()) return fail_plain("trailing backslash");
      out = p[i + 1];
      i += 2;
    } else {
      out = p[i++];
    }
    return {};
  };
  while (true) {
    if (i >= p.size()) return fail_plain("unterminated [");
    if (p[i] == ']' && !first_member) {
      ++i;
      return token;
    }
    first_member = false;
    char32_t start = 0;
    if (auto r = read_char(start); !r) return fail(std::move(r.error()));
    // A '-' makes a range only when something other than ']' follows, so "[a-c]" stores {a, c}
    // while "[a-]" stores 'a' and then '-' as its own member.
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      ++i;
      char32_t end = 0;
      if (auto r = read_char(end); !r) return fail(std::move(r.error()));
      if (end < start)
        return fail_plain(fmt::format("reversed range {}-{}", encode(start), encode(end)));
      token.ranges.push_back({start, end});
    } else {
      token.ranges.push_back({start, start});
    }
  }
}

}  // namespace

Result<GlobPattern> compile(std::string_view pattern) {
  GlobPattern out{std::string(pattern), {}};
  const std::vector<char32_t> p = decode(pattern);
  for (std::size_t i = 0; i < p.size();) {
    const char32_t c = p[i];
    if (c == '*') {
      // Adjacent stars add one token, so "a**b" compiles to three tokens.
      if (out.tokens.empty() || out.tokens.back().kind != Token::Kind::Star)
        out.tokens.push_back(make_token(Token::Kind::Star));
      ++i;
    } else if (c == '?') {
      out.tokens.push_back(make_token(Token::Kind::AnyChar));
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= p.size()) return fail_plain("trailing backslash");
      out.tokens.push_back(make_token(Token::Kind::Literal, p[i + 1]));
      i += 2;
    } else if (c == '[') {
      // An unterminated class fails the whole pattern rather than falling back to a literal '['.
      ++i;
      auto token = read_class(p, i);
      if (!token) return fail(std::move(token.error()));
      out.tokens.push_back(std::move(*token));
    } else {
      out.tokens.push_back(make_token(Token::Kind::Literal, c));
      ++i;
    }
  }
  return out;
}

// Worked example, "*b" against "abb": the star first takes nothing and 'a' fails, so the star
// takes "a". 'b' then matches, but the tokens run out with text left, so the star takes "ab" and
// the last 'b' matches, giving true. Empty text matches only an empty or all-star pattern.
bool matches(const GlobPattern& pattern, std::string_view text, bool fold_case) {
  const std::vector<Token>& tokens = pattern.tokens;
  const std::vector<char32_t> chars = decode(text);
  std::size_t p = 0;
  std::size_t t = 0;
  // Only the last star met is backtracked to: every other token takes exactly one character,
  // so giving an earlier star more text can never help.
  bool have_star = false;
  std::size_t star_p = 0;
  std::size_t star_end = 0;
  while (t < chars.size()) {
    if (p < tokens.size() && tokens[p].kind == Token::Kind::Star) {
      have_star = true;
      star_p = p;
      star_end = t;
      ++p;
    } else if (p < tokens.size() && token_matches(tokens[p], chars[t], fold_case)) {
      ++p;
      ++t;
    } else if (have_star) {
      ++star_end;
      t = star_end;
      p = star_p + 1;
    } else {
      return false;
    }
  }
  while (p < tokens.size() && tokens[p].kind == Token::Kind::Star) ++p;
  return p == tokens.size();
}

// The error names the failing pattern, quoted, before its own message; an empty list gives an
// empty vector.
Result<std::vector<GlobPattern>> compile_all(std::span<const std::string> patterns) {
  std::vector<GlobPattern> out;
  out.reserve(patterns.size());
  for (const std::string& text : patterns) {
    auto pattern = compile(text);
    if (!pattern)
      return fail_plain(fmt::format("glob {}: {}", ov::quoted(text), pattern.error().full_text()));
    out.push_back(std::move(*pattern));
  }
  return out;
}

}  // namespace ov::glob
