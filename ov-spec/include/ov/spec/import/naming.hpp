#pragma once
// The names and working-copy paths of imported files.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/import/imported_file.hpp"

namespace ov::import {

// Lower-cased (full case mapping), "a"-"z", "0"-"9" and the `allowed` characters kept, every
// run of anything else one "-", no "-" at either end.
std::string slug(std::string_view text, std::string_view allowed = {});

// "imported-" and the slug ("." kept) of the input's file stem, or of `fallback` when the path
// has no last component with a stem.
std::string object_name(const std::filesystem::path& input, std::string_view fallback);

// "{prefix without trailing "/"}/{name without leading "imported-" runs}.toml".
std::string file_path(const ImportOptions& options, std::string_view name);

// Makes the paths of the list unique in place: a later file at a taken path gets "-2" before its
// ".toml" (or "-2.toml" appended), repeatedly.
void dedupe_paths(std::vector<ImportedFile>& files);

// The same for a list of names: a later name equal to an earlier one gets "-2", repeatedly.
void dedupe_names(std::vector<std::string>& names);

}  // namespace ov::import
