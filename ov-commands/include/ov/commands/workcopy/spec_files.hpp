#pragma once
// What the working copy asks of the spec-file loader: which paths name spec files, and a file's
// canonical text or the number of findings that refuse it. The one place that calls the loader.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ov/spec/object.hpp"

namespace ov::workcopy {

// True when the relative path text may name a spec file.
bool is_spec_path(std::string_view rel);

// The outcome of loading one spec file.
struct SpecCheck {
  std::optional<std::string> canonical;  // the canonical text when the file loads
  std::size_t diagnostics = 0;           // the number of findings when it does not
};

// Loads the bytes as the spec file at `rel`; bytes that are not UTF-8 do not load.
SpecCheck check_spec_file(std::string_view rel, std::string_view bytes);

// The object of the bytes loaded as the spec file at `rel`; nothing when they do not load (the
// findings are dropped).
std::optional<spec::SpecObject> load_spec_object(std::string_view rel, std::string_view bytes);

}  // namespace ov::workcopy
