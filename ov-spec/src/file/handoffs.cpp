#include "ov/spec/check.hpp"

// The checks the rule checker hands parts of an object to that the template rules own. Until
// those rules are in, they find nothing.

namespace ov::templates {

void check_uses(std::string_view, const spec::LayerSpec&, std::vector<Diagnostic>&) {}

void check_template(std::string_view, const spec::TemplateSpec&, std::vector<Diagnostic>&) {}

}  // namespace ov::templates
