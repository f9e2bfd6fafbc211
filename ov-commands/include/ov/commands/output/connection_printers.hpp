#pragma once
// Printers of connections, inventory, environments, connectors and secrets, with the small text
// builders these families share.

#include <cstddef>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::output {

// List tables of the answer's "items".
Result<void> print_inventory_records(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_environment_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_connectors(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_secret_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_secret_deliveries(CommandContext& ctx, const nlohmann::json& answer);

// List tables with derived columns.
Result<void> print_connection_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_connection_runs(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_connector_workloads(CommandContext& ctx, const nlohmann::json& answer);

// `secret set`: the version written, or the change set the value is staged in.
Result<void> print_secret_written(CommandContext& ctx, const nlohmann::json& answer,
                                  std::string_view name);
Result<void> print_secret_staged(CommandContext& ctx, const nlohmann::json& answer,
                                 std::string_view name, std::string_view change_set);

// `connection show`: the block, the held run and a last run that is not the held one.
Result<void> print_connection_show(CommandContext& ctx, const nlohmann::json& answer);

// `secret show`: the block and the versions table.
Result<void> print_secret_show(CommandContext& ctx, const nlohmann::json& answer);

// `connector show`: the block, workloads, conditions and instances.
Result<void> print_connector_show(CommandContext& ctx, const nlohmann::json& answer);

// The table-mode text of `environment show`.
std::string print_environment_show(const nlohmann::json& answer);

// Copies of the runners with "browser" replaced by its availability text.
nlohmann::json browser_entries(const nlohmann::json& runners);

// "chrome 126", "chrome 126 (not available)", "available" or "-".
std::string browser_availability_text(const nlohmann::json& browser);

// The largest character count among the object's keys.
std::size_t max_key_width(const nlohmann::json& object);

// "{name}=secret:{ref}" for a secret reference, else "{name}={cell text}".
std::string param_entry_text(std::string_view name, const nlohmann::json& value);

}  // namespace ov::output

namespace ov::connection {

// "/api/v1/connections/{name}" with the name form-encoded and blanks as "%20"; an empty name is
// a usage error.
Result<std::string> connection_path(std::string_view name);

}  // namespace ov::connection

namespace ov::secret {

// The text without one final "\r\n" or "\n".
std::string_view trim_trailing_newline(std::string_view text);

}  // namespace ov::secret

namespace ov::tools {

// Where a reader of a CSV enrichment table stands: the lines not read yet, the header cells and
// the number of rows returned so far.
struct CsvRowState {
  std::string_view rest;
  std::vector<std::string> header;
  std::size_t rows_returned = 0;
};

// A state whose header is the first line of the text that is not blank.
CsvRowState csv_row_state(std::string_view text);

// The next row as a map from header to cell, nothing at the end, or the error
// "row {n}: {cells} cells for {columns} columns".
Result<std::optional<std::map<std::string, std::string>>> enrichment_csv_row(CsvRowState& state);

}  // namespace ov::tools
