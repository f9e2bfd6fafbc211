// A Filebeat log input's settings as those of a filestream input, JSON and multiline handling
// moved into its parsers.

#include <fmt/format.h>

#include <array>
#include <utility>

#include "ov/elastic/convert.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::elastic {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 6> ndjson_settings = {
    "overwrite_keys", "add_error_key", "message_key", "expand_keys", "document_id", "ignore_decoding_error"};
constexpr std::array<std::string_view, 8> multiline_settings = {
    "pattern", "negate", "match", "max_lines", "timeout", "flush_pattern", "count_lines", "skip_newline"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> moved_settings = {{
    {"exclude_files", "prospector.scanner.exclude_files"},
    {"recursive_glob.enabled", "prospector.scanner.recursive_glob"},
    {"symlinks", "prospector.scanner.symlinks"},
    {"scan_frequency", "prospector.scanner.check_interval"},
    {"close_inactive", "close.on_state_change.inactive"},
    {"close_renamed", "close.on_state_change.renamed"},
    {"close_removed", "close.on_state_change.removed"},
    {"close_eof", "close.reader.on_eof"},
    {"close_timeout", "close.reader.after_interval"},
    {"harvester_buffer_size", "buffer_size"},
    {"max_bytes", "message_max_bytes"},
    {"backoff", "backoff.init"},
    {"max_backoff", "backoff.max"},
}};
constexpr std::array<std::string_view, 16> known_settings = {
    "id",           "paths",          "encoding", "include_lines",   "exclude_lines", "ignore_older",
    "clean_inactive", "clean_removed", "harvester_limit", "fields",  "fields_under_root", "tags",
    "processors",   "pipeline",       "keep_null", "publisher_pipeline"};

template <std::size_t N>
void carry(json& from, json& to, const std::array<std::string_view, N>& keys) {
  for (std::string_view key : keys)
    if (auto value = take_path(from, key)) to[std::string(key)] = std::move(*value);
}

}  // namespace

json convert_log_input(std::string_view label, json input, std::vector<std::string>& warnings) {
  warnings.push_back(fmt::format(
      "{}: log converted to filestream; files are read again from the start unless their state is migrated",
      label));
  json stream = json::object();
  json parsers = json::array();
  if (auto source = take_path(input, "json"); source && source->is_object()) {
    auto under_root = take_path(*source, "keys_under_root");
    const bool root = under_root && under_root->is_boolean() && under_root->get<bool>();
    json ndjson = {{"target", root ? "" : "json"}};
    carry(*source, ndjson, ndjson_settings);
    for (const auto& [key, ignored] : source->items())
      warnings.push_back(fmt::format("{}: {} has no ndjson parser equivalent; not imported", label,
                                     parse::LiteralHead::of({"json.", key})));
    parsers.push_back({{"ndjson", std::move(ndjson)}});
  }
  if (auto source = take_path(input, "multiline"); source && source->is_object()) {
    auto type = take_path(*source, "type");
    json multiline = {{"type", type ? std::move(*type) : json("pattern")}};
    carry(*source, multiline, multiline_settings);
    for (const auto& [key, ignored] : source->items())
      warnings.push_back(
          fmt::format("{}: {} has no multiline parser equivalent; not imported", label,
                      parse::LiteralHead::of({"multiline.", key})));
    parsers.push_back({{"multiline", std::move(multiline)}});
  }
  if (!parsers.empty()) stream["parsers"] = std::move(parsers);
  for (const auto& [from, to] : moved_settings)
    if (auto value = take_path(input, from)) set_path(stream, to, std::move(*value));
  if (take_path(input, "backoff_factor"))
    warnings.push_back(fmt::format("{}: backoff_factor has no filestream equivalent; not imported", label));
  if (auto tail = take_path(input, "tail_files"); tail && tail->is_boolean() && tail->get<bool>())
    warnings.push_back(fmt::format(
        "{}: tail_files has no filestream equivalent (ignore_inactive comes closest); not imported", label));
  carry(input, stream, known_settings);
  for (auto& [key, value] : input.items()) {
    warnings.push_back(fmt::format("{}: {} is not a known log option; kept as is, check it", label,
                                   parse::literal_head(key)));
    stream[key] = std::move(value);
  }
  return stream;
}

}  // namespace ov::elastic
