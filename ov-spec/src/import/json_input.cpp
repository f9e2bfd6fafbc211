/*
 * Parses JSON text for import, reading each number through decimal_number so that integers, reals
 * and -0 come out as the other format readers give them. A number that cannot be held is refused
 * with its place and key path, and that refusal is returned as it is. Any other parse failure is
 * reworded as "not valid JSON", with the line taken from the reader's message when it names one.
 * With JsonKeys::unique a repeated key is reported as an error.
 */
#include "ov/spec/import/json_input.hpp"

#include <fmt/format.h>

#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ov/core/json_read.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/number_literal.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::import {

namespace {

// The line of the JSON reader's message "… at line {} column {}".
std::optional<std::uint32_t> json_error_line(const std::string& message) {
  // The last occurrence is taken, so text earlier in the message cannot be mistaken for the
  // position.
  const std::size_t at = message.rfind(" at line ");
  if (at == std::string::npos) return std::nullopt;
  std::uint32_t line = 0;
  // 9 is the length of " at line ".
  std::size_t i = at + 9;
  for (; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
    line = line * 10 + static_cast<std::uint32_t>(message[i] - '0');
  return i > at + 9 ? std::optional(line) : std::nullopt;
}

}  // namespace

Result<nlohmann::json> read_json(std::string_view file, std::string_view text, JsonKeys keys) {
  bool refused = false;
  // Read as every importer reads a number: -0 is the integer 0, as in the other formats.
  const json::NumberCheck read_number =
      [&](std::span<const json::PathStep> path, std::string_view written,
          std::size_t offset) -> Result<std::optional<nlohmann::json>> {
    auto number = decimal_number(written, offset);
    if (number) return std::move(*number);
    // Marks that this callback caused the failure, so its message is passed on below instead of
    // being reworded as invalid JSON.
    refused = true;
    // The fault takes the path of the value so the message can name its key.
    number.error().path.assign(path.begin(), path.end());
    return fail(refused_number(file, text, number.error()));
  };
  ov::json::DuplicateKey duplicate_key;
  // Only the unique mode installs a handler; otherwise duplicate_key stays empty.
  if (keys == JsonKeys::unique)
    duplicate_key = [](std::string_view key) {
      return fmt::format("duplicate key: {}", ov::quoted(parse::literal_head(key)));
    };
  Result<nlohmann::json> value;
  try {
    value = ov::json::value_from_str(text, read_number, duplicate_key);
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory(file));
  }
  // A refused number already carries its full message, place and key.
  if (value || refused) return value;
  const std::string message = value.error().full_text();
  return fail(
      parse_error(fmt::format("{}: not valid JSON: {}", file, message), json_error_line(message)));
}

}  // namespace ov::import
