// One Hiera data file into a Telegraf layer, and the warnings a whole run adds at its end.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "ov/core/file_io.hpp"
#include "ov/core/names.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/import/yaml_input.hpp"
#include "ov/spec/toml_writer.hpp"
#include "ov/telegraf/hiera.hpp"
#include "ov/telegraf/plugins.hpp"

namespace ov::hiera {

namespace {

using json = nlohmann::json;

constexpr std::string_view telegraf_prefix = "telegraf::";

constexpr std::array<std::string_view, 5> table_settings = {"inputs", "outputs", "processors",
                                                            "aggregators", "global_tags"};
constexpr std::array<std::string_view, 14> agent_settings = {
    "interval",      "round_interval", "metric_batch_size", "metric_buffer_limit", "collection_jitter",
    "flush_interval", "flush_jitter",  "precision",         "debug",               "quiet",
    "logtarget",     "logfile",        "hostname",          "omit_hostname"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

enum class Setting { none, table, agent, unknown };

// What a key of a data file is to the import.
Setting setting_of(std::string_view key) {
  if (!key.starts_with(telegraf_prefix)) return Setting::none;
  const std::string_view setting = key.substr(telegraf_prefix.size());
  if (listed(table_settings, setting)) return Setting::table;
  if (listed(agent_settings, setting)) return Setting::agent;
  return Setting::unknown;
}

// A value under a key the layer takes, whose numbers must therefore be exact. The rest of a data
// file is other Puppet data, which the import does not look at.
bool imported(std::span<const ov::json::PathStep> path) {
  if (path.empty()) return false;
  const Setting setting = setting_of(path.front().key);
  return setting == Setting::table || setting == Setting::agent;
}

// The file's Telegraf configuration and the "telegraf::" keys it does not know.
std::pair<json, std::vector<std::string>> settings_table(const json& mapping) {
  json config = json::object();
  json agent = json::object();
  std::vector<std::string> unknown;
  for (const auto& [key, value] : mapping.items()) {
    const std::string setting = key.substr(std::min(key.size(), telegraf_prefix.size()));
    switch (setting_of(key)) {
      case Setting::none: break;
      case Setting::table: config[setting] = value; break;
      case Setting::agent: agent[setting] = value; break;
      case Setting::unknown: unknown.push_back(key); break;
    }
  }
  if (!agent.empty()) config["agent"] = std::move(agent);
  return {std::move(config), std::move(unknown)};
}

// The data file's text. A failure names the file as `source` (many data files share a name):
// the system's error, or text that is not UTF-8 at its place.
Result<std::string> read_data_file(const std::filesystem::path& path, std::string_view source) {
  auto text = lib::read_file(path);
  if (!text) return fail(std::move(text.error()).context(std::string(source)));
  if (auto invalid = import::invalid_utf8(*text, parse::LineBreaks::yaml))
    return fail(std::move(*invalid).context(std::string(source)));
  return std::move(*text);
}

void record_merge_keys(HieraRun& run, const json& mapping) {
  const auto options = mapping.find("lookup_options");
  if (options == mapping.end() || !options->is_object()) return;
  for (const auto& [key, entry] : options->items()) {
    const json::json_pointer pointer("/merge/strategy");
    const json* strategy = nullptr;
    if (entry.is_object() && entry.contains(pointer)) {
      strategy = &entry.at(pointer);
    } else if (entry.is_object() && entry.contains("merge")) {
      strategy = &entry["merge"];
    }
    if (strategy && strategy->is_string() && (*strategy == "hash" || *strategy == "deep"))
      run.merge_keys.push_back(key);
  }
}

// The name part that gives the layer a path no earlier layer of the run holds: "-2" is appended
// as the other importers do (a.toml, a-2.toml), never replacing a layer.
std::string free_name_part(const HieraRun& run, std::string_view level_dir, std::string name_part) {
  auto taken = [&](const std::string& path) {
    return std::any_of(run.files.begin(), run.files.end(),
                       [&](const import::ImportedFile& f) { return f.path == path; });
  };
  while (taken(fmt::format("{}/{}.toml", level_dir, name_part))) name_part += "-2";
  return name_part;
}

}  // namespace

std::string label_key(std::string_view variable, const std::map<std::string, std::string>& facts) {
  const std::string trimmed(utf8::trim(variable));
  if (auto it = facts.find(trimmed); it != facts.end()) return it->second;
  std::string_view stripped = trimmed;
  for (std::string_view prefix : {"::", "facts.", "trusted.extensions."})
    while (stripped.starts_with(prefix)) stripped.remove_prefix(prefix.size());
  if (auto it = facts.find(std::string(stripped)); it != facts.end()) return it->second;
  if (stripped == "fqdn" || stripped == "clientcert" || stripped == "networking.fqdn" ||
      stripped == "trusted.certname")
    return "host.name";
  return std::string(stripped);
}

Result<void> import_data_file(HieraRun& run, const HieraLevel& level, const DataFile& file,
                              const std::vector<Capture>& captures, const HieraOptions& options) {
  const std::string source = level.data_dir_label + "/" + file.text;
  TRY_ASSIGN(const std::string text, read_data_file(level.data_dir / file.path, source));
  TRY_ASSIGN(const json doc, import::read_yaml(source, text, import::kYaml11InOrder, imported));
  if (!doc.is_object()) return {};
  record_merge_keys(run, doc);
  auto [config, unknown] = settings_table(doc);
  if (config.empty()) return {};
  if (const std::string why = toml::unwritable_value(config); !why.empty())
    return fail(Error::facility("not representable as TOML", {source + ": " + why}));
  auto toml_text = toml::write(config);
  if (!toml_text) return fail(Error::facility("not representable as TOML", {toml_text.error()}));
  if (auto exact = toml::check_reads_back(*toml_text, config); !exact)
    return fail(Error::facility("not representable as TOML", {source + ": " + exact.error()}));
  for (const auto& [key, value] : doc.items())
    if (key.starts_with(telegraf_prefix)) ++run.key_counts[key];

  std::map<std::string, std::string> labels;
  bool refused = false;
  for (const Capture& capture : captures) {
    const std::string key = label_key(capture.variable, options.facts);
    if (!selector::check_label_key(key)) {
      run.warnings.push_back(fmt::format("{}: %{{{}}} has no label key (use --fact {}=LABEL); skipped",
                                         source, capture.variable, capture.variable));
      refused = true;
      continue;
    }
    labels[key] = capture.text;
  }
  if (refused) return {};

  std::string name_text;
  if (captures.empty()) {
    name_text = import::path_text(file.path.filename().stem());
  } else {
    std::vector<std::string_view> texts;
    for (const Capture& capture : captures) texts.push_back(capture.text);
    name_text = fmt::format("{}", fmt::join(texts, "-"));
  }
  // "hiera-{level}-{part}" stays within the bytes of a name; a part that would give a hidden file
  // (one the working copy passes over: the layer would be written and never sent) or no name gets
  // one that does (import::name_part).
  const std::size_t room = level.slug.size() + 18 < import::max_name_part
                               ? import::max_name_part + 2 - level.slug.size()
                               : 18;
  import::NamePart part = import::name_part(name_text, ".", "file", room);
  std::string name_part = std::move(part.text);
  std::string_view prefix = options.prefix;
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  const std::string level_dir = fmt::format("{}/{}", prefix, level.slug);
  const std::string wanted_path = fmt::format("{}/{}.toml", level_dir, name_part);
  name_part = free_name_part(run, level_dir, std::move(name_part));
  // Levels "a" and "a-b" give the same name to b-c.yaml and c.yaml: the later layer gets "-2", as
  // a taken path does, so that no two layers of one import share a name.
  const std::string wanted_name = fmt::format("hiera-{}-{}", level.slug, name_part);
  std::string name = wanted_name;
  while (run.layer_names.contains(name)) name += "-2";
  import::ImportOptions layer_options;
  layer_options.owner = options.owner;
  layer_options.prefix = level_dir;
  if (!labels.empty()) layer_options.selector = json{{"matchLabels", labels}};
  layer_options.precedence = level.precedence;
  TRY_ASSIGN(
      import::ImportedFile layer,
      telegraf::convert_plugins(source, name, fmt::format("{}/{}.toml", level_dir, name_part),
                                *toml_text, layer_options));
  std::erase_if(layer.warnings, [](const std::string& w) { return w.starts_with("top-level"); });
  for (const std::string& key : unknown)
    layer.warnings.push_back(fmt::format("{} is not a Telegraf setting the import knows; not imported", key));
  if (!part.as_written) layer.warnings.push_back(import::renamed_warning(source, name));
  if (layer.path != wanted_path) {
    const auto earlier = std::find_if(run.files.begin(), run.files.end(),
                                      [&](const import::ImportedFile& f) { return f.path == wanted_path; });
    layer.warnings.push_back(fmt::format("{} is taken by the layer of {}; imported as {}", wanted_path,
                                         earlier->source, layer.path));
  }
  if (name != wanted_name)
    layer.warnings.push_back(fmt::format("{}: the name {} is taken by the layer of {}; named {}",
                                         source, wanted_name, run.layer_names.at(wanted_name),
                                         name));
  run.layer_names.emplace(name, source);
  run.files.push_back(std::move(layer));
  return {};
}

void first_found_warnings(HieraRun& run) {
  for (const auto& [key, count] : run.key_counts) {
    if (count < 2) continue;
    const std::string_view setting = std::string_view(key).substr(telegraf_prefix.size());
    if (setting != "inputs" && setting != "outputs" && setting != "processors" && setting != "aggregators")
      continue;
    if (std::find(run.merge_keys.begin(), run.merge_keys.end(), key) != run.merge_keys.end()) continue;
    run.warnings.push_back(fmt::format(
        "{} is set at {} levels with first-found lookup: in Puppet the most specific one replaces "
        "the others, as layers they add up; remove instances a more specific level drops with "
        "ensure = \"absent\"",
        key, count));
  }
}

}  // namespace ov::hiera
