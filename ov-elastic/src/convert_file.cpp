// One Beats configuration file: its processors, its inputs as Elastic Agent instances, and what
// is left over as warnings.

#include <fmt/format.h>

#include <array>

#include "ov/elastic/convert.hpp"
#include "ov/spec/import/credentials.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::elastic {

namespace {

using json = nlohmann::json;

// Input types Elastic Agent runs with their Beats settings unchanged.
constexpr std::array<std::string_view, 13> kept_types = {
    "filestream", "tcp",      "udp",      "cel",        "unix",          "kafka",         "syslog",
    "aws-s3",     "journald", "httpjson", "gcp-pubsub", "http_endpoint", "azure-eventhub"};

struct Input {
  std::string source;
  json value;
};

std::string stem_of(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
  return std::string(file_name.substr(0, dot));
}

json file_processors(json& top) {
  json processors = json::array();
  if (auto fields = take_path(top, "fields"); fields && fields->is_object()) {
    auto under_root = take_path(top, "fields_under_root");
    const bool root = under_root && under_root->is_boolean() && under_root->get<bool>();
    processors.push_back({{"add_fields", {{"fields", std::move(*fields)}, {"target", root ? "" : "fields"}}}});
  }
  if (auto tags = take_path(top, "tags"); tags && tags->is_array())
    processors.push_back({{"add_tags", {{"tags", std::move(*tags)}}}});
  if (auto list = take_path(top, "processors"); list && list->is_array())
    for (json& p : *list) processors.push_back(std::move(p));
  return processors;
}

// The module names of filebeat.modules or filebeat.config.modules.
std::vector<std::string> module_names(const json& value) {
  std::vector<std::string> names;
  if (value.is_array()) {
    for (const json& element : value)
      if (element.is_object() && element.contains("module") && element["module"].is_string())
        names.push_back(element["module"].get<std::string>());
    return names;
  }
  if (value.is_object() && value.contains("path") && value["path"].is_string())
    names.push_back(value["path"].get<std::string>());
  else
    names.push_back("modules.d");
  return names;
}

Result<void> gather_filebeat_inputs(const BeatsConfigFile& file, json& top, std::vector<Input>& inputs,
                                    std::vector<std::string>& warnings) {
  if (auto list = take_path(top, "filebeat.inputs"); list && list->is_array())
    for (json& input : *list) inputs.push_back({file.name, std::move(input)});
  if (auto config = take_path(top, "filebeat.config.inputs"); config && config->is_object()) {
    if (file.input_files.empty()) {
      const bool text = config->contains("path") && (*config)["path"].is_string();
      warnings.push_back(fmt::format("{}: filebeat.config.inputs ({}) are not imported; import the directory",
                                     file.name,
                                     text ? parse::literal_head((*config)["path"].get_ref<const std::string&>())
                                          : "?"));
    }
    for (const BeatsInputFile& input_file : file.input_files) {
      TRY_ASSIGN(json list, parse_yaml(input_file.name, input_file.text));
      if (!list.is_array()) {
        warnings.push_back(fmt::format("{}: not a list of inputs; skipped", input_file.name));
        continue;
      }
      for (json& input : list) inputs.push_back({input_file.name, std::move(input)});
    }
  }
  for (const char* key : {"filebeat.modules", "filebeat.config.modules"}) {
    auto modules = take_path(top, key);
    if (!modules) continue;
    for (const std::string& module : module_names(*modules))
      warnings.push_back(fmt::format("{}: module {} needs its Elastic integration package; not imported",
                                     file.name, parse::literal_head(module)));
  }
  return {};
}

}  // namespace

import::NamePart file_part(BeatKind kind, std::string_view file_name) {
  return import::name_part(stem_of(file_name), "", kind_text(kind));
}

std::string file_slug(BeatKind kind, std::string_view file_name) {
  return file_part(kind, file_name).text;
}

std::string route_name(BeatKind kind, std::string_view file_name) {
  return "imported-" + file_slug(kind, file_name);
}

Result<BeatsFileResult> convert_file(BeatKind kind, const BeatsConfigFile& file, bool several,
                                     std::string_view route, std::vector<std::string>& warnings) {
  TRY_ASSIGN(json top, parse_yaml(file.name, file.text));
  if (!top.is_object()) return fail_plain(fmt::format("{}: the top level is not a table", file.name));
  const std::string slug = file_slug(kind, file.name);
  BeatsFileResult result;
  auto [chosen, secrets] = convert_output(file.name, top, route, warnings);
  result.route = std::move(chosen);
  result.secrets = std::move(secrets);
  const json processors = file_processors(top);

  std::vector<Input> inputs;
  if (kind == BeatKind::filebeat) {
    TRY(gather_filebeat_inputs(file, top, inputs, warnings));
  } else if (auto logs = take_path(top, "winlogbeat.event_logs"); logs && logs->is_array()) {
    for (json& log : *logs) {
      if (log.is_object()) log["type"] = "winlog";
      inputs.push_back({file.name, std::move(log)});
    }
  }

  for (const auto& [key, value] : top.items()) {
    if (value.is_object() && !value.empty()) {
      for (const auto& [sub, ignored] : value.items())
        warnings.push_back(
            fmt::format("{}: {} is not imported", file.name, parse::LiteralHead::of({key, ".", sub})));
    } else {
      warnings.push_back(fmt::format("{}: {} is not imported", file.name, parse::literal_head(key)));
    }
  }

  std::size_t position = 0;
  for (Input& input : inputs) {
    ++position;
    if (!input.value.is_object()) {
      warnings.push_back(fmt::format("{}: input {} is not a table; skipped", input.source, position));
      continue;
    }
    json& settings = input.value;
    auto type_value = take_path(settings, "type");
    std::string type = type_value && type_value->is_string() ? type_value->get<std::string>() : "log";
    const json* naming = settings.contains("id") ? &settings["id"] : settings.contains("name") ? &settings["name"] : nullptr;
    std::string base = naming && naming->is_string() ? import::slug(naming->get<std::string>()) : "";
    if (base.empty()) base = fmt::format("{}-{}", import::slug(type), position);
    const std::string name = several ? slug + "-" + base : base;
    // Every warning about the input names it, its name cut as a literal in a message.
    const std::string label = fmt::format("{}: input {}", input.source, parse::literal_head(name));
    if (auto enabled = take_path(settings, "enabled"); enabled && enabled->is_boolean() && !enabled->get<bool>()) {
      warnings.push_back(fmt::format("{} is disabled; not imported", label));
      continue;
    }
    if (take_path(settings, "index"))
      warnings.push_back(fmt::format("{}: index is not imported: Elastic Agent writes data streams", label));
    json stream;
    if (type == "log") {
      stream = convert_log_input(label, std::move(settings), warnings);
      type = "filestream";
    } else if (type == "winlog") {
      take_path(settings, "id");
      stream = std::move(settings);
    } else {
      if (std::find(kept_types.begin(), kept_types.end(), type) == kept_types.end())
        warnings.push_back(fmt::format("{}: input type {} kept as is; Elastic Agent may not run it", label,
                                       parse::literal_head(type)));
      stream = std::move(settings);
    }
    stream["id"] = type + "-" + name;
    json options = {{"streams", json::array({std::move(stream)})}, {"type", type}};
    if (!processors.empty()) options["processors"] = processors;
    if (result.route) options["use_output"] = result.route->name;
    const std::string key = "inputs." + name;
    import::credential_warnings(types::AgentKind::ElasticAgent, type, input.source, key, options,
                                warnings);
    result.instances[key] = json{{"options", std::move(options)}};
  }
  return result;
}

}  // namespace ov::elastic
