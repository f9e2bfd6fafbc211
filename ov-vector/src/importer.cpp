#include "ov/vector/importer.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/import/credentials.hpp"
#include "ov/spec/import/input_errors.hpp"
#include "ov/spec/import/json_input.hpp"
#include "ov/spec/import/layer_file.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/import/toml_input.hpp"
#include "ov/spec/import/yaml_input.hpp"

namespace ov::vector {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 4> kSections = {"sources", "transforms", "sinks",
                                                       "enrichment_tables"};
constexpr std::array<std::string_view, 4> kNotImported = {"api", "tests", "secret", "provider"};
// The per-kind subdirectories of a configuration directory, in the order they are read.
constexpr std::array<std::string_view, 4> kKindDirectories = {"enrichment_tables", "sources",
                                                              "transforms", "sinks"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// How the reader of a configuration file ends its lines: a file that is not TOML or JSON is read
// as YAML (parse_config).
parse::LineBreaks line_breaks_of(const fs::path& file) {
  const std::string extension = ascii_lower(file.extension().string());
  return extension == ".toml" || extension == ".json" ? parse::LineBreaks::line_feed
                                                      : parse::LineBreaks::yaml;
}

std::string new_component_id(const std::string& id) {
  std::string slug = import::slug(id, "_");
  if (slug.empty() || slug.starts_with("orvelle")) slug = "c_" + slug;
  return slug;
}

bool is_type_text(const std::string& type) {
  return std::all_of(type.begin(), type.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

struct Component {
  std::string section;
  std::string id;
  json table;
};

// The name of the directory a path names, a trailing "/" or "." passed over.
std::string directory_name(const fs::path& path) {
  fs::path dir = path.lexically_normal();
  if (dir.filename().empty() && dir.has_parent_path()) dir = dir.parent_path();
  return import::path_text(dir.filename());
}

Result<import::ImportedFile> read_and_convert(const fs::path& file, const std::string& label,
                                              const import::ImportOptions& options) {
  TRY_ASSIGN(const std::string text, import::read_input(file, line_breaks_of(file)));
  std::vector<std::string> warnings;
  TRY_ASSIGN(json document, parse_config(label, text, warnings));
  return convert_config(label, document, options, std::move(warnings));
}

// The configuration files of a directory, sorted; none when it cannot be listed.
std::vector<fs::path> config_files(const fs::path& dir, std::error_code& ec) {
  std::vector<fs::path> files;
  fs::directory_iterator it(dir, ec);
  if (ec) return files;
  std::error_code step;
  for (; it != fs::directory_iterator(); it.increment(step)) {
    if (step) break;
    if (is_config_file(*it)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

bool is_config_file(const fs::directory_entry& entry) {
  std::error_code ec;
  if (entry.is_directory(ec) || !entry.exists(ec)) return false;
  const std::string ext = entry.path().extension().native();
  return ext == ".toml" || ext == ".yaml" || ext == ".yml" || ext == ".json";
}

Result<json> parse_config(std::string_view label, std::string_view text,
                          std::vector<std::string>& warnings) {
  const std::string extension = ascii_lower(fs::path(std::string(label)).extension().string());
  json document;
  if (extension == ".toml") {
    TRY_ASSIGN(document, import::read_toml(label, text, warnings));
  } else if (extension == ".json") {
    // Vector refuses a key given twice, in JSON as in YAML.
    TRY_ASSIGN(document, import::read_json(label, text, import::JsonKeys::unique));
  } else {
    TRY_ASSIGN(document, import::read_yaml(label, text, import::kYaml12Unique));
  }
  if (document.is_null()) return json::object();
  if (!document.is_object()) return fail_plain(std::string(label) + ": the top level is not a table");
  return document;
}

Result<import::ImportedFile> convert_config(std::string_view label, const json& document,
                                            const import::ImportOptions& options,
                                            std::vector<std::string> warnings) {
  std::vector<Component> components;
  std::map<std::string, std::string> renames;
  json globals = json::object();
  for (const auto& [key, value] : document.items()) {
    if (one_of(kSections, key)) {
      if (!value.is_object()) {
        warnings.push_back(key + " is not a table; skipped");
        continue;
      }
      for (const auto& [id, table] : value.items()) {
        if (!table.is_object()) {
          warnings.push_back(key + "." + id + " is not a table; skipped");
          continue;
        }
        const std::string new_id = new_component_id(id);
        if (new_id != id) {
          warnings.push_back(key + "." + id + ": renamed to " + ov::quoted(new_id) +
                             " (component ids are [a-z0-9_-]; orvelle* is reserved)");
          renames[id] = new_id;
        }
        components.push_back({key, new_id, table});
      }
    } else if (one_of(kNotImported, key)) {
      warnings.push_back("top-level " + ov::quoted(key) + " is not imported");
    } else {
      globals[key] = value;
    }
  }

  json instances = json::object();
  for (Component& c : components) {
    auto type = c.table.find("type");
    if (type == c.table.end() || !type->is_string()) {
      if (type != c.table.end()) c.table.erase(type);
      warnings.push_back(c.section + "." + c.id + " has no type; skipped");
      continue;
    }
    const std::string type_text = type->get<std::string>();
    c.table.erase(type);
    if (!is_type_text(type_text)) {
      warnings.push_back(c.section + "." + c.id + ": type " + ov::quoted(type_text) +
                         " not supported; skipped");
      continue;
    }
    if (auto inputs = c.table.find("inputs"); inputs != c.table.end()) {
      if (inputs->is_string()) *inputs = json::array({*inputs});
      if (inputs->is_array()) {
        for (json& input : *inputs) {
          if (!input.is_string()) continue;
          const std::string text = input.get<std::string>();
          const std::size_t dot = text.find('.');
          auto found = renames.find(text.substr(0, dot));
          if (found == renames.end()) continue;
          input = dot == std::string::npos ? found->second : found->second + text.substr(dot);
        }
      }
    }
    const std::string key = c.section + "." + type_text + "." + c.id;
    import::credential_warnings(types::AgentKind::Vector, type_text, label, key, c.table, warnings);
    instances[key] = json{{"options", std::move(c.table)}};
  }
  if (!globals.empty()) {
    import::credential_warnings(types::AgentKind::Vector, "", label, "settings.global", globals,
                                warnings);
    instances["settings.global"] = json{{"options", std::move(globals)}};
  }
  if (instances.empty()) return fail(import::error_no_components_or_options(label));

  import::ObjectName named = import::input_name(fs::path(std::string(label)), label, "vector");
  if (named.warning) warnings.push_back(std::move(*named.warning));
  import::LayerInput layer;
  layer.name = named.name;
  layer.path = import::file_path(options, named.name);
  layer.source = std::string(label);
  layer.warnings = std::move(warnings);
  layer.agent_kind = "vector";
  layer.instances = std::move(instances);
  return import::layer_file(std::move(layer), options);
}

Result<std::vector<import::ImportedFile>> import_vector(const fs::path& path,
                                                        const import::ImportOptions& options) {
  std::vector<import::ImportedFile> out;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec && fs::exists(status) && !fs::is_directory(status)) {
    TRY_ASSIGN(import::ImportedFile file,
               read_and_convert(path, import::path_text(path.filename()), options));
    out.push_back(std::move(file));
    return out;
  }
  const std::vector<fs::path> files = config_files(path, ec);
  if (ec) return fail(os_error(ec.value()).context("reading " + import::path_text(path)));
  for (const fs::path& file : files) {
    TRY_ASSIGN(import::ImportedFile imported,
               read_and_convert(file, import::path_text(file.filename()), options));
    out.push_back(std::move(imported));
  }

  json combined = json::object();
  std::vector<std::string> warnings;
  for (std::string_view kind : kKindDirectories) {
    std::error_code sub_ec;
    const std::vector<fs::path> kind_files = config_files(path / kind, sub_ec);
    if (sub_ec || kind_files.empty()) continue;
    json components = json::object();
    for (const fs::path& file : kind_files) {
      const std::string label = std::string(kind) + "/" + import::path_text(file.filename());
      TRY_ASSIGN(const std::string text, import::read_input(file, line_breaks_of(file)));
      TRY_ASSIGN(json table, parse_config(label, text, warnings));
      components[import::path_text(file.stem())] = std::move(table);
    }
    combined[std::string(kind)] = std::move(components);
  }
  if (!combined.empty()) {
    TRY_ASSIGN(import::ImportedFile file,
               convert_config(directory_name(path) + ".d", combined, options, std::move(warnings)));
    out.push_back(std::move(file));
  }
  if (out.empty()) return fail_plain("no Vector config files in " + import::path_text(path));
  import::dedupe_paths(out);
  return out;
}

}  // namespace ov::vector
