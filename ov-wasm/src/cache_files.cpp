#include "ov/wasm/cache_files.hpp"

#include <unistd.h>

#include <string>
#include <utility>

#include "ov/core/file_io.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/sudo_user.hpp"
#include "ov/wasm/plugin_error.hpp"

namespace ov::wasm {

Error cache_error(const std::filesystem::path& path, const Error& cause) {
  return to_error(plugin_error::Cache{path, cause.full_text()});
}

namespace {

// The way out of a cache folder of another user's, which leaves them theirs: root, which never
// runs compiled code another user could have written, takes a home of its own; a user removes
// what root left (it holds nothing that cannot be fetched and compiled again).
std::string other_users_folder_fix(uid_t owner, const std::filesystem::path& dir) {
  if (::geteuid() == 0) return std::string(lib::root_home_advice);
  if (owner == 0) {
    return "remove it as root (`sudo rm -r " + shell_word(dir.native()) +
           "`): it holds nothing that cannot be fetched and compiled again";
  }
  return "run with a cache of your own (HOME, or XDG_CACHE_HOME)";
}

}  // namespace

Result<void> create_cache_dir(const std::filesystem::path& dir) {
  auto made = lib::create_private_dir(dir);
  if (made) return {};
  if (const auto* other = made.error().payload<lib::OtherUsersFolder>()) {
    return fail(cache_error(dir, Error::plain(made.error().full_text() + ": " +
                                              other_users_folder_fix(other->owner, dir))));
  }
  return fail(cache_error(dir, made.error()));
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
