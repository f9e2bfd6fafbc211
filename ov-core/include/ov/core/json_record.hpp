#pragma once
// The strict reader of fixed records over the JSON reader: members are typed, a record may be
// written as an object or as an array of its members in order, unknown members are skipped,
// and every refusal is the reader's message with its line and column. The working copy's base
// record and the plug-in answers are read with it.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ov/core/error.hpp"
#include "ov/core/json_read.hpp"

namespace ov::json {

// How a reader names an unexpected JSON value in its message ("string \"x\"", "map").
std::string unexpected_text(const nlohmann::json& value);

// One member of a record: its key and whether it may be missing (it then keeps its default).
struct Field {
  std::string_view name;
  bool required = true;
};

// Shorthands for field lists.
constexpr Field required(std::string_view name) { return {name, true}; }
constexpr Field defaulted(std::string_view name) { return {name, false}; }

class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : r_(text) {}

  // Only whitespace may follow the record.
  Result<void> finish() { return r_.finish(); }

  // Reads a record named `type` ("struct BaseInfo") with these fields: an object (each known
  // key once, unknown keys skipped with their values, then "missing field `{}`" for the first
  // required key not seen) or an array of the values in field order (ending early only where
  // the missing fields have defaults). `read_member(i)` reads the value of field i.
  template <class ReadMember>
  Result<void> record(std::string_view type, std::span<const Field> fields,
                      ReadMember&& read_member);

  // Values; each fails with "invalid type: {}, expected {}" when the next value is of another
  // kind.
  Result<std::string> text();
  Result<bool> boolean();
  Result<std::int64_t> integer();
  // A non-negative integer up to `max`; `type` names it in messages ("u32", "u64").
  Result<std::uint64_t> unsigned_integer(std::uint64_t max, std::string_view type);
  // Any JSON value, depth-limited.
  Result<nlohmann::json> value();
  // The same, with an integer the value cannot hold as written kept as its text
  // (Reader::read_value_keeping_integers).
  Result<nlohmann::json> value_keeping_integers();
  // True (and the null taken) when the next value is null.
  Result<bool> null_next();
  Result<std::optional<std::string>> optional_text();

  // An array whose elements `read_element()` reads one after another.
  template <class ReadElement>
  Result<void> sequence(ReadElement&& read_element);
  // An object whose members `read_entry(key)` reads one after another (the colon is taken).
  template <class ReadEntry>
  Result<void> map(ReadEntry&& read_entry);
  // An array whose elements `read()` gives, collected in order.
  template <class Read>
  auto list(Read&& read) -> Result<std::vector<typename std::invoke_result_t<Read>::value_type>>;
  // An array of strings.
  Result<std::vector<std::string>> texts() {
    return list([this] { return text(); });
  }
  // Absent for null, else what `read()` gives.
  template <class Read>
  auto optional(Read&& read) -> Result<std::optional<typename std::invoke_result_t<Read>::value_type>>;

  // Moves a read value into its slot, or passes the reading error on.
  template <class Slot, class T>
  static Result<void> store(Slot& slot, Result<T> value) {
    TRY_ASSIGN(slot, std::move(value));
    return {};
  }

 private:
  Error invalid_type(std::string_view expected);
  // An error that knows no position of its own gets the position where the record ended,
  // after the closing bracket when one follows.
  Error at_record_end(std::string_view message, char close);
  Result<void> colon();
  // Takes "[" or "{" (entering one level), or fails with the type expected.
  Result<void> open(char bracket, std::string_view expected);
  // The key of the next member of an object whose "{" is taken (the colon not yet), or absent
  // once its "}" is taken.
  Result<std::optional<std::string>> next_key(bool first);
  // True when another element of an array whose "[" is taken follows; false at its "]".
  Result<bool> next_element(bool first);
  // Takes the "]" after the last element a record may have.
  Result<void> end_record_seq();

  Reader r_;
};

template <class ReadMember>
Result<void> RecordReader::record(std::string_view type, std::span<const Field> fields,
                                  ReadMember&& read_member) {
  const int c = r_.peek();
  if (c != '{' && c != '[') return fail(invalid_type(type));
  TRY(r_.enter());
  r_.advance();
  if (c == '{') {
    std::vector<bool> seen(fields.size());
    for (bool first = true;; first = false) {
      TRY_ASSIGN(const auto key, next_key(first));
      if (!key) break;
      std::size_t i = 0;
      while (i < fields.size() && fields[i].name != *key) ++i;
      if (i < fields.size() && seen[i]) {
        return fail(at_record_end("duplicate field `" + *key + "`", '}'));
      }
      TRY(colon());
      if (i == fields.size()) {
        TRY(r_.skip_value());
        continue;
      }
      TRY(read_member(i));
      seen[i] = true;
    }
    r_.leave();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) {
        return fail(r_.error("missing field `" + std::string(fields[i].name) + "`"));
      }
    }
    return {};
  }
  std::size_t count = 0;
  for (; count < fields.size(); ++count) {
    TRY_ASSIGN(const bool more, next_element(count == 0));
    if (!more) break;
    TRY(read_member(count));
  }
  for (std::size_t i = count; i < fields.size(); ++i) {
    if (fields[i].required) {
      return fail(at_record_end("invalid length " + std::to_string(count) + ", expected " +
                                    std::string(type) + " with " +
                                    std::to_string(fields.size()) + " elements",
                                ']'));
    }
  }
  TRY(end_record_seq());
  r_.leave();
  return {};
}

template <class ReadElement>
Result<void> RecordReader::sequence(ReadElement&& read_element) {
  TRY(open('[', "a sequence"));
  for (bool first = true;; first = false) {
    TRY_ASSIGN(const bool more, next_element(first));
    if (!more) break;
    TRY(read_element());
  }
  r_.advance();
  r_.leave();
  return {};
}

template <class Read>
auto RecordReader::list(Read&& read)
    -> Result<std::vector<typename std::invoke_result_t<Read>::value_type>> {
  std::vector<typename std::invoke_result_t<Read>::value_type> items;
  TRY(sequence([&]() -> Result<void> {
    TRY_ASSIGN(auto item, read());
    items.push_back(std::move(item));
    return {};
  }));
  return items;
}

template <class Read>
auto RecordReader::optional(Read&& read)
    -> Result<std::optional<typename std::invoke_result_t<Read>::value_type>> {
  using Value = typename std::invoke_result_t<Read>::value_type;
  TRY_ASSIGN(const bool null, null_next());
  if (null) return std::optional<Value>();
  TRY_ASSIGN(auto value, read());
  return std::optional<Value>(std::move(value));
}

template <class ReadEntry>
Result<void> RecordReader::map(ReadEntry&& read_entry) {
  TRY(open('{', "a map"));
  for (bool first = true;; first = false) {
    TRY_ASSIGN(auto key, next_key(first));
    if (!key) break;
    TRY(colon());
    TRY(read_entry(std::move(*key)));
  }
  r_.leave();
  return {};
}

}  // namespace ov::json
