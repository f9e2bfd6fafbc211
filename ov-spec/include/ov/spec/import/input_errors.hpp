#pragma once
// The errors of importers whose input holds nothing to import, and of inputs read by path.

#include <filesystem>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::import {

// "{path}: {error's text}", a plain error (a parse error keeps its line).
Error error_with_path(const std::filesystem::path& path, const Error& error);

// "{file}: no plugins".
Error error_no_plugins(std::string_view file);

// "{source}: no components to import".
Error error_no_components(std::string_view source);

// "{label}: no components or global options".
Error error_no_components_or_options(std::string_view label);

}  // namespace ov::import
