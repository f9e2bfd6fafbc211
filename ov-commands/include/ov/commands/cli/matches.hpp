#pragma once
// The result of a successful parse: for one command, the values of its arguments (checked
// against the definition) and the chosen subcommand with its own matches. Families' readers take
// their typed records out of it:
//
//   Parsed<LogArgs> log_args_from_matches(const Matches& m) {
//     auto limit = m.integer<std::uint64_t>("limit");
//     if (!limit) return parse_fail(limit.error());
//     return LogArgs{m.optional_text("path"), *limit};
//   }
//
// The "required" readers fail with the parser's missing-argument error naming the id; after a
// successful parse that only happens when a reader disagrees with its definition.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ov/commands/cli/parse_error.hpp"

namespace ov::cli {

// Where an argument's values came from.
enum class ValueSource : std::uint8_t { default_value, env, command_line };

struct SubcommandMatches;

class Matches {
 public:
  Matches();
  Matches(const Matches& other);
  Matches(Matches&&) noexcept;
  Matches& operator=(const Matches& other);
  Matches& operator=(Matches&&) noexcept;
  ~Matches();

  // --- Presence ---
  // The argument has values from any source, its default included.
  bool contains(std::string_view id) const;
  // The user gave it: on the command line or through its environment variable.
  bool given(std::string_view id) const;
  std::optional<ValueSource> source(std::string_view id) const;
  // Every value, in command-line order (empty when absent).
  std::span<const std::string> raw_values(std::string_view id) const;

  // --- Typed values ---
  Parsed<std::string> text(std::string_view id) const;
  std::optional<std::string> optional_text(std::string_view id) const;
  std::vector<std::string> texts(std::string_view id) const;
  Parsed<std::filesystem::path> path(std::string_view id) const;
  std::optional<std::filesystem::path> optional_path(std::string_view id) const;
  std::vector<std::filesystem::path> paths(std::string_view id) const;
  // A flag's value; its default "false" is always there.
  Parsed<bool> flag(std::string_view id) const;
  // An integer argument, as the width it was checked for (or any type that holds it).
  template <class Int>
  Parsed<Int> integer(std::string_view id) const;
  template <class Int>
  std::optional<Int> optional_integer(std::string_view id) const;
  // A value enumeration's value: the enum whose ordinal is the value's place in the list.
  template <class E>
  Parsed<E> choice(std::string_view id) const;
  template <class E>
  std::optional<E> optional_choice(std::string_view id) const;
  template <class E>
  std::vector<E> choices(std::string_view id) const;

  // --- Subcommand ---
  // The chosen subcommand with its matches; null when none was given.
  const SubcommandMatches* subcommand() const;
  std::optional<std::string_view> subcommand_name() const;

  // --- Filled by the parser ---
  void set_values(std::string_view id, std::vector<std::string> values,
                  std::vector<std::uint16_t> indices, ValueSource source);
  void add_values(std::string_view id, std::span<const std::string> values,
                  std::span<const std::uint16_t> indices, ValueSource source);
  void set_subcommand(std::string name, Matches matches);
  // The ids that have values, in the order they were first stored.
  std::vector<std::string_view> ids() const;
  std::span<const std::uint16_t> value_indices(std::string_view id) const;

 private:
  struct Entry {
    std::string id;
    std::vector<std::string> values;
    std::vector<std::uint16_t> indices;  // for value lists: each value's place in the list
    ValueSource source;
  };
  const Entry* find(std::string_view id) const;
  Entry* find(std::string_view id);
  static std::optional<std::int64_t> to_signed(std::string_view text);
  static std::optional<std::uint64_t> to_unsigned(std::string_view text);

  std::vector<Entry> entries_;
  std::unique_ptr<SubcommandMatches> subcommand_;
};

struct SubcommandMatches {
  std::string name;
  Matches matches;
};

template <class Int>
Parsed<Int> Matches::integer(std::string_view id) const {
  auto value = optional_integer<Int>(id);
  if (!value) return parse_fail(ParseError::missing_required(id));
  return *value;
}

template <class Int>
std::optional<Int> Matches::optional_integer(std::string_view id) const {
  static_assert(std::is_integral_v<Int>);
  const Entry* entry = find(id);
  if (!entry || entry->values.empty()) return std::nullopt;
  const std::string& text = entry->values.front();
  if constexpr (std::is_signed_v<Int>) {
    auto v = to_signed(text);
    if (!v || *v < std::numeric_limits<Int>::min() || *v > std::numeric_limits<Int>::max())
      return std::nullopt;
    return static_cast<Int>(*v);
  } else {
    auto v = to_unsigned(text);
    if (!v || *v > std::numeric_limits<Int>::max()) return std::nullopt;
    return static_cast<Int>(*v);
  }
}

template <class E>
Parsed<E> Matches::choice(std::string_view id) const {
  auto value = optional_choice<E>(id);
  if (!value) return parse_fail(ParseError::missing_required(id));
  return *value;
}

template <class E>
std::optional<E> Matches::optional_choice(std::string_view id) const {
  const Entry* entry = find(id);
  if (!entry || entry->indices.empty()) return std::nullopt;
  return static_cast<E>(entry->indices.front());
}

template <class E>
std::vector<E> Matches::choices(std::string_view id) const {
  std::vector<E> out;
  if (const Entry* entry = find(id))
    for (auto index : entry->indices) out.push_back(static_cast<E>(index));
  return out;
}

}  // namespace ov::cli
