#pragma once
// The writers every command result goes through: standard output for results, standard error
// for progress lines and warnings, and the JSON printer of JSON mode.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// The value of the global `--output` option.
enum class OutputFormat : std::uint8_t { table = 0, json = 1 };

// "table" or "json".
std::string_view output_format_text(OutputFormat format);

// The format whose text form is exactly `text`.
std::optional<OutputFormat> parse_output_format(std::string_view text);

// Writes the text to standard output in one write, adding nothing; on a terminal with control
// characters escaped (line feeds and tabs stay).
Result<void> write_out(CommandContext& ctx, std::string_view text);

// Writes the text and then "\n" to standard output; the newline is skipped when the first write
// failed.
Result<void> write_out_line(CommandContext& ctx, std::string_view text);

// Writes the text and then "\n" to standard error (escaped as above on a terminal); errors of
// either write are dropped.
void write_err_line(CommandContext& ctx, std::string_view text);

// Writes the pretty JSON text of the value and "\n" to standard output in one write.
Result<void> print_json(CommandContext& ctx, const nlohmann::json& value);

// Prints the value as JSON in both output modes.
Result<void> print_json_document(CommandContext& ctx, const nlohmann::json& value);

// JSON mode: the answer. Table mode: the text that `build()` makes of it, written as it is.
template <class Build>
Result<void> print_text(CommandContext& ctx, const nlohmann::json& answer, Build&& build) {
  if (ctx.json) return print_json(ctx, answer);
  return write_out(ctx, build());
}

// JSON mode: the answer. Table mode: the answer's string "id" (or nothing) and "\n".
Result<void> print_created_id(CommandContext& ctx, const nlohmann::json& answer);

// Table mode: the message and "\n". JSON mode: the answer, or {"ok": true} for a null answer.
Result<void> print_done(CommandContext& ctx, std::string_view message,
                        const nlohmann::json& answer);

}  // namespace ov::output
