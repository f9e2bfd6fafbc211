#pragma once
// The one reader of whole files.

#include <filesystem>
#include <optional>
#include <string>

#include "ov/core/error.hpp"

namespace ov::lib {

// The whole content of the file at `path`, as bytes. Fails with the system's error of the
// failing step (`ov::os_error`), without added context: callers add what they were reading.
Result<std::string> read_file(const std::filesystem::path& path);

// As `read_file`, but a file that does not exist (ENOENT) is no failure: it gives nullopt.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

}  // namespace ov::lib
