#include "parse/yaml_scalar_text.hpp"

#include <algorithm>

#include "ov/core/utf8.hpp"

namespace ov::yaml {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A line break at `i`, as yaml-cpp takes one: "\n" or "\r\n".
bool is_break(std::string_view s, std::size_t i) {
  return i < s.size() && (s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'));
}

// The byte after the line break at `i`.
std::size_t after_break(std::string_view s, std::size_t i) { return i + (s[i] == '\r' ? 2 : 1); }

// Where the line break ending the line that holds `i` starts, or the end of the text.
std::size_t line_end(std::string_view s, std::size_t i) {
  while (i < s.size() && !is_break(s, i)) ++i;
  return i;
}

std::size_t spaces_at(std::string_view s, std::size_t i) {
  std::size_t n = 0;
  while (i + n < s.size() && s[i + n] == ' ') ++n;
  return n;
}

// The byte after a node's properties (its tag and anchor, with the white space, comments and line
// breaks that separate them from its content).
std::size_t after_properties(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    if (s[i] == '!' || s[i] == '&') {
      while (i < s.size() && !is_blank(s[i]) && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (is_blank(s[i])) {
      ++i;
    } else if (s[i] == '#') {
      i = line_end(s, i);
    } else if (is_break(s, i)) {
      i = after_break(s, i);
    } else {
      break;
    }
  }
  return i;
}

enum class Chomp { clip, strip, keep };

}  // namespace

void mend_escapes(std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode_at(text, i);
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!decoded.valid && (byte == 0x85 || byte == 0xA0)) {
      text.insert(i, 1, '\xC2');
      i += 2;
      continue;
    }
    i += decoded.length;
  }
}

void mend_folded_tail(std::string& value, std::string_view source, std::size_t at) {
  std::size_t i = after_properties(source, at);
  if (i >= source.size() || source[i] != '>') return;
  Chomp chomp = Chomp::clip;
  // The chomping and indentation indicators, in either order.
  for (++i; i < source.size() && std::string_view("+-123456789").contains(source[i]); ++i) {
    if (source[i] == '+') chomp = Chomp::keep;
    if (source[i] == '-') chomp = Chomp::strip;
  }
  i = line_end(source, i);  // the header's blanks and comment
  if (i >= source.size()) return;
  const std::size_t body = after_break(source, i);

  // The indentation: the first line with content opens with it and the text after it; yaml-cpp's
  // value opens with that text after a line feed per empty line.
  const std::size_t first_text = value.find_first_not_of('\n');
  if (first_text == std::string::npos) return;  // no line with content: nothing is lost
  std::size_t line = body;
  while (is_break(source, line + spaces_at(source, line)))
    line = after_break(source, line + spaces_at(source, line));
  const std::size_t lead = spaces_at(value, first_text);
  if (lead > spaces_at(source, line)) return;
  const std::size_t indent = spaces_at(source, line) - lead;
  if (indent == 0) return;

  // Its lines: the last with content, whether a line break ends it, the empty lines after it.
  std::string_view last;
  bool broken = false;
  std::size_t empty_lines = 0;
  for (std::size_t j = body; j < source.size();) {
    const std::size_t spaces = spaces_at(source, j);
    const std::size_t text = j + std::min(spaces, indent);
    if (is_break(source, text)) {
      ++empty_lines;
      j = after_break(source, text);
      continue;
    }
    // Spaces that end the input are no line; a line less indented ends the scalar.
    if (text >= source.size() || spaces < indent) break;
    const std::size_t end = line_end(source, text);
    last = source.substr(text, end - text);
    empty_lines = 0;
    broken = end < source.size();
    if (!broken) break;
    j = after_break(source, end);
  }
  if (last.empty()) return;

  std::string tail;
  if (chomp != Chomp::strip && broken) tail = "\n";
  if (chomp == Chomp::keep) tail.append(empty_lines, '\n');
  // yaml-cpp's value ends with the last line's text, then line feeds or a space of its own.
  std::size_t cut = value.find_last_not_of('\n') + 1;
  if (!std::string_view(value).substr(0, cut).ends_with(last)) {
    if (!value.ends_with(std::string(last) + " ")) return;
    cut = value.size() - 1;
  }
  value.replace(cut, std::string::npos, tail);
}

}  // namespace ov::yaml
