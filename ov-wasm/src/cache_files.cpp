#include "ov/wasm/cache_files.hpp"

#include <string>
#include <utility>

#include "ov/core/file_io.hpp"
#include "ov/core/private_file.hpp"
#include "ov/wasm/plugin_error.hpp"

namespace ov::wasm {

Error cache_error(const std::filesystem::path& path, const Error& cause) {
  return to_error(plugin_error::Cache{path, cause.full_text()});
}

Result<void> create_cache_dir(const std::filesystem::path& dir) {
  if (auto made = lib::create_private_dir(dir); !made) return fail(cache_error(dir, made.error()));
  return {};
}

Result<void> store_cache_file(const std::filesystem::path& path, std::string_view content) {
  // A cache file is used only while it is the user's own: one of another owner that it replaces
  // does not pass its owner on. What earlier versions' cache writer left of it goes first.
  const lib::Placing placing{
      .mode = 0600, .keep_owner = false, .earlier = lib::EarlierWriter::cache};
  if (auto placed = lib::place_file(path, content, placing); !placed)
    return fail(cache_error(path, placed.error()));
  return {};
}

Result<std::string> read_cache_file(const std::filesystem::path& path) {
  auto bytes = lib::read_file(path);
  if (!bytes) return fail(cache_error(path, bytes.error()));
  return std::move(*bytes);
}

}  // namespace ov::wasm
