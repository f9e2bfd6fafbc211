#pragma once
// Reading a family's typed record out of parsed matches, field by field, with the first missing
// required value as the error:
//
//   RecordReader r(matches);
//   MonitorRun run{r.text("name"), r.optional_text("runner")};
//   return r.finish(std::move(run));
//
// Braced initialisation evaluates its fields in order, so the error is the first field's that
// fails, as the readers report it. And the subcommand form of a family:
//
//   return read_subcommand<MonitorCommand>(matches, {{"list", read_list}, {"show", read_show}});
//
// A record of no argument, or of one required text or path, needs no reader of its own:
//
//   {"list", read_empty<MonitorCommand, MonitorList>},
//   {"show", read_text_arg<MonitorCommand, MonitorShow, "name">},

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/commands/cli/matches.hpp"
#include "ov/commands/cli/parse_error.hpp"

namespace ov::cli {

class RecordReader {
 public:
  explicit RecordReader(const Matches& matches) : matches_(matches) {}

  // Required values: on a missing one the first error is kept and a neutral value returned.
  std::string text(std::string_view id) { return take(matches_.text(id)); }
  std::filesystem::path path(std::string_view id) { return take(matches_.path(id)); }
  bool flag(std::string_view id) { return take(matches_.flag(id)); }
  template <class Int>
  Int integer(std::string_view id) {
    return take(matches_.integer<Int>(id));
  }
  template <class E>
  E choice(std::string_view id) {
    return take(matches_.choice<E>(id));
  }
  // A list that must hold at least one value.
  std::vector<std::string> required_texts(std::string_view id) {
    return non_empty(id, matches_.texts(id));
  }
  std::vector<std::filesystem::path> required_paths(std::string_view id) {
    return non_empty(id, matches_.paths(id));
  }

  // Optional values and lists never fail.
  std::optional<std::string> optional_text(std::string_view id) {
    return matches_.optional_text(id);
  }
  std::optional<std::filesystem::path> optional_path(std::string_view id) {
    return matches_.optional_path(id);
  }
  template <class Int>
  std::optional<Int> optional_integer(std::string_view id) {
    return matches_.optional_integer<Int>(id);
  }
  template <class E>
  std::optional<E> optional_choice(std::string_view id) {
    return matches_.optional_choice<E>(id);
  }
  std::vector<std::string> texts(std::string_view id) { return matches_.texts(id); }

  // The record, or the first error met while reading it.
  template <class T>
  Parsed<T> finish(T record) {
    if (error_) return parse_fail(std::move(*error_));
    return record;
  }

 private:
  template <class T>
  T take(Parsed<T> value) {
    if (value) return std::move(*value);
    if (!error_) error_ = std::move(value.error());
    return T{};
  }
  template <class T>
  std::vector<T> non_empty(std::string_view id, std::vector<T> values) {
    if (values.empty() && !error_) error_ = ParseError::missing_required(id);
    return values;
  }

  const Matches& matches_;
  std::optional<ParseError> error_;
};

// One subcommand of a family: its name and the reader of its alternative.
template <class Variant>
struct SubcommandRow {
  std::string_view name;
  Parsed<Variant> (*read)(const Matches& matches);
};

// Reads the chosen subcommand with the reader of its row; no subcommand, or a name that no row
// has, is the parser's error.
template <class Variant>
Parsed<Variant> read_subcommand(const Matches& matches,
                                std::initializer_list<SubcommandRow<Variant>> rows) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  for (const auto& row : rows)
    if (row.name == sub->name) return row.read(sub->matches);
  return parse_fail(ParseError::unrecognized_subcommand(sub->name));
}

// An argument id given as a template argument, so that a table row can name a reader.
template <std::size_t N>
struct ArgId {
  constexpr ArgId(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N]{};
};

// The reader of a subcommand whose record takes no argument.
template <class Variant, class Alternative>
Parsed<Variant> read_empty(const Matches&) {
  return Variant{Alternative{}};
}

// The readers of a subcommand whose record is one required text, or one required path.
template <class Variant, class Alternative, ArgId id>
Parsed<Variant> read_text_arg(const Matches& matches) {
  RecordReader r(matches);
  Alternative value{r.text(id.view())};
  return r.finish(Variant{std::move(value)});
}
template <class Variant, class Alternative, ArgId id>
Parsed<Variant> read_path_arg(const Matches& matches) {
  RecordReader r(matches);
  Alternative value{r.path(id.view())};
  return r.finish(Variant{std::move(value)});
}

}  // namespace ov::cli
