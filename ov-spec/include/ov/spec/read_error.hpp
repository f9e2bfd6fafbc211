#pragma once
// The failure of a spec record read: the path of the innermost value that failed and the
// reader's message, and the texts a user reads of them.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::spec_codec {

// One step of an error path.
struct PathSegment {
  enum class Kind { index, key, variant, unnamed };
  Kind kind = Kind::unnamed;
  std::uint64_t index = 0;  // for an index segment
  std::string text;         // for a key or variant segment
  bool operator==(const PathSegment&) const = default;
};

// The segments from the root to the failing value, outermost first; empty at the root.
using ErrorPath = std::vector<PathSegment>;

// What a record entry gives on failure.
struct SpecReadError {
  ErrorPath path;
  std::string message;
  // The message alone when the path prints as ".", else "{path}: {message}".
  std::string text() const;
};

// One segment as printed: "[3]" for an index, the text unchanged for a key or variant, "?".
std::string format_path_segment(const PathSegment& segment);

// The path as printed: "." when empty, else segments joined by "." with indexes attached
// directly ("browser.cookies[1].name").
std::string format_error_path(const ErrorPath& path);

// The "expected {}" text of a list of names: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string format_expected_names(std::span<const std::string_view> names);

// The field identifier of a record: the key's position in the record's key list (exact,
// case-sensitive), else the undeclared-key message.
std::expected<std::size_t, std::string> match_record_key(std::span<const std::string_view> keys,
                                                         std::string_view key);

// "unknown field `{key}`, expected {keys}": the key as written, not quoted or escaped.
std::string undeclared_key_error(std::string_view key, std::span<const std::string_view> keys);

// The variant identifier of an enumeration: the text's position in its list of texts, else
// "unknown variant `{text}`, expected {texts}".
std::expected<std::size_t, std::string> identify_variant(std::span<const std::string_view> variants,
                                                         std::string_view text);

}  // namespace ov::spec_codec
