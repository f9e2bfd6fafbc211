#pragma once
// The Beats importer's entry: a host's Filebeat or Winlogbeat configuration as one Elastic Agent
// layer, with one Route document per imported output and one Secret document per credential.

#include <filesystem>
#include <span>
#include <string_view>

#include "ov/elastic/reading.hpp"
#include "ov/spec/import/imported_file.hpp"

namespace ov::elastic {

// read_host_files, then write_layer.
Result<import::ImportedFile> import_beats(BeatKind kind, const std::filesystem::path& path,
                                          const import::ImportOptions& options);

// The layer of the host's files, the route and secret documents as its extra files. Fails with
// a file's conversion error, "{host}: no inputs to import" or not_toml.
Result<import::ImportedFile> write_layer(BeatKind kind, std::string_view host,
                                         std::span<const BeatsConfigFile> files,
                                         const import::ImportOptions& options);

}  // namespace ov::elastic
