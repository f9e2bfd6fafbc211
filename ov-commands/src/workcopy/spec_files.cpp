// Until the spec-file loader is linked in, the path rule is applied here and every UTF-8 file
// counts as loading with its own bytes as its canonical text.
#include "ov/commands/workcopy/spec_files.hpp"

#include "ov/core/utf8.hpp"

namespace ov::workcopy {

bool is_spec_path(std::string_view rel) {
  if (rel.size() < 5 || !rel.ends_with(".toml") || rel.size() > 1024 || rel.front() == '/')
    return false;
  for (std::size_t start = 0;;) {
    const auto slash = rel.find('/', start);
    const auto segment =
        rel.substr(start, slash == std::string_view::npos ? rel.npos : slash - start);
    if (segment.empty() || segment.front() == '.') return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  bool ok = true;
  utf8::for_each(rel, [&](char32_t c) {
    if (c < 0x20 || c == '\\' || (c >= 0x7f && c <= 0x9f)) ok = false;
  });
  return ok;
}

SpecCheck check_spec_file(std::string_view /*rel*/, std::string_view bytes) {
  if (!utf8::is_valid(bytes)) return {std::nullopt, 1};
  return {std::string(bytes), 0};
}

}  // namespace ov::workcopy
