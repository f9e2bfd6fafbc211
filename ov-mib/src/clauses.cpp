// The clauses of a definition's body: their values, the joined syntax text and index names.

#include <algorithm>

#include "ov/mib/reader.hpp"

namespace ov::mib {

namespace {

// The first-letter test cuts out most words before the linear search of CLAUSE_KEYWORDS.
bool is_clause_keyword(const MibToken& t) {
  return t.is_word() && t.text[0] >= 'A' && t.text[0] <= 'Z' &&
         std::find(CLAUSE_KEYWORDS.begin(), CLAUSE_KEYWORDS.end(), t.text) != CLAUSE_KEYWORDS.end();
}

// Only parentheses and braces change the nesting; brackets and every other symbol leave it as it
// is.
int depth_change(const MibToken& t) {
  if (t.type != MibToken::Type::symbol) return 0;
  if (t.text == "(" || t.text == "{") return 1;
  if (t.text == ")" || t.text == "}") return -1;
  return 0;
}

bool starts_lower(std::string_view text) {
  return !text.empty() && text[0] >= 'a' && text[0] <= 'z';
}

}  // namespace

std::optional<std::span<const MibToken>> clause_tokens(std::span<const MibToken> body,
                                                       std::string_view keyword) {
  const auto key =
      std::find_if(body.begin(), body.end(), [&](const MibToken& t) { return t.is_word(keyword); });
  if (key == body.end()) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(key - body.begin()) + 1;
  // A keyword that is the body's last token yields an empty value rather than none.
  if (start == body.size()) return body.subspan(start, 0);
  // The value's first token only sets the depth; it never ends the value.
  long depth = depth_change(body[start]);
  std::size_t end = start + 1;
  for (; end < body.size(); ++end) {
    // For "SYNTAX INTEGER { up(1) } MAX-ACCESS read-only", the depth goes up at "{" and "(" and is
    // back to 0 after "}", so the value ends just before MAX-ACCESS.
    if (depth == 0 && is_clause_keyword(body[end])) break;
    depth += depth_change(body[end]);
  }
  return body.subspan(start, end - start);
}

std::string join_syntax(std::span<const MibToken> tokens) {
  std::string out;
  std::size_t piece = 0;  // where the last space-separated piece of `out` starts
  for (const MibToken& t : tokens) {
    // No blank at the start, after "(" or "..", or before ")", "," and "..". None either before
    // "(" when the current piece starts lowercase: up(1) stays joined, while "STRING (SIZE
    // (0..255))" keeps both of its blanks, because the pieces "STRING" and "(SIZE" do not start
    // lowercase.
    const bool attached = out.empty() || out.ends_with('(') || out.ends_with("..") ||
                          t.is_symbol(")") || t.is_symbol(",") || t.is_symbol("..") ||
                          (t.is_symbol("(") && starts_lower(std::string_view(out).substr(piece)));
    if (!attached) {
      out.push_back(' ');
      piece = out.size();
    }
    const std::size_t appended = out.size();
    if (t.type == MibToken::Type::quoted) {
      out.push_back('"');
      out += t.text;
      out.push_back('"');
    } else {
      out += t.text;
    }
    // A quoted text may hold blanks of its own.
    if (const std::size_t blank = std::string_view(out).substr(appended).rfind(' ');
        blank != std::string_view::npos)
      piece = appended + blank + 1;
  }
  return out;
}

std::vector<std::string> index_names(std::span<const MibToken> tokens) {
  std::vector<std::string> names;
  // Symbols and quoted tokens are dropped; only Words become names.
  for (const MibToken& t : tokens)
    if (t.is_word() && t.text != "IMPLIED") names.emplace_back(t.text);
  return names;
}

}  // namespace ov::mib
