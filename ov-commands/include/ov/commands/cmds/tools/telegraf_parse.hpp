#pragma once
// `telegraf-parse`: a Telegraf input parser run on local samples in the parser plug-in of a
// Telegraf version, with a summary of the tag keys, field keys and field value kinds.

#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "ov/commands/cmds/tools/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/wasm/telegraf_records.hpp"

namespace ov::tools {

// "parsers-parquet" for the parser "parquet" exactly, else "parsers".
std::string_view parser_module_name(std::string_view parser);

// The kind of a field value: "boolean", "integer", "float", "string" or "other".
std::string_view field_value_kind(const nlohmann::json& value);

// {"errors", "field_keys", "metrics", "tag_keys", "type_conflicts"} over all results.
nlohmann::json summarize_telegraf_results(std::span<const wasm::SampleResult> results);

// The text output: per result its line protocol, warnings and error, then the summary lines.
std::string telegraf_text_output(const wasm::TelegrafParseResponse& response,
                                 const nlohmann::json& summary);

// Runs the command; 0, or 3 when a sample's result carries a parser error.
Result<int> run_telegraf_parse(CommandContext& ctx, const TelegrafParseArgs& args);

}  // namespace ov::tools
