#pragma once
// UTF-8 helpers over byte strings: validation, decoding, lossy decoding, counting, trimming.

#include <cstddef>
#include <string>
#include <string_view>

namespace ov::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

// One step of decoding: the scalar value and the number of bytes it took. When the bytes at the
// position are not valid UTF-8, `valid` is false, `code_point` is U+FFFD and `length` is the
// length of the maximal invalid subpart (at least 1).
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the character that starts at `pos` (which must be before the end of `text`).
Decoded decode_at(std::string_view text, std::size_t pos);

// True when the whole text is well-formed UTF-8.
bool is_valid(std::string_view text);

// The text with every maximal invalid subpart replaced by one U+FFFD.
std::string decode_lossy(std::string_view text);

// The number of Unicode scalar values (an invalid subpart counts as one).
std::size_t count_scalars(std::string_view text);

// Appends the UTF-8 encoding of a scalar value.
void append(std::string& out, char32_t code_point);

// True for the control characters: C0 (below U+0020), DEL and C1 (U+0080 to U+009F).
constexpr bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

// The character's Unicode notation: "U+" and at least four upper-case hexadecimal digits.
std::string code_point_label(char32_t code_point);

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// True for the characters with the Unicode Alphabetic property.
bool is_alphabetic(char32_t code_point);

// True for the characters of the general categories Nd, Nl and No.
bool is_numeric(char32_t code_point);

// The text with every character in its simple lower-case mapping (invalid subparts as U+FFFD).
std::string to_lower(std::string_view text);

// The text without the characters that have the Unicode White_Space property at either end.
std::string_view trim(std::string_view text);

// A place in a text, for error messages: line and column counted from 1, the column in
// characters; `offset` is the byte offset the two describe.
struct LineColumn {
  std::size_t line;
  std::size_t column;
  std::size_t offset;
};

// The place of a byte offset: the offset is limited to the text and moved back to the first
// byte of the character it falls in; lines end at line feeds only.
LineColumn line_column(std::string_view text, std::size_t offset);

// Calls f(code_point) for each character of the text, invalid subparts as U+FFFD.
template <class F>
void for_each(std::string_view text, F&& f) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    f(d.code_point);
    pos += d.length;
  }
}

}  // namespace ov::utf8
