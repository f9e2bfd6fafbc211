#pragma once
// Vector configurations (a TOML, YAML or JSON file, or a directory of them with per-kind
// subdirectories) as layers of agent kind vector: one instance per component, keyed
// "{section}.{type}.{id}", and the global options as "settings.global".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ov/spec/import/imported_file.hpp"

namespace ov::vector {

// The layer files of the configuration at `path`; their paths made unique.
Result<std::vector<import::ImportedFile>> import_vector(const std::filesystem::path& path,
                                                        const import::ImportOptions& options);

// The top-level table of one configuration text; the label's extension picks the format (toml,
// json, anything else YAML) and prefixes every message. Date-times come as text, with a warning;
// a number no layer holds as written is refused where it stands (import::number_refused).
Result<nlohmann::json> parse_config(std::string_view label, std::string_view text,
                                    std::vector<std::string>& warnings);

// The layer of one parsed configuration; `warnings` are those of its reading.
Result<import::ImportedFile> convert_config(std::string_view label, const nlohmann::json& document,
                                            const import::ImportOptions& options,
                                            std::vector<std::string> warnings);

// Whether a directory entry is a configuration file: a file named *.toml, *.yaml, *.yml or *.json.
bool is_config_file(const std::filesystem::directory_entry& entry);

}  // namespace ov::vector
