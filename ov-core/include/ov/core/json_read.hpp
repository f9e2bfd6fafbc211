#pragma once
// The program's one JSON reader. It builds nlohmann values, and its errors carry the messages
// and positions (" at line {} column {}") that the program shows, whatever nlohmann would say.

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::json {

// Arrays and objects nest at most this deep; opening one more level is an error.
inline constexpr int max_depth = 127;

// One JSON value, optionally surrounded by blanks, tabs, line feeds and carriage returns. Object
// members keep one entry per key, the last one read. Errors are facility errors.
Result<nlohmann::json> value_from_str(std::string_view text);

// The same over bytes; text inside strings must be valid UTF-8.
Result<nlohmann::json> value_from_bytes(std::string_view bytes);

// One step from a value to a value inside it: an object member's key, or an array position.
struct PathStep {
  std::string key;                      // the member's key, when there is no position
  std::optional<std::size_t> position;  // the element's position in its array
  bool operator==(const PathStep&) const = default;
};

// Shown each number before it is converted: the steps from the root to it, its text as written
// and the byte offset where it starts. An error it gives ends the read as it is; a value it gives
// is read in place of the number's own (a reader of outside configurations reads numbers its way).
using NumberCheck = std::function<Result<std::optional<nlohmann::json>>(
    std::span<const PathStep> path, std::string_view written, std::size_t offset)>;

// Told of a key met a second time in one object; gives the message that ends the read there.
using DuplicateKey = std::function<std::string(std::string_view key)>;

// value_from_str with every number shown to `check`, so that a reader of outside configurations
// can refuse what no value here holds as written, or read it as it reads numbers elsewhere.
Result<nlohmann::json> value_from_str(std::string_view text, const NumberCheck& check);

// The same, a key given twice in one object refused (for a reader of a configuration whose agent
// refuses it) with the message `duplicate_key` gives and the place of the second key's closing
// quote (" at line {} column {}"); without it, the later member wins as everywhere else.
Result<nlohmann::json> value_from_str(std::string_view text, const NumberCheck& check,
                                      const DuplicateKey& duplicate_key);

// A pull reader over one JSON text, for readers of fixed records (such as the working copy's base
// record) that need the same messages and positions as value_from_str.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // A reader whose read_value shows every number to `check` first.
  Reader(std::string_view text, NumberCheck check) : text_(text), check_(std::move(check)) {}
  // One that also refuses a key given twice in one object, with the message `duplicate_key` gives.
  Reader(std::string_view text, NumberCheck check, DuplicateKey duplicate_key)
      : text_(text), check_(std::move(check)), duplicate_key_(std::move(duplicate_key)) {}

  // Skips whitespace and returns the next byte without taking it, or -1 at the end of the text.
  int peek();
  // Takes one byte.
  void advance() { ++pos_; }

  // An error with the message, at the last byte taken or at the next byte.
  Error error(std::string_view message) const;
  Error peek_error(std::string_view message) const;

  // Reads the next value (depth-limited, counting the levels the caller has entered).
  Result<nlohmann::json> read_value();
  // The same, except that a number written as an integer that the value cannot hold as written
  // (beyond the 64-bit range, or "-0") is kept as its text (json::number_text).
  Result<nlohmann::json> read_value_keeping_integers();
  // Reads over the next value, which must be well-formed; it may nest to any depth.
  Result<void> skip_value();
  // Reads a string; the next byte must be its opening quote.
  Result<std::string> read_string();
  // Only whitespace may remain; else "trailing characters".
  Result<void> finish();

  // Enters one level of array or object (the byte at the cursor is not yet taken); fails with
  // "recursion limit exceeded" beyond the maximum depth.
  Result<void> enter();
  void leave() { --depth_; }

 private:
  Error error_at(std::size_t index, std::string_view message) const;
  Result<nlohmann::json> parse_number();
  Result<std::string_view> scan_number();
  Result<nlohmann::json> number_value(std::string_view literal) const;
  Result<void> parse_ident(std::string_view rest);
  Result<void> scan_string(std::string* out);
  Result<unsigned> hex4();

  std::string_view text_;
  NumberCheck check_;
  DuplicateKey duplicate_key_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace ov::json
