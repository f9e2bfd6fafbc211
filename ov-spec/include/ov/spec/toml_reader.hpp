#pragma once
// The TOML reader: a TOML text into a JSON value, with the library's failures as a message and
// a place. The spec text reader adds the spec files' limits; importers read other TOML inputs
// through the same road.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ov/core/json_read.hpp"
#include "ov/spec/number_fault.hpp"

namespace ov::toml {

// The deepest key path or bracket nesting the reader takes ("nesting deeper than 64" past it).
inline constexpr std::size_t kMaxLexicalDepth = 64;

// Why a text did not read: the message alone (no place, no excerpt) and, when known, where.
struct ReadError {
  std::string message;
  std::optional<std::size_t> offset;  // the byte at which the fault starts
  std::optional<std::uint32_t> line;  // 1 + the line feeds before `offset`
  std::optional<parse::NumberFault> number;  // a number refused under exact_numbers
};

// Bounds of a converted document; a value past one fails the read.
struct Limits {
  std::size_t depth = 32;              // "nesting deeper than {}"
  std::size_t string_bytes = 262'144;  // "string of {} bytes, the limit is {}"
  std::size_t keys = 10'000;           // "more than {} keys", counted over every table
};

// Told of each date, time or date-time: the keys and array positions from the root to it (held by
// the reader as it walks, never copied for the hook), and its text as written.
using DateTimeHook =
    std::function<void(std::span<const ov::json::PathStep> path, std::string_view text)>;

// How a document is converted.
struct ReadOptions {
  std::optional<Limits> limits;
  // Without a hook a date-time fails with "datetime {} is not supported; quote it as a string";
  // with one it becomes a JSON string of its text as written.
  DateTimeHook on_date_time;
  // Without it a NaN or an infinity fails with "nan and inf are not allowed" and no place, and an
  // integer outside the signed 64-bit range or a float past the range of a double with the
  // library's parse error; with it, each at the value's place (its sign included) and with
  // ReadError::number.
  bool exact_numbers = false;
};

// The document as a JSON object. Before the TOML library runs, a lexical pass refuses key paths
// and brackets nested past 64 levels ("nesting deeper than 32") and non-ASCII outside strings and
// comments. Integers of 0 and more become unsigned JSON integers, negative ones signed; NaN and
// infinities fail with "nan and inf are not allowed". Tables are walked in key byte order, depth
// first; the first failure ends the read. Conversion failures have no place, except a number
// refused under `exact_numbers`. Every place is one of `text`, also where the library was handed
// a rewritten copy, and a byte-order mark opening the text counts no column. Memory that runs out
// is no fault of the text: std::bad_alloc is thrown on to the caller.
std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options);

// The byte offset of a (line, column) place, both counted from 1, columns in characters; past
// the end of its line or of the text it stops there.
std::size_t offset_of(std::string_view text, std::uint32_t line, std::uint32_t column);

}  // namespace ov::toml

namespace ov::parse {

// The largest spec file text, in bytes.
inline constexpr std::size_t max_file_bytes = 1'048'576;

// A spec file's text into its document: "file is {} bytes, the limit is {}" past 1 MiB (no
// line), then the TOML reader under the spec limits; date-times are refused.
std::expected<nlohmann::json, toml::ReadError> parse_document(std::string_view text);

}  // namespace ov::parse
