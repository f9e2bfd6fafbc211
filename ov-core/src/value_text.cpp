/*
 * Renders JSON for display: strings appear bare with no quotes or escapes, and any other value
 * appears as compact JSON text.
 */
#include "ov/core/value_text.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::text {

std::string value_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return json::to_compact(value);
}

std::string with_paren_note(std::string_view text, const std::optional<std::string>& note) {
  if (!note) return std::string(text);
  // For example "5s" with note "default" gives "5s [default]".
  return fmt::format("{} [{}]", text, *note);
}

}  // namespace ov::text
