#include "mib_corpus.hpp"

#include <algorithm>
#include <cstdlib>

namespace ov::test {

namespace {

std::filesystem::path cache_home() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / ".cache";
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::filesystem::path> mib_corpus_files() {
  auto files = files_in(cache_home() / "orvellectl-mibs/net-snmp-3.29.2/lib/mibs");
  const auto debian = files_in("/usr/share/snmp/mibs");
  if (files.size() != 11 || debian.size() != 13) return {};
  files.insert(files.end(), debian.begin(), debian.end());
  return files;
}

}  // namespace ov::test
