#include "ov/core/sudo_user.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "ov/core/entry_owner.hpp"

namespace ov::lib {
namespace {

// The user id a SUDO_UID text names, or none.
std::optional<uid_t> sudo_uid_of(std::string_view text) {
  // from_chars alone would take a leading "-" and stop at the first other character.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  uid_t uid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), uid);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // chown(2) reads this id as "leave the owner as it is".
  if (uid == std::numeric_limits<uid_t>::max()) return std::nullopt;
  return uid;
}

}  // namespace

std::optional<uid_t> sudo_user() {
  if (::geteuid() != 0) return std::nullopt;
  const char* text = std::getenv("SUDO_UID");
  if (text == nullptr) return std::nullopt;
  return sudo_uid_of(text);
}

bool is_sudo_user(uid_t uid) {
  const auto user = sudo_user();
  return user && *user == uid;
}

bool is_own_or_root(uid_t uid) { return uid == ::geteuid() || uid == 0 || is_sudo_user(uid); }

std::string root_home_advice(std::string_view chosen_by) {
  // Root's own value of each variable that chooses a place of the program's.
  struct RootsOwn {
    std::string_view variable;
    std::string_view value;
  };
  static constexpr std::array<RootsOwn, 3> roots_own{{
      {"XDG_CONFIG_HOME", "/root/.config"},
      {"XDG_CACHE_HOME", "/root/.cache"},
      {"ORVELLECTL_CONFIG", "/root/.config/orvellectl/config.toml"},
  }};
  for (const auto& [variable, value] : roots_own) {
    if (variable == chosen_by) {
      return fmt::format("run with root's own {0} (`{0}={1} …`), which chose this one", variable,
                         value);
    }
  }
  return "run with root's own home (`sudo -H …`, or `HOME=/root …`)";
}

void give_to_sudo_user(int fd, const struct stat& folder) {
  if (is_sudo_user(folder.st_uid)) give_entry(fd, owner_of(folder));
}

}  // namespace ov::lib
