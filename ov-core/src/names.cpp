#include "ov/core/names.hpp"

#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov {

namespace {

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_bare_key_segment(std::string_view segment) {
  if (segment.empty()) return false;
  for (char c : segment)
    if (!is_ascii_letter(c) && !is_digit(c) && c != '-' && c != '_') return false;
  return true;
}

template <class Segment>
std::string join_segments(std::span<const Segment> segments) {
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('.');
    const std::string_view segment = segments[i];
    if (is_bare_key_segment(segment)) {
      out.append(segment);
      continue;
    }
    out.push_back('"');
    for (char c : segment) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

}  // namespace

namespace types {

bool is_label_value(std::string_view text) {
  // Texts reach this rule from TOML and JSON, which only carry well-formed UTF-8.
  if (!utf8::is_valid(text)) return false;
  std::size_t count = 0;
  bool ok = true;
  utf8::for_each(text, [&](char32_t cp) {
    ++count;
    if (utf8::is_control(cp)) ok = false;
  });
  return ok && count <= 256;
}

bool is_dns_label(std::string_view text) {
  if (text.empty() || text.size() > 63) return false;
  if (!is_lower_or_digit(text.front())) return false;
  for (char c : text)
    if (!is_lower_or_digit(c) && c != '-') return false;
  return true;
}

bool is_valid_name(SpecKind kind, std::string_view text) {
  if (kind == SpecKind::Secret) return is_identifier(text);
  if (text.empty() || text.size() > 253) return false;
  if (!is_lower_or_digit(text.front()) || !is_lower_or_digit(text.back())) return false;
  for (char c : text)
    if (!is_lower_or_digit(c) && c != '-' && c != '.') return false;
  return true;
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_ascii_letter(c) && !is_digit(c) && c != '_') return false;
  return true;
}

}  // namespace types

namespace selector {

Result<void> check_label_key(std::string_view key) {
  bool ok = !key.empty() && key.size() <= 128 && is_lower_or_digit(key.front()) &&
            is_lower_or_digit(key.back());
  for (std::size_t i = 0; ok && i < key.size(); ++i) {
    const char c = key[i];
    ok = is_lower_or_digit(c) || c == '-' || c == '.' || c == '/' || c == '_';
  }
  if (!ok) return fail_plain("invalid label key " + ov::quoted(key));
  return {};
}

}  // namespace selector

namespace keypath {

std::string join_dotted_key(std::span<const std::string> segments) {
  return join_segments(segments);
}

std::string join_dotted_key(std::span<const std::string_view> segments) {
  return join_segments(segments);
}

Result<std::vector<std::string>> split_dotted_key(std::string_view text) {
  std::vector<std::string> segments;
  std::string segment;
  bool quoted = false;  // the current segment was opened by a double quote
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '.') {
      if (segment.empty() && !quoted) return fail_plain("empty segment in " + ov::quoted(text));
      segments.push_back(std::move(segment));
      segment.clear();
      quoted = false;
      ++pos;
      continue;
    }
    if (c == '"' && segment.empty() && !quoted) {
      quoted = true;
      for (++pos;; ++pos) {
        if (pos >= text.size()) return fail_plain("unterminated quote in " + ov::quoted(text));
        if (text[pos] == '"') break;
        if (text[pos] == '\\') {
          if (++pos >= text.size()) return fail_plain("dangling escape");
        }
        segment.push_back(text[pos]);
      }
      ++pos;  // the closing quote
      if (pos < text.size() && text[pos] != '.') {
        const char32_t next = utf8::decode_at(text, pos).code_point;
        return fail_plain("unexpected " + ov::quoted_char(next) + " after quoted segment in " +
                          ov::quoted(text));
      }
      continue;
    }
    segment.push_back(c);
    ++pos;
  }
  if (segment.empty() && !quoted) return fail_plain("empty segment in " + ov::quoted(text));
  segments.push_back(std::move(segment));
  return segments;
}

}  // namespace keypath

}  // namespace ov
