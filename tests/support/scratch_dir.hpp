#pragma once
// A scratch directory for one test or benchmark, with its files written and read by relative
// path; removed with everything in it when it goes.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace ov::testing {

struct ScratchDir {
  // A fresh directory named after `tag` and the process.
  explicit ScratchDir(std::string_view tag)
      : root(std::filesystem::temp_directory_path() /
             ("ov-" + std::string(tag) + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
  ~ScratchDir() { std::filesystem::remove_all(root); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes a file, creating its directories.
  void write(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  // The file's content; empty when it cannot be read.
  std::string read(const std::string& rel) const {
    std::ifstream in(root / rel);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path root;
};

}  // namespace ov::testing
