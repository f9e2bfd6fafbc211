#pragma once
// How long a file name may be, as the file system that will hold it says (its NAME_MAX, asked with
// pathconf), so that a writer can refuse a name before it fetches or writes anything for it.

#include <cstddef>
#include <filesystem>

#include "ov/core/error.hpp"

namespace ov::lib {

// The most bytes a name may have in the open directory.
std::size_t longest_name_at(int dir_fd);

// The most bytes a name may have in the directory `dir`, or, while it does not exist, in the
// nearest directory of its path that does, on whose file system it will be made.
std::size_t longest_name_in(const std::filesystem::path& dir);

// Fails when a name that writing `path` would make is longer than the file system takes: the
// file's own name, or that of a directory of it still to be made. The limit is that of the
// nearest entry of the path that exists, on whose file system the rest will be made. The error
// says which name and both lengths: "its name has 256 bytes, more than the 255 that a file name
// may have there"; the caller names the path.
Result<void> check_name_lengths(const std::filesystem::path& path);

}  // namespace ov::lib
