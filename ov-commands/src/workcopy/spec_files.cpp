#include "ov/commands/workcopy/spec_files.hpp"

#include "ov/core/utf8.hpp"
#include "ov/spec/loader.hpp"

namespace ov::workcopy {

bool is_spec_path(std::string_view rel) { return spec::is_spec_path(rel); }

SpecCheck check_spec_file(std::string_view rel, std::string_view bytes) {
  // The loader reads text; bytes that are not UTF-8 count as one finding.
  if (!utf8::is_valid(bytes)) return {std::nullopt, 1};
  auto canonical = spec::check_file(rel, bytes);
  if (!canonical) return {std::nullopt, canonical.error().size()};
  return {std::move(*canonical), 0};
}

std::optional<spec::SpecObject> load_spec_object(std::string_view rel, std::string_view bytes) {
  if (!utf8::is_valid(bytes)) return std::nullopt;
  auto file = spec::load_file(rel, bytes);
  if (!file) return std::nullopt;
  return std::move(file->object);
}

}  // namespace ov::workcopy
