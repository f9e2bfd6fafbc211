#pragma once
// The Telegraf configuration of one host, a file or a directory with its telegraf.d, one layer
// per configuration file; and the side-by-side check against a local directory.

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "ov/spec/import/imported_file.hpp"

namespace ov::telegraf {

// Every "*.conf" of the directory and of its telegraf.d (or the one file given), in byte order
// of their keys, converted and their paths made unique. Fails with "no *.conf files in {path}",
// "reading {file}" or a file's conversion error.
Result<std::vector<import::ImportedFile>> import_conf(const std::filesystem::path& path,
                                                      const import::ImportOptions& options);

// One configuration file: the layer imported-{stem} at the options' prefix.
Result<import::ImportedFile> convert_file(std::string_view source, std::string_view text,
                                          const import::ImportOptions& options);

// Warns on every imported "inputs." instance whose plugin a local file also defines; returns the
// number of warnings added.
std::size_t local_overlaps(std::span<import::ImportedFile> files,
                           std::span<const import::ImportedFile> local);

}  // namespace ov::telegraf
