#include "ov/commands/cmds/tools/telegraf_parse.hpp"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/tools/module_fetch.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/utf8.hpp"
#include "ov/wasm/run.hpp"

namespace ov::tools {

namespace {

// The sample's name: the last component of the path as the operator wrote it.
std::string sample_name(const std::filesystem::path& path) {
  auto name = path.filename();
  if (name.empty()) name = path.parent_path().filename();
  return utf8::decode_lossy(name.native());
}

Result<wasm::TelegrafSample> read_sample(const std::filesystem::path& cwd,
                                         const std::filesystem::path& path) {
  const auto joined = cwd / path;
  auto bytes = lib::read_file(joined);
  if (!bytes) {
    return fail_plain(fmt::format("{}: {}", file::display_path(joined), bytes.error().full_text()));
  }
  return wasm::TelegrafSample{sample_name(path), wasm::base64_encode(*bytes)};
}

nlohmann::json string_array(const std::set<std::string>& texts) {
  nlohmann::json array = nlohmann::json::array();
  for (const auto& text : texts) array.push_back(text);
  return array;
}

}  // namespace

std::string_view parser_module_name(std::string_view parser) {
  return parser == "parquet" ? "parsers-parquet" : "parsers";
}

std::string_view field_value_kind(const nlohmann::json& value) {
  if (const auto text = json::as_number_text(value)) {
    // An integer kept as written: within the 64-bit ranges only when it is "-0" (or another
    // zero with a sign); beyond them it counts as a float.
    return text->find_first_not_of("-0") == std::string_view::npos ? "integer" : "float";
  }
  if (value.is_boolean()) return "boolean";
  if (value.is_number_integer()) return "integer";
  if (value.is_number()) return "float";
  if (value.is_string()) return "string";
  return "other";
}

nlohmann::json summarize_telegraf_results(std::span<const wasm::SampleResult> results) {
  std::set<std::string> tag_keys;
  std::map<std::string, std::set<std::string>> field_kinds;
  std::uint64_t metrics = 0;
  std::uint64_t errors = 0;
  for (const auto& result : results) {
    if (result.error) ++errors;
    for (const auto& metric : result.metrics) {
      ++metrics;
      for (const auto& [key, value] : metric.tags) tag_keys.insert(key);
      for (const auto& [key, value] : metric.fields.items()) {
        field_kinds[key].insert(std::string(field_value_kind(value)));
      }
    }
  }
  nlohmann::json field_keys = nlohmann::json::array();
  nlohmann::json conflicts = nlohmann::json::object();
  for (const auto& [key, kinds] : field_kinds) {
    field_keys.push_back(key);
    if (kinds.size() >= 2) conflicts[key] = string_array(kinds);
  }
  nlohmann::json summary = nlohmann::json::object();
  summary["metrics"] = metrics;
  summary["tag_keys"] = string_array(tag_keys);
  summary["field_keys"] = std::move(field_keys);
  summary["type_conflicts"] = std::move(conflicts);
  summary["errors"] = errors;
  return summary;
}

std::string telegraf_text_output(const wasm::TelegrafParseResponse& response,
                                 const nlohmann::json& summary) {
  std::string out;
  for (const auto& result : response.results) {
    out += fmt::format("# {}\n", result.sample);
    out += result.line_protocol;
    if (!result.line_protocol.empty() && !result.line_protocol.ends_with('\n')) out += '\n';
    for (const auto& warning : result.warnings) out += fmt::format("# warning: {}\n", warning);
    if (result.error) out += fmt::format("# error: {}\n", *result.error);
  }
  out += fmt::format("# telegraf {}: {} metric(s); tags: {}; fields: {}\n",
                     response.telegraf_version, output::integer_of(summary["metrics"]),
                     output::cell_text(summary["tag_keys"]),
                     output::cell_text(summary["field_keys"]));
  for (const auto& [key, kinds] : summary["type_conflicts"].items()) {
    out += fmt::format("# type conflict: {} is {}\n", key, output::cell_text(kinds));
  }
  return out;
}

Result<int> run_telegraf_parse(CommandContext& ctx, const TelegrafParseArgs& args) {
  wasm::TelegrafParseRequest request;
  TRY_ASSIGN(const auto version, agent_version(ctx, args.version, "telegraf"));
  request.parser = args.parser;
  TRY_ASSIGN(request.config_toml, file::read_text_file(ctx.cwd / args.config));
  request.metric_name = args.metric_name;
  request.default_time = args.time;
  for (const auto& sample : args.samples) {
    TRY_ASSIGN(auto read, read_sample(ctx.cwd, sample));
    request.samples.push_back(std::move(read));
  }

  TRY_ASSIGN(const auto module,
             fetch_plugin_module(ctx, "telegraf", version, parser_module_name(args.parser)));
  wasm::TelegrafParseResponse response;
  {
    // The host, with its epoch thread, lives for the run alone.
    TRY_ASSIGN(auto host, plugin_host(ctx));
    TRY_ASSIGN(response, wasm::run_telegraf_parser(host, module, std::move(request)));
  }

  const nlohmann::json summary = summarize_telegraf_results(response.results);
  const int code = output::integer_of(summary["errors"]) > 0 ? 3 : 0;
  if (ctx.json) {
    nlohmann::json document = wasm::telegraf_response_json(response);
    document["summary"] = summary;
    TRY(output::print_json(ctx, document));
  } else {
    TRY(output::write_out(ctx, telegraf_text_output(response, summary)));
  }
  return code;
}

}  // namespace ov::tools
