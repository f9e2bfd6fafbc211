#include "ov/core/in_the_way.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "ov/core/quote.hpp"

namespace ov::lib {
namespace {

namespace fs = std::filesystem;

// The first entry of another user's on the way of one use, with its owner.
std::optional<std::pair<fs::path, uid_t>> first_in_the_way(const PathUse& use) {
  std::error_code ec;
  const fs::path full = fs::absolute(use.path, ec).lexically_normal();
  if (ec || full.empty()) return std::nullopt;
  const uid_t self = ::geteuid();
  const auto other_refuses = [&](const fs::path& at, const struct stat& st, int mode) {
    return st.st_uid != self && kernel_refuses(AT_FDCWD, at.c_str(), mode);
  };
  fs::path at = full.root_path();
  struct stat here {};
  if (::stat(at.c_str(), &here) != 0) return std::nullopt;
  for (const fs::path& name : full.relative_path()) {
    if (name.empty()) continue;
    if (other_refuses(at, here, X_OK)) return std::pair{at, here.st_uid};
    const fs::path folder = at;
    const struct stat folder_stat = here;
    at /= name;
    if (::stat(at.c_str(), &here) != 0) {
      // Not there yet: it would be made in the folder before it.
      if ((use.access & W_OK) != 0 && other_refuses(folder, folder_stat, W_OK | X_OK)) {
        return std::pair{folder, folder_stat.st_uid};
      }
      return std::nullopt;
    }
  }
  if (use.access != 0 && other_refuses(at, here, use.access)) return std::pair{at, here.st_uid};
  return std::nullopt;
}

std::size_t depth(const fs::path& path) {
  return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

}  // namespace

bool kernel_refuses(int dir, const char* name, int mode) {
  return ::faccessat(dir, name, mode, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

std::optional<InTheWay> find_in_the_way(std::span<const PathUse> uses) {
  std::optional<std::pair<fs::path, uid_t>> highest;
  for (const PathUse& use : uses) {
    auto found = first_in_the_way(use);
    if (found && (!highest || depth(found->first) < depth(highest->first))) highest = found;
  }
  if (!highest) return std::nullopt;
  // Up through the folders of the same owner, to a folder of the process user's; where there is
  // none above, what stops the process is named.
  for (fs::path at = highest->first;;) {
    const fs::path parent = at.parent_path();
    struct stat st {};
    if (parent == at || ::stat(parent.c_str(), &st) != 0) break;
    if (st.st_uid == ::geteuid()) return InTheWay{at, highest->second, true};
    if (st.st_uid != highest->second) break;
    at = parent;
  }
  return InTheWay{highest->first, highest->second, false};
}

std::string owned_by_text(const InTheWay& found) {
  return fmt::format("{} is owned by uid {}, not by you", shell_word(found.path.native()),
                     found.owner);
}

std::string give_back_command(const InTheWay& found) {
  const uid_t self = ::geteuid();
  std::string user = fmt::format("{}:{}", self, ::getegid());
  // The name, whose login group chown gives with a bare ":".
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* named = nullptr;
  if (::getpwuid_r(self, &entry, buffer.data(), buffer.size(), &named) == 0 && named != nullptr) {
    user = std::string(named->pw_name) + ":";
  }
  return fmt::format("sudo chown -R {} {}", shell_word(user), shell_word(found.path.native()));
}

}  // namespace ov::lib
