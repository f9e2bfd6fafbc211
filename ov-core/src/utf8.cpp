/*
 * Validates, decodes and re-encodes UTF-8 one scalar value at a time, and asks ICU about Unicode
 * character classes. decode_at is the core: it reads one sequence at a byte offset and returns its
 * code point, the bytes consumed and whether it was well formed. is_valid, decode_lossy,
 * count_scalars, trim and line_column all move through the text by the lengths it returns, so they
 * agree on where invalid bytes split. append turns a code point back into bytes for decode_lossy
 * and to_lower.
 */
#include "ov/core/utf8.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

namespace ov::utf8 {

namespace {

// The range that the second byte of a sequence must lie in, by lead byte; the later bytes of
// the sequence are plain continuation bytes (0x80 to 0xBF).
struct LeadInfo {
  // Total sequence length for the lead byte. 0 marks a byte that cannot start a sequence.
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

// Narrowing the second byte rules out overlong and surrogate forms: 0xE0 needs at least 0xA0
// (nothing below U+0800 in three bytes), 0xED stops at 0x9F (no U+D800 to U+DFFF), and 0xF4 stops
// at 0x8F (nothing past U+10FFFF). 0xC0, 0xC1 and 0xF5 upward return length 0.
LeadInfo lead_info(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEC) return {3, 0x80, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

Decoded decode_at(std::string_view text, std::size_t pos) {
  // Precondition: pos < text.size().
  const auto lead = static_cast<unsigned char>(text[pos]);
  const LeadInfo info = lead_info(lead);
  if (info.length == 1) return {lead, 1, true};
  if (info.length == 0) return {replacement_character, 1, false};

  // Keeps only the payload bits of the lead byte: length 2 masks with 0x1F, 3 with 0x0F, 4 with
  // 0x07.
  char32_t cp = lead & (0xFF >> (info.length + 1));
  std::size_t i = 1;
  for (; i < info.length; ++i) {
    // A sequence cut off by the end of the text reports only the bytes it read, so "\xE2\x82" at
    // the end gives length 2.
    if (pos + i >= text.size()) return {replacement_character, i, false};
    const auto b = static_cast<unsigned char>(text[pos + i]);
    const unsigned char low = i == 1 ? info.low : 0x80;
    const unsigned char high = i == 1 ? info.high : 0xBF;
    // The bad byte is not consumed, so it can start the next sequence. "\xC3A" gives a replacement
    // of length 1 and then 'A'.
    if (b < low || b > high) return {replacement_character, i, false};
    // For "\xC3\xA9": cp starts as 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, info.length, true};
}

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Eight ASCII bytes at a time: large files (inventory pushes) are mostly ASCII.
    std::uint64_t word = 0;
    // The word test needs eight bytes left; a shorter tail goes byte by byte. memcpy avoids an
    // unaligned load.
    if (text.size() - pos >= sizeof word) {
      std::memcpy(&word, text.data() + pos, sizeof word);
      // If any byte has its high bit set, the code takes one step at pos on the per-byte path and
      // then tries a whole word again.
      if ((word & 0x8080808080808080ull) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode_at(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

std::string decode_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each failing step writes one U+FFFD, so "\xFF\xFF" gives two replacements and a cut-off
  // "\xE2\x82" gives one.
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (d.valid)
      out.append(text.substr(pos, d.length));
    else
      append(out, replacement_character);
    pos += d.length;
  }
  return out;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  // Each invalid step counts as one scalar, the same as the replacements decode_lossy writes.
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += decode_at(text, pos).length;
  return n;
}

// The number of bytes depends on the size of the value: 0xE9 is below 0x800, so it becomes 0xC3
// 0xA9.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_white_space(char32_t cp) {
  // ASCII without the library call: tab to carriage return, and the space.
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  // ICU's White_Space property, which includes characters such as EM SPACE.
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_alphabetic(char32_t cp) { return u_isUAlphabetic(static_cast<UChar32>(cp)); }

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // u_tolower maps one code point to one code point, so the byte count changes only when the
  // encoded width changes.
  for_each(text, [&](char32_t cp) { append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)))); });
  return out;
}

bool is_numeric(char32_t cp) {
  const auto type = u_charType(static_cast<UChar32>(cp));
  // Digits (Nd), letter numbers (Nl) such as Roman numerals, and other numbers (No).
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    // Stops at an invalid byte, so invalid bytes are kept and never trimmed.
    if (!d.valid || !is_white_space(d.code_point)) break;
    begin += d.length;
  }
  // Walk forward once more to find where the trailing white space starts.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    pos += d.length;
    // end moves to just past each non-space or invalid step, so it ends after the last one. Text
    // that is all white space leaves end == begin and returns an empty view.
    if (!d.valid || !is_white_space(d.code_point)) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::string code_point_label(char32_t code_point) {
  // At least four hex digits, for example U+00E9 or U+1F600.
  return fmt::format("U+{:04X}", static_cast<std::uint32_t>(code_point));
}

LineColumn line_column(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  // Moves an offset that falls inside a multi-byte sequence back to its lead byte, so the column
  // counts that character once. It stops at 0 and at text.size().
  while (offset > 0 && offset < text.size() &&
         (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
    --offset;
  const std::string_view before = text.substr(0, offset);
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = before.find('\n'); i != std::string_view::npos;
       i = before.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  return {line, 1 + count_scalars(before.substr(line_start)), offset};
}

}  // namespace ov::utf8
