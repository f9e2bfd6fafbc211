#pragma once
// Writing and reading the scratch files of a process test.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ov::testing {

// Writes the text as the whole file, creating its missing directories.
inline void write_scratch_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The whole file; empty when it cannot be read.
inline std::string read_scratch_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ov::testing
