#pragma once
// Test helpers: read any record or field type from JSON text as an entry would, and give the
// outcome as the user would read it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "codec/record_codec.hpp"
#include "ov/spec/spec_codec.hpp"

namespace ov::spec_codec::testing {

using nlohmann::json;

// The printed path and the message of a failed read, or {"ok", ""}.
struct Outcome {
  std::string path;
  std::string message;
  bool operator==(const Outcome&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{path: '" << o.path << "', message: '" << o.message << "'}";
  }
};

template <class T>
ReadResult<T> read_as(json value) {
  detail::PathTracker tracker;
  const detail::PathLink root;
  auto read = detail::Codec<T>::read(std::move(value), root, tracker);
  if (!read) return std::unexpected(SpecReadError{tracker.take(), std::move(read.error())});
  return std::move(*read);
}

template <class T>
Outcome outcome_of(const ReadResult<T>& result) {
  if (result) return {"ok", ""};
  return {format_error_path(result.error().path), result.error().message};
}

template <class T>
Outcome outcome(std::string_view body) {
  return outcome_of(read_as<T>(json::parse(body)));
}

// Reads the body as T, expecting success.
template <class T>
T read_ok(std::string_view body) {
  auto result = read_as<T>(json::parse(body));
  EXPECT_TRUE(result.has_value()) << body << " -> " << outcome_of(result);
  return result ? std::move(*result) : T{};
}

// One row of a failure table: the record, the body, then the printed path and the message.
struct FailRow {
  Outcome (*read)(std::string_view body);
  std::string_view body;
  std::string_view path;
  std::string_view message;
};

inline void run_fail_rows(std::span<const FailRow> rows) {
  for (const auto& row : rows) {
    EXPECT_EQ(row.read(row.body), (Outcome{std::string(row.path), std::string(row.message)}))
        << row.body;
  }
}

// Read, write, read: the record survives, and the written JSON reads back to the same record.
template <class T>
void expect_round_trip(std::string_view body) {
  const T first = read_ok<T>(body);
  const json written = detail::Codec<T>::write(first);
  auto second = read_as<T>(written);
  ASSERT_TRUE(second.has_value()) << written.dump() << " -> " << outcome_of(second);
  EXPECT_TRUE(first == *second) << body << "\nwritten: " << written.dump();
  EXPECT_EQ(detail::Codec<T>::write(*second), written);
}

}  // namespace ov::spec_codec::testing
