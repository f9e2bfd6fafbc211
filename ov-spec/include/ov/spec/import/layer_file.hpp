#pragma once
// The one place where imported documents become spec files: the layer document built from what
// an importer gathered, every document written as TOML and run through the spec-file loader,
// the check's findings kept as warnings.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/spec/import/imported_file.hpp"

namespace ov::import {

// What an importer hands to layer_file.
struct LayerInput {
  std::string name;                            // metadata.name
  std::string path;                            // working-copy path of the layer file
  std::string source;                          // the input; also in the description
  std::vector<std::string> warnings;           // the importer's warnings so far
  std::string agent_kind;                      // a text form of the agent kinds
  nlohmann::json spec = nlohmann::json::object();       // further entries of `spec`
  nlohmann::json instances = nlohmann::json::object();  // instance key to instance table
};

// The layer's ImportedFile: its document rendered and checked, the check's findings after the
// input's warnings; fails with not_toml.
Result<ImportedFile> layer_file(LayerInput input, const ImportOptions& options);

// The document without nulls, written as TOML and loaded at `path`: the canonical text when it
// loads, else the plain TOML text with each finding appended to `warnings` as "{field path}:
// {message}"; a syntax finding about the whole file (its size, its keys, no field path) is named
// by the file instead, "{path}: {message}". Fails with not_toml: "{source}: {key path}: {why}" for
// a value that has no TOML form (a text or key that is not UTF-8 among them) or that lies deeper
// than the loader reads ("nesting deeper than 32"; the key path cut as a literal), "{source}: {why}"
// when the written text does not read back to exactly the document (why names the key of the first
// difference).
Result<std::pair<std::string, std::string>> render_checked(std::string_view source,
                                                           std::string_view path,
                                                           const nlohmann::json& document,
                                                           std::vector<std::string>& warnings);

// The value without nulls; an array element that is a one-entry table whose value is null
// becomes that key with an empty table.
nlohmann::json drop_nulls(const nlohmann::json& value);

}  // namespace ov::import
