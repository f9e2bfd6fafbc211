#pragma once
// The local rules over one loaded spec object.

#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/spec/object.hpp"

namespace ov::file {

// The findings of the local rules for the object loaded from `path`, in the order the checks
// make them; none when the object passes.
std::vector<Diagnostic> check_object(std::string_view path, const spec::SpecObject& object);

}  // namespace ov::file
