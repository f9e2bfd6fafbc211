#pragma once
// Places in an input's text as its user sees them, for the messages that point into it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ov/core/utf8.hpp"

namespace ov::parse {

// The byte-order mark that may open a UTF-8 text, which no reader counts as part of its content.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the byte-order mark at the start of `text`: 3, or 0 without one.
std::size_t byte_order_mark(std::string_view text);

// What ends a line for the reader of a text, so that a place names the line its reader counts.
enum class LineBreaks : std::uint8_t {
  // A line feed ("\r\n" holding one), as the TOML and JSON readers count.
  line_feed,
  // As libyaml counts: a line feed, a carriage return, "\r\n" as one break, NEL (U+0085), LS
  // (U+2028) and PS (U+2029).
  yaml,
};

// The line and column of a byte of `text` (utf8::line_column: the column counts characters), a
// byte-order mark at its start counting as nothing: an editor shows none, so the first character
// after it is column 1. Lines end as `breaks` says.
utf8::LineColumn place_of(std::string_view text, std::size_t offset,
                          LineBreaks breaks = LineBreaks::line_feed);

// A literal of the input as a message shows it: whole up to 100 characters, else its first 100 and
// "…", so that a long value is not repeated whole in a message.
std::string literal_head(std::string_view literal);

// A text made of pieces (a key path from its keys), shown as literal_head shows it, built from only
// as many bytes of the pieces as the head can show: a message that names a long or deep key path
// costs about the head, however long the path.
class LiteralHead {
 public:
  // The pieces joined ({key, ".", sub}), as literal_head shows them.
  static std::string of(std::initializer_list<std::string_view> pieces) {
    LiteralHead head;
    for (const std::string_view piece : pieces) head.append(piece);
    return head.text();
  }
  // Adds a piece; what lies past the head is not kept.
  void append(std::string_view piece);
  // True once nothing more appended would show.
  bool full() const { return joined_.size() >= kRoom; }
  // The text as literal_head shows it.
  std::string text() const { return literal_head(joined_); }

 private:
  static constexpr std::size_t kRoom = 4 * 101;  // 101 characters of at most 4 bytes each
  std::string joined_;
};

}  // namespace ov::parse
