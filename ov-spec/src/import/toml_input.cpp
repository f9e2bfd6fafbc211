#include "ov/spec/import/toml_input.hpp"

#include <fmt/format.h>

#include <new>

#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/number_literal.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::import {

Error toml_error(std::string_view file, std::string_view text, const toml::ReadError& error) {
  if (!error.offset) return parse_error(fmt::format("{}: not valid TOML: {}", file, error.message));
  const utf8::LineColumn at = parse::place_of(text, *error.offset);
  const auto line = static_cast<std::uint32_t>(at.line);
  return parse_error(fmt::format("{}: not valid TOML at line {}, column {}: {}", file, line,
                                 at.column, error.message),
                     line);
}

Result<nlohmann::json> read_toml(std::string_view source, std::string_view text,
                                 std::vector<std::string>& warnings) {
  toml::ReadOptions options;
  options.on_date_time = [&](std::span<const ov::json::PathStep> path, std::string_view) {
    // The key path as a literal in a message, made of only what it shows: a long key above many
    // date-times is neither repeated nor copied whole for each warning.
    parse::LiteralHead key;
    for (const ov::json::PathStep& step : path) {
      if (key.full()) break;
      if (&step != path.data()) key.append(".");
      if (step.position) {
        key.append(std::to_string(*step.position));
      } else {
        key.append(step.key);
      }
    }
    warnings.push_back(fmt::format("{}: {} is a date-time; imported as text", source, key.text()));
  };
  // A layer's values are JSON, which has no inf or nan: a number no layer holds is refused where it
  // stands, under its key.
  options.exact_numbers = true;
  std::expected<nlohmann::json, toml::ReadError> table;
  try {
    table = toml::read(text, options);
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory(source));
  }
  if (!table && table.error().number)
    return fail(refused_number(source, text, *table.error().number));
  if (!table) return fail(toml_error(source, text, table.error()));
  return std::move(*table);
}

}  // namespace ov::import
