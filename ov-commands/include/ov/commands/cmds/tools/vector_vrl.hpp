#pragma once
// `vector-vrl`: a VRL program run on local events in the VRL plug-in of a Vector version.

#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/cmds/tools/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/wasm/vrl_records.hpp"

namespace ov::tools {

// The rows of an enrichment table file: a JSON array of objects, or CSV with a header line; the
// error is the message saying why the text is no table.
std::expected<std::vector<wasm::EnrichmentRow>, std::string> read_enrichment_table(
    std::string_view text);

// The events of one event file: one JSON value (an array gives its elements), else JSON lines;
// `shown` is the path for the usage error "{path}:{line}: {reason}" of a line that does not read.
Result<std::vector<nlohmann::json>> read_events(std::string_view text, std::string_view shown);

// The text output: the diagnostics text, a line per result, the summary line.
std::string vrl_text_output(const wasm::VrlResponse& response);

// Runs the command; 0, or 3 when the program does not compile or an event fails.
Result<int> run_vector_vrl(CommandContext& ctx, const VectorVrlArgs& args);

}  // namespace ov::tools
