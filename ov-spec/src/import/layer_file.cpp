#include "ov/spec/import/layer_file.hpp"

#include <fmt/format.h>

#include "ov/spec/loader.hpp"
#include "ov/spec/toml_reader.hpp"
#include "ov/spec/toml_writer.hpp"

namespace ov::import {

using json = nlohmann::json;

json drop_nulls(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, member] : value.items())
      if (!member.is_null()) out[key] = drop_nulls(member);
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) {
      if (element.is_null()) continue;
      if (element.is_object() && element.size() == 1 && element.begin()->is_null()) {
        out.push_back(json::object({{element.begin().key(), json::object()}}));
        continue;
      }
      out.push_back(drop_nulls(element));
    }
    return out;
  }
  return value;
}

Result<std::pair<std::string, std::string>> render_checked(std::string_view source,
                                                           std::string_view path,
                                                           const json& document,
                                                           std::vector<std::string>& warnings) {
  const json table = drop_nulls(document);
  // The readers refuse such values where they stand; one that still arrives is named by its input
  // and its key. So is one nested deeper than the loader takes: no layout of the text would make
  // such a layer load, and an import never writes a layer its own loader refuses to read.
  if (const std::string why = toml::unwritable_value(table, toml::Limits{}.depth); !why.empty())
    return fail(not_toml(fmt::format("{}: {}", source, why)));
  auto text = toml::write(table);
  if (!text) return fail(not_toml(text.error()));
  // A layer that says something other than its input is never handed on; what it would misstate
  // is named by its input, as the user knows it.
  if (auto exact = toml::check_reads_back(*text, table); !exact)
    return fail(not_toml(fmt::format("{}: {}", source, exact.error())));
  auto loaded = spec::load_file(path, *text);
  if (loaded) return std::pair{std::string(path), std::move(loaded->canonical)};
  for (const Diagnostic& finding : loaded.error()) {
    // A finding with no field path that is no rule's is about the file as a whole: it says which.
    const bool whole_file = !finding.path && finding.code == "spec.syntax";
    warnings.push_back((whole_file ? std::string(path) : finding.path.value_or("")) + ": " +
                       finding.message);
  }
  return std::pair{std::string(path), std::move(*text)};
}

Result<ImportedFile> layer_file(LayerInput input, const ImportOptions& options) {
  ImportedFile file;
  for (const auto& [key, instance] : input.instances.items()) file.instances.push_back(key);
  json spec = input.spec.is_object() ? input.spec : json::object();
  spec["agentKind"] = input.agent_kind;
  spec["instances"] = std::move(input.instances);
  spec["precedence"] = options.precedence;
  spec["selector"] = options.selector ? *options.selector : json::object();
  const json document = {
      {"apiVersion", "v1"},
      {"kind", "Layer"},
      {"metadata",
       {{"description", "Imported from " + input.source}, {"name", input.name}, {"owner", options.owner}}},
      {"spec", std::move(spec)}};
  TRY_ASSIGN(auto rendered, render_checked(input.source, input.path, document, input.warnings));
  file.source = std::move(input.source);
  file.path = std::move(rendered.first);
  file.text = std::move(rendered.second);
  file.warnings = std::move(input.warnings);
  return file;
}

}  // namespace ov::import
