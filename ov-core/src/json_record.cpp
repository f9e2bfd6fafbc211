#include "ov/core/json_record.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::json {

std::string unexpected_text(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case T::number_integer:
    case T::number_unsigned: return fmt::format("integer `{}`", to_compact(value));
    case T::number_float: return fmt::format("floating point `{}`", to_compact(value));
    case T::string: return fmt::format("string {}", to_compact(value));
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "null";
  }
}

Error RecordReader::at_record_end(std::string_view message, char close) {
  if (r_.peek() == close) r_.advance();
  return r_.error(message);
}

Error RecordReader::invalid_type(std::string_view expected) {
  const int c = r_.peek();
  if (c == -1) return r_.peek_error("EOF while parsing a value");
  if (c == '[' || c == '{') {
    return r_.error(
        fmt::format("invalid type: {}, expected {}", c == '[' ? "sequence" : "map", expected));
  }
  if (c == 'n' || c == 't' || c == 'f' || c == '"' || c == '-' || (c >= '0' && c <= '9')) {
    auto v = r_.read_value();
    if (!v) return std::move(v.error());
    return r_.error(fmt::format("invalid type: {}, expected {}", unexpected_text(*v), expected));
  }
  return r_.peek_error("expected value");
}

Result<void> RecordReader::colon() {
  const int c = r_.peek();
  if (c == ':') {
    r_.advance();
    return {};
  }
  if (c == -1) return fail(r_.peek_error("EOF while parsing an object"));
  return fail(r_.peek_error("expected `:`"));
}

Result<void> RecordReader::open(char bracket, std::string_view expected) {
  if (r_.peek() != bracket) return fail(invalid_type(expected));
  TRY(r_.enter());
  r_.advance();
  return {};
}

Result<std::optional<std::string>> RecordReader::next_key(bool first) {
  const int c = r_.peek();
  if (c == -1) return fail(r_.peek_error("EOF while parsing an object"));
  if (c == '}') {
    r_.advance();
    return std::optional<std::string>();
  }
  if (first) {
    if (c != '"') return fail(r_.peek_error("key must be a string"));
  } else if (c == ',') {
    r_.advance();
    const int after = r_.peek();
    if (after == '}') return fail(r_.peek_error("trailing comma"));
    if (after == -1) return fail(r_.peek_error("EOF while parsing a value"));
    if (after != '"') return fail(r_.peek_error("key must be a string"));
  } else {
    return fail(r_.peek_error("expected `,` or `}`"));
  }
  TRY_ASSIGN(auto key, r_.read_string());
  return std::optional<std::string>(std::move(key));
}

Result<bool> RecordReader::next_element(bool first) {
  const int c = r_.peek();
  if (c == -1) return fail(r_.peek_error("EOF while parsing a list"));
  if (c == ']') return false;
  if (!first) {
    if (c != ',') return fail(r_.peek_error("expected `,` or `]`"));
    r_.advance();
    const int after = r_.peek();
    if (after == ']') return fail(r_.peek_error("trailing comma"));
    if (after == -1) return fail(r_.peek_error("EOF while parsing a value"));
  }
  return true;
}

Result<void> RecordReader::end_record_seq() {
  const int c = r_.peek();
  if (c == ']') {
    r_.advance();
    return {};
  }
  if (c == -1) return fail(r_.peek_error("EOF while parsing a list"));
  if (c == ',') {
    r_.advance();
    if (r_.peek() == ']') return fail(r_.peek_error("trailing comma"));
  }
  return fail(r_.peek_error("trailing characters"));
}

Result<std::string> RecordReader::text() {
  if (r_.peek() != '"') return fail(invalid_type("a string"));
  return r_.read_string();
}

Result<bool> RecordReader::boolean() {
  const int c = r_.peek();
  if (c != 't' && c != 'f') return fail(invalid_type("a boolean"));
  TRY_ASSIGN(const auto v, r_.read_value());
  return v.get<bool>();
}

Result<std::int64_t> RecordReader::integer() {
  const int c = r_.peek();
  if (c != '-' && !(c >= '0' && c <= '9')) return fail(invalid_type("i64"));
  TRY_ASSIGN(const auto v, r_.read_value());
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) {
      return fail(r_.error(fmt::format("invalid value: integer `{}`, expected i64", n)));
    }
    return static_cast<std::int64_t>(n);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return fail(r_.error(fmt::format("invalid type: {}, expected i64", unexpected_text(v))));
}

Result<std::uint64_t> RecordReader::unsigned_integer(std::uint64_t max, std::string_view type) {
  const int c = r_.peek();
  if (c != '-' && !(c >= '0' && c <= '9')) return fail(invalid_type(type));
  TRY_ASSIGN(const auto v, r_.read_value());
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > max) {
      return fail(r_.error(fmt::format("invalid value: integer `{}`, expected {}", n, type)));
    }
    return n;
  }
  if (v.is_number_integer()) {
    return fail(r_.error(fmt::format("invalid value: integer `{}`, expected {}",
                                     v.get<std::int64_t>(), type)));
  }
  return fail(r_.error(fmt::format("invalid type: {}, expected {}", unexpected_text(v), type)));
}

Result<nlohmann::json> RecordReader::value() { return r_.read_value(); }

Result<nlohmann::json> RecordReader::value_keeping_integers() {
  return r_.read_value_keeping_integers();
}

Result<bool> RecordReader::null_next() {
  if (r_.peek() != 'n') return false;
  TRY(r_.read_value());
  return true;
}

Result<std::optional<std::string>> RecordReader::optional_text() {
  return optional([this] { return text(); });
}

}  // namespace ov::json
