#pragma once
// The property of every importer's output: each spec file it hands back reads as TOML, and
// loads, where the loader takes it, to the very text written (the canonical text); a layer the
// loader refuses is refused for its rules only (never for its syntax or its path), and the
// import says so in a warning.
// The importers whose instances carry an input table as it was read also have their option
// values compared with the input's.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/layer_file.hpp"
#include "ov/spec/loader.hpp"
#include "ov/spec/toml_reader.hpp"
#include "property.hpp"

namespace fuzz {

// One spec file written by an importer: its document as read back.
inline nlohmann::json check_spec_text(std::string_view path, const std::string& text,
                                      bool has_warnings) {
  auto document = ov::parse::parse_document(text);
  require(document.has_value(), "an imported file reads as TOML", [&] {
    return std::string(path) + ": " + document.error().message + "\n" + text;
  });
  auto loaded = ov::spec::load_file(path, text);
  if (loaded) {
    require(loaded->canonical == text, "an imported file that loads is its own canonical text",
            [&] { return text + "\n---\n" + loaded->canonical; });
  } else {
    for (const auto& diagnostic : loaded.error())
      require(diagnostic.code != "spec.syntax" && diagnostic.code != "spec.invalid_path",
              "an imported file is refused for its rules only, never for its syntax or path",
              [&] { return diagnostic.code + ": " + diagnostic.message + "\n" + text; });
    require(has_warnings, "a layer the loader refuses comes with warnings", text);
  }
  return std::move(*document);
}

// Checks every file of an import; gives each layer's instance options by instance key, in the
// order of the files.
inline std::vector<std::pair<std::string, nlohmann::json>> check_import(
    const std::vector<ov::import::ImportedFile>& files) {
  std::vector<std::pair<std::string, nlohmann::json>> options;
  for (const auto& file : files) {
    const nlohmann::json document = check_spec_text(file.path, file.text, !file.warnings.empty());
    for (const auto& [path, text] : file.files) check_spec_text(path, text, !file.warnings.empty());
    const auto spec = document.find("spec");
    if (spec == document.end() || !spec->is_object()) continue;
    const auto instances = spec->find("instances");
    if (instances == spec->end() || !instances->is_object()) continue;
    for (const auto& [key, instance] : instances->items()) {
      const auto found = instance.find("options");
      options.emplace_back(key, found == instance.end() ? nlohmann::json::object() : *found);
    }
  }
  return options;
}

// The option values of an instance equal one of the input's tables (nulls dropped, as the
// importers do), apart from the keys the importer sets itself.
inline void require_options_from(const std::string& key, nlohmann::json options,
                                 const std::vector<nlohmann::json>& candidates,
                                 std::initializer_list<std::string_view> own_keys) {
  if (options.is_object())
    for (std::string_view own : own_keys) options.erase(std::string(own));
  for (nlohmann::json candidate : candidates) {
    if (!candidate.is_object() || !options.is_object()) continue;
    candidate = ov::import::drop_nulls(candidate);
    for (std::string_view own : own_keys) candidate.erase(std::string(own));
    if (same_value(options, candidate)) return;
  }
  std::string detail = key + ": " + options.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\nnone of:";
  for (const auto& candidate : candidates) detail += "\n" + candidate.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  require(false, "an imported instance keeps the option values it was read with", detail);
}

}  // namespace fuzz
