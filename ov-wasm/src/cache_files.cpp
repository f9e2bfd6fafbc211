#include "ov/wasm/cache_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "ov/core/file_io.hpp"
#include "ov/core/in_the_way.hpp"
#include "ov/core/os_error.hpp"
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
// runs compiled code another user could have written, takes a place of its own; a user removes
// what root left in a folder of theirs (it holds nothing that cannot be fetched and compiled
// again), and takes a cache of their own anywhere else.
std::string other_users_folder_fix(const lib::InTheWay& found, std::string_view chosen_by) {
  if (::geteuid() == 0) return lib::root_home_advice(chosen_by);
  if (found.owner == 0 && found.in_own_folder) {
    return "remove it as root (`sudo rm -r " + shell_word(found.path.native()) +
           "`): it holds nothing that cannot be fetched and compiled again";
  }
  return "run with a cache of your own (HOME, or XDG_CACHE_HOME)";
}

// A failure at the cache entry `path`, which the process must be able to use as `access` says
// (access(2) bits): where another user's folder or file is the cause, said with the highest of
// theirs on the way and the way out; any other failure as it is.
Error cache_failure(const std::filesystem::path& path, int access, const Error& cause,
                    std::string_view chosen_by) {
  const auto* other = cause.payload<lib::OtherUsersFolder>();
  const auto code = os_errno(cause);
  if (other == nullptr && !(code && (*code == EACCES || *code == EPERM))) {
    return cache_error(path, cause);
  }
  const lib::PathUse use[] = {{path, access}};
  const auto found = lib::find_in_the_way(use);
  std::string text = cause.full_text();
  if (found && other == nullptr) {
    text += ": " + lib::owned_by_text(*found);
  } else if (found && found->path != path) {
    text += ", as is " + shell_word(found->path.native());
  } else if (!found && other == nullptr) {
    return cache_error(path, cause);
  }
  // A folder of another user's that the kernel would let the process use (one open to all, or
  // any to root) is refused all the same (`create_private_dir`), and named as it stands.
  const lib::InTheWay way = found ? *found : lib::InTheWay{path, other->owner, true};
  return cache_error(path, Error::plain(text + ": " + other_users_folder_fix(way, chosen_by)));
}

}  // namespace

Result<void> create_cache_dir(const std::filesystem::path& dir, std::string_view chosen_by) {
  auto made = lib::create_private_dir(dir);
  if (made) return {};
  return fail(cache_failure(dir, W_OK | X_OK, made.error(), chosen_by));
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
  if (!bytes) return fail(cache_failure(path, R_OK, bytes.error(), "HOME"));
  return std::move(*bytes);
}

}  // namespace ov::wasm
