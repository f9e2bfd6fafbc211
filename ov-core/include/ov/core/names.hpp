#pragma once
// The character rules of names: label keys and values, slugs, object names, identifiers, and
// the dotted text of a key path.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"

namespace ov::types {

// A label value: at most 256 characters, none of them a C0 or C1 control or DEL.
bool is_label_value(std::string_view text);

// A slug (team owners, connection names): 1 to 63 bytes of a-z, 0-9 and "-", not starting
// with "-".
bool is_dns_label(std::string_view text);

// An object name of the given kind: an identifier for Secrets; otherwise 1 to 253 bytes of
// a-z, 0-9, "-" and ".", starting and ending with a letter or digit.
bool is_valid_name(SpecKind kind, std::string_view text);

// An identifier: one or more ASCII letters, digits and "_".
bool is_identifier(std::string_view text);

}  // namespace ov::types

namespace ov::selector {

// A label key: 1 to 128 bytes of a-z, 0-9, "-", ".", "/", "_", starting and ending with a
// letter or digit; else "invalid label key {quoted}".
Result<void> check_label_key(std::string_view key);

}  // namespace ov::selector

namespace ov::keypath {

// The segments joined by "."; a segment that is empty or holds anything but ASCII letters,
// digits, "-" and "_" is written between double quotes with only '"' and '\' escaped, so that
// split_dotted_key gives the segments back.
std::string join_dotted_key(std::span<const std::string> segments);
std::string join_dotted_key(std::span<const std::string_view> segments);

// The segments of a dotted key path: "." separates, a segment opened by '"' runs to the next
// unescaped '"' and a backslash in it takes the next character as it is. Fails with
// "empty segment in {}", "unterminated quote in {}", "dangling escape" or
// "unexpected {char} after quoted segment in {}" (the whole path quoted).
Result<std::vector<std::string>> split_dotted_key(std::string_view text);

}  // namespace ov::keypath
