#include "ov/spec/text_place.hpp"

namespace ov::parse {

std::size_t byte_order_mark(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

utf8::LineColumn place_of(std::string_view text, std::size_t offset) {
  const std::size_t mark = byte_order_mark(text);
  if (offset < mark) offset = mark;
  utf8::LineColumn place = utf8::line_column(text.substr(mark), offset - mark);
  place.offset += mark;
  return place;
}

}  // namespace ov::parse
