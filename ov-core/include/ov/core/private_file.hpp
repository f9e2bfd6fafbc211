#pragma once
// The one writer of files that hold secrets or must never be seen half written.

#include <filesystem>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::lib {

// Replaces the file at `path` with `content` as a whole: creates the missing parent
// directories owner-only (0700), writes into "{path}.tmp" (created exclusively, given `mode`
// before any content is written), flushes it to disk and renames it over the target. Fails with the
// system's error of the failing step, without added context; the target is untouched by every
// failure.
Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                unsigned mode);

}  // namespace ov::lib
