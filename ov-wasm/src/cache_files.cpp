#include "ov/wasm/cache_files.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/wasm/plugin_error.hpp"

namespace ov::wasm {

namespace {

// Names temporary files uniquely within the process; the process id does so between processes.
std::atomic<std::uint64_t> temp_counter{0};

}  // namespace

Error cache_error(const std::filesystem::path& path, const Error& cause) {
  return to_error(plugin_error::Cache{path, cause.full_text()});
}

Result<void> create_cache_dir(const std::filesystem::path& dir) {
  if (auto made = lib::create_private_dir(dir); !made) return fail(cache_error(dir, made.error()));
  return {};
}

Result<void> store_cache_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path temp = path;
  temp.replace_extension(fmt::format("tmp{}-{}", ::getpid(), temp_counter.fetch_add(1)));
  if (auto written = lib::write_new_private_file(temp, content, 0600); !written) {
    ::unlink(temp.c_str());
    return fail(cache_error(temp, written.error()));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(cache_error(path, os_error(err)));
  }
  return {};
}

Result<std::string> read_cache_file(const std::filesystem::path& path) {
  auto bytes = lib::read_file(path);
  if (!bytes) return fail(cache_error(path, bytes.error()));
  return std::move(*bytes);
}

}  // namespace ov::wasm
