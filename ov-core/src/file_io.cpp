#include "ov/core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ov/core/os_error.hpp"

namespace ov::lib {
namespace {

// Closes the descriptor on every path out of the read.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

Error too_large(std::size_t limit) { return Error::facility("file over " + size_text(limit)); }

}  // namespace

std::string size_text(std::size_t bytes) {
  constexpr std::pair<std::size_t, const char*> units[] = {
      {std::size_t{1} << 30, "GiB"}, {std::size_t{1} << 20, "MiB"}, {std::size_t{1} << 10, "KiB"}};
  for (const auto& [unit, name] : units) {
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + name;
  }
  return std::to_string(bytes) + " bytes";
}

bool append_within(std::string& text, std::string_view more, std::size_t limit) {
  if (text.size() > limit || more.size() > limit - text.size()) return false;
  const std::size_t needed = text.size() + more.size();
  if (needed > text.capacity()) {
    // A fresh string gets exactly the capacity asked; reserve on this one could double past it.
    std::string grown;
    grown.reserve(std::min(limit, std::max(needed, 2 * text.capacity())));
    grown.append(text);
    text.swap(grown);
  }
  text.append(more);
  return true;
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path) {
  return read_file_if_exists(path, [](const FileOwnership&) -> Result<void> { return {}; });
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path,
                                                       const FileVetting& vet) {
  return read_file_at_if_exists(AT_FDCWD, path, vet, 0);
}

Result<std::optional<std::string>> read_file_at_if_exists(int dir_fd,
                                                          const std::filesystem::path& path,
                                                          const FileVetting& vet, int flags) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return std::optional<std::string>();
    return fail(os_error(err));
  }
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(Error::facility("not a regular file"));
  TRY(vet(FileOwnership{st.st_uid, static_cast<std::uint32_t>(st.st_mode & 07777)}));
  if (static_cast<std::size_t>(st.st_size) > read_limit) return fail(too_large(read_limit));

  std::string text;
  // A regular file's size is known: one allocation holds it, so large files are not copied as
  // the text grows.
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    // The file may grow while it is read.
    if (!append_within(text, std::string_view(buffer, static_cast<std::size_t>(n)), read_limit)) {
      return fail(too_large(read_limit));
    }
  }
  return std::optional<std::string>(std::move(text));
}

Result<std::string> read_file(const std::filesystem::path& path) {
  TRY_ASSIGN(auto text, read_file_if_exists(path));
  if (!text) return fail(os_error(ENOENT));
  return std::move(*text);
}

}  // namespace ov::lib
