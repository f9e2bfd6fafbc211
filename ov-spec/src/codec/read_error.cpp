/*
 * Turns a read failure into text: its path, with keys joined by dots and indexes in brackets,
 * followed by the message. It also builds the "unknown field" and "unknown variant" messages that
 * list the names that would have matched.
 */
#include "ov/spec/read_error.hpp"

#include <fmt/format.h>

namespace ov::spec_codec {

// A path printed as "." is the root, so only the message is shown; the path key spec, key stages,
// index 2, key name prints as "spec.stages[2].name: " followed by the message.
std::string SpecReadError::text() const {
  const std::string printed = format_error_path(path);
  if (printed == ".") return message;
  return printed + ": " + message;
}

std::string format_path_segment(const PathSegment& segment) {
  switch (segment.kind) {
    case PathSegment::Kind::index: return fmt::format("[{}]", segment.index);
    case PathSegment::Kind::key:
    case PathSegment::Kind::variant: return segment.text;
    case PathSegment::Kind::unnamed: return "?";
  }
  // Reached only for a kind value outside the enumeration, which then prints like an unnamed
  // segment.
  return "?";
}

std::string format_error_path(const ErrorPath& path) {
  if (path.empty()) return ".";
  std::string out;
  bool first = true;
  for (const auto& segment : path) {
    if (segment.kind != PathSegment::Kind::index && !first) out.push_back('.');
    out += format_path_segment(segment);
    first = false;
  }
  return out;
}

// One name gives "`a`", two give "`a` or `b`", and three or more give "one of `a`, `b`, `c`".
std::string format_expected_names(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

namespace {

// The message for a name missing from a list: "unknown {what} `{text}`, expected {names}".
std::string unknown_name(std::string_view what, std::string_view text,
                         std::span<const std::string_view> names) {
  // An empty list would otherwise give "expected one of " with nothing after it, so it gets its
  // own wording, for example "unknown field `x`, there are no fields".
  if (names.empty()) return fmt::format("unknown {} `{}`, there are no {}s", what, text, what);
  return fmt::format("unknown {} `{}`, expected {}", what, text, format_expected_names(names));
}

// A linear, exact and case-sensitive search in which the first match wins, so a repeated name
// always resolves to its lower index.
std::expected<std::size_t, std::string> identify(std::span<const std::string_view> names,
                                                 std::string_view text, std::string_view what) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return i;
  return std::unexpected(unknown_name(what, text, names));
}

}  // namespace

std::string undeclared_key_error(std::string_view key, std::span<const std::string_view> keys) {
  return unknown_name("field", key, keys);
}

std::expected<std::size_t, std::string> match_record_key(std::span<const std::string_view> keys,
                                                         std::string_view key) {
  return identify(keys, key, "field");
}

std::expected<std::size_t, std::string> identify_variant(std::span<const std::string_view> variants,
                                                         std::string_view text) {
  return identify(variants, text, "variant");
}

}  // namespace ov::spec_codec
