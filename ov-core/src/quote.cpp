#include "ov/core/quote.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>

#include "ov/core/utf8.hpp"

namespace ov {

namespace {

// Flags code points that would be invisible or misleading if written raw: ICU's control, format,
// surrogate, private-use, unassigned and line or paragraph separator categories, space separators
// other than U+0020, and grapheme extenders such as combining marks, which would attach to the
// preceding character.
bool needs_escape(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:         // Cc
    case U_FORMAT_CHAR:          // Cf
    case U_SURROGATE:            // Cs
    case U_PRIVATE_USE_CHAR:     // Co
    case U_UNASSIGNED:           // Cn
    case U_LINE_SEPARATOR:       // Zl
    case U_PARAGRAPH_SEPARATOR:  // Zp
      return true;
    case U_SPACE_SEPARATOR:  // Zs
      return cp != U' ';
    default: return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

void append_hex_escape(std::string& out, char32_t cp) {
  static constexpr char digits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = digits[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out.push_back(buf[--n]);
  out.push_back('}');
}

// Appends one character as the quoted forms write it; `quote` is the delimiter that takes a
// backslash.
void append_escaped(std::string& out, char32_t cp, char32_t quote) {
  if (cp == quote || cp == U'\\') {
    out.push_back('\\');
    utf8::append(out, cp);
    return;
  }
  switch (cp) {
    case U'\t': out += "\\t"; break;
    case U'\r': out += "\\r"; break;
    case U'\n': out += "\\n"; break;
    case U'\0': out += "\\0"; break;
    default:
      if (needs_escape(cp))
        append_hex_escape(out, cp);
      else
        utf8::append(out, cp);
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Fast path: printable ASCII other than the delimiter and backslash needs no decoding, while
    // DEL and all other bytes go through the decoder.
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const utf8::Decoded d = utf8::decode_at(text, pos);
    append_escaped(out, d.code_point, U'"');
    pos += d.length;
  }
  out.push_back('"');
}

namespace {

// Adds the bidirectional embedding and override characters (U+202A to U+202E) and the isolates
// (U+2066 to U+2069), which can reorder how the surrounding text is displayed.
bool is_terminal_control(char32_t cp) {
  return utf8::is_control(cp) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string terminal_text(std::string_view text, LineFeeds line_feeds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Unlike the quoted forms, quotes and backslashes pass through unchanged, so the result is for
    // display and is not an unambiguous literal.
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\t' ||
        (byte == '\n' && line_feeds == LineFeeds::keep)) {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const utf8::Decoded d = utf8::decode_at(text, pos);
    pos += d.length;
    if (!is_terminal_control(d.code_point)) {
      utf8::append(out, d.code_point);
      continue;
    }
    switch (d.code_point) {
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default: append_hex_escape(out, d.code_point);
    }
  }
  return out;
}

std::string quoted_char(char32_t code_point) {
  std::string out = "'";
  append_escaped(out, code_point, U'\'');
  out.push_back('\'');
  return out;
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

std::string shell_word(std::string_view text) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  };
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return std::string(text);
  std::string out = "'";
  // Each single quote closes the quoted run, adds an escaped quote and reopens the run: it's
  // becomes 'it'\''s', and empty text becomes ''.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace ov
