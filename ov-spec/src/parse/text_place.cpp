#include "ov/spec/text_place.hpp"

namespace ov::parse {

namespace {

// The length of the line break at byte `i` of `text` by libyaml's rules, 0 when none starts there.
std::size_t yaml_break_at(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(i);
  if (rest.starts_with("\r\n")) return 2;
  if (rest.starts_with('\r') || rest.starts_with('\n')) return 1;
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

// The place of a byte of `text` when every break libyaml knows ends a line.
utf8::LineColumn yaml_place(std::string_view text, std::size_t offset) {
  utf8::LineColumn place = utf8::line_column(text, offset);  // the offset moved to a character
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < place.offset;) {
    const std::size_t length = yaml_break_at(text, i);
    if (length == 0) {
      ++i;
      continue;
    }
    // "\r\n" is one break: an offset at its "\n" is still on the line the "\r" ends.
    if (i + length > place.offset) break;
    i += length;
    ++line;
    line_start = i;
  }
  place.line = line;
  place.column = 1 + utf8::count_scalars(text.substr(line_start, place.offset - line_start));
  return place;
}

}  // namespace

std::size_t byte_order_mark(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

utf8::LineColumn place_of(std::string_view text, std::size_t offset, LineBreaks breaks) {
  const std::size_t mark = byte_order_mark(text);
  if (offset < mark) offset = mark;
  const std::string_view body = text.substr(mark);
  utf8::LineColumn place = breaks == LineBreaks::yaml ? yaml_place(body, offset - mark)
                                                      : utf8::line_column(body, offset - mark);
  place.offset += mark;
  return place;
}

std::string literal_head(std::string_view literal) {
  constexpr std::size_t kHead = 100;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if ((static_cast<unsigned char>(literal[i]) & 0xC0) == 0x80) continue;
    if (characters++ == kHead) return std::string(literal.substr(0, i)) + "\u2026";
  }
  return std::string(literal);
}

void LiteralHead::append(std::string_view piece) {
  // Past kRoom bytes stand more characters than literal_head shows, so it never shows the piece
  // that may be cut here inside a character.
  if (!full()) joined_.append(piece.substr(0, kRoom - joined_.size()));
}

}  // namespace ov::parse
