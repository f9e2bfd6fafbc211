#pragma once
// The spec-file loader: the one road from a working-copy path and its text to a checked spec
// object, or to the diagnostics that say why not. It reads no file and writes nothing.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/spec/object.hpp"

namespace ov::spec {

// One loaded file.
struct SpecFile {
  SpecObject object;
  std::string path;       // the working-copy path it was loaded under
  std::string canonical;  // the object's canonical text
};

// The longest spec path, in bytes.
inline constexpr std::size_t max_path_bytes = 1024;

// True when a working-copy path may hold a spec object: it ends in ".toml", has at most 1,024
// bytes, is relative, has no empty segment and none starting with ".", and holds no control
// character (below U+0020, U+007F to U+009F) and no "\".
bool is_spec_path(std::string_view path);

// Path rule, text reader, object reader, rule checker: the first step that fails gives one
// diagnostic ("spec.invalid_path", "spec.syntax" or "spec.schema"), the rule checker its
// findings sorted by message bytes (stable). Every diagnostic names the file; only a syntax error
// with a place has a line.
std::expected<SpecFile, std::vector<Diagnostic>> load_file(std::string_view path,
                                                           std::string_view text);

// `load_file` keeping only the canonical text.
std::expected<std::string, std::vector<Diagnostic>> check_file(std::string_view path,
                                                               std::string_view text);

}  // namespace ov::spec
