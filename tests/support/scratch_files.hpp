#pragma once
// Writing and reading the scratch files of a process test.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Every file and link below `dir` by its path there, with its bytes or "-> {target}".
inline std::map<std::string, std::string> scratch_tree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().lexically_relative(dir).string();
    if (e.is_symlink())
      out[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      out[rel] = read_scratch_file(e.path());
  }
  return out;
}

}  // namespace ov::testing
