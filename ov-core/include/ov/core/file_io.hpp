#pragma once
// The one reader of whole files, bounded in size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::lib {

// The most the program keeps in memory of one file, one piped input or one answer body.
inline constexpr std::size_t read_limit = std::size_t{1} << 30;

// "1 GiB" for the read limit: a size in whole GiB, MiB or KiB where it is one, else in bytes.
std::string size_text(std::size_t bytes);

// Appends `more` when the text stays within `limit` bytes, growing its capacity by doubling but
// never past the limit, so the memory held stays bounded too; false (nothing appended) when it
// would not fit.
bool append_within(std::string& text, std::string_view more, std::size_t limit);

// The whole content of the file at `path`, as bytes. Fails with the system's error of the
// failing step (`ov::os_error`), "not a regular file" for a device, FIFO or directory (found
// without blocking), or "file over 1 GiB"; no context is added: callers add what they were
// reading.
Result<std::string> read_file(const std::filesystem::path& path);

// As `read_file`, but a file that does not exist (ENOENT) is no failure: it gives nullopt.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

// Who owns an opened file and its permission bits.
struct FileOwnership {
  std::uint32_t uid;
  std::uint32_t mode;  // the bits of 07777
};
// A judgement of an opened file before it is read: a failure ends the read with that error.
using FileVetting = std::function<Result<void>(const FileOwnership&)>;

// As `read_file_if_exists`, but `vet` judges the regular file that was opened before any of it
// is read. The file judged is the file read, whatever a rename puts at the path meanwhile.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path,
                                                       const FileVetting& vet);

// As `read_file_if_exists` with a judgement, the path taken relative to the open directory
// `dir_fd` (AT_FDCWD: the current directory) and opened with the extra open(2) `flags` (such as
// O_NOFOLLOW): a reader that lists a directory reads the entries of that very directory.
Result<std::optional<std::string>> read_file_at_if_exists(int dir_fd,
                                                          const std::filesystem::path& path,
                                                          const FileVetting& vet, int flags);

}  // namespace ov::lib
