#include "ov/spec/check.hpp"

// The checks the rule checker hands parts of an object to, owned by the workload, target-set,
// test-settings, parameter, telemetry and template rules. Until those rules are in, they find
// nothing.

namespace ov::file {

void check_target_source(std::string_view, const spec::Targets&, std::vector<Diagnostic>&) {}

}  // namespace ov::file

namespace ov::templates {

void check_uses(std::string_view, const spec::LayerSpec&, std::vector<Diagnostic>&) {}

void check_template(std::string_view, const spec::TemplateSpec&, std::vector<Diagnostic>&) {}

}  // namespace ov::templates
