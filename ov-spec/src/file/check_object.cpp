#include "ov/spec/check.hpp"

namespace ov::file {

// No local rule is defined yet, so every object that reads passes.
std::vector<Diagnostic> check_object(std::string_view, const spec::SpecObject&) { return {}; }

}  // namespace ov::file
