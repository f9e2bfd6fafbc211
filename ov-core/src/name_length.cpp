#include "ov/core/name_length.hpp"

#include <fmt/format.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "ov/core/quote.hpp"

namespace ov::lib {
namespace {

// What pathconf says, or the system's own limit where the file system does not say.
std::size_t limit_or_default(long limit) {
  return limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{NAME_MAX};
}

// The nearest entry of the path that exists (the path itself, or "." for a relative one of which
// nothing exists); the names after it go to `missing`, the path's own name first.
std::filesystem::path nearest_existing(std::filesystem::path path,
                                       std::vector<std::filesystem::path>* missing) {
  struct stat st {};
  while (!path.empty() && path != path.root_path() && ::lstat(path.c_str(), &st) != 0) {
    if (missing) missing->push_back(path.filename());
    path = path.parent_path();
  }
  return path.empty() ? "." : path;
}

std::size_t longest_name_of(const std::filesystem::path& existing) {
  return limit_or_default(::pathconf(existing.c_str(), _PC_NAME_MAX));
}

}  // namespace

std::size_t longest_name_in(const std::filesystem::path& dir) {
  return longest_name_of(nearest_existing(dir, nullptr));
}

std::size_t longest_name_at(int dir_fd) {
  return limit_or_default(::fpathconf(dir_fd, _PC_NAME_MAX));
}

Result<void> check_name_lengths(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;  // the names still to be made, the file's first
  const std::size_t longest = longest_name_of(nearest_existing(path, &missing));
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const std::size_t length = missing[i].native().size();
    if (length <= longest) continue;
    const std::string which =
        i == 0 ? "its name" : fmt::format("its folder {}", quoted(missing[i].native()));
    return fail(
        Error::facility(fmt::format("{} has {} bytes, more than the {} that a file name may "
                                    "have there",
                                    which, length, longest)));
  }
  return {};
}

}  // namespace ov::lib
