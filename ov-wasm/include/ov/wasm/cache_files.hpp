#pragma once
// The file operations of the plug-in caches on disk: the downloaded modules with their pointer
// files, and the compiled-module cache below them. Every failure is the error
// "module cache {path}: {cause}", naming the one path it concerns and its cause once.

#include <filesystem>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::wasm {

// "module cache {path}: {cause}", a context over the cause (the Cache error of the host).
Error cache_error(const std::filesystem::path& path, const Error& cause);

// Creates a cache directory with its missing parents, owner-only; an existing directory of the
// user's own is fine. A failure names the directory; one of another user's also its owner and the
// way out: root takes a place of its own, set through `chosen_by`, the variable that chose the
// cache directory (it never uses another user's cache); a user removes what root left, naming
// the highest folder of root's on the way below a folder of the user's (in_the_way.hpp), where
// root's folders stand above the cache too (left by an earlier version's run as root).
Result<void> create_cache_dir(const std::filesystem::path& dir,
                              std::string_view chosen_by = "HOME");

// Puts the content in place under `path` whole, owner-only, through the one placing writer (a
// temporary file of its own beside it, renamed over the path); a failure names the path, which
// is then untouched, and no temporary file stays.
Result<void> store_cache_file(const std::filesystem::path& path, std::string_view content);

// The whole content of a cache file; a failure names the file, and root's file or folder in the
// user's way as `create_cache_dir` does.
Result<std::string> read_cache_file(const std::filesystem::path& path);

}  // namespace ov::wasm
