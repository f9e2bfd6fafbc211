#pragma once
// The local rules over one loaded spec object: the checker, the findings it makes, and the
// checks of other components it hands parts of an object to.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/spec/instance_key.hpp"
#include "ov/spec/object.hpp"

namespace ov::file {

// The findings of the local rules for the object loaded from `path`, in the order the rules
// make them; none when the object passes.
std::vector<Diagnostic> check_object(std::string_view path, const spec::SpecObject& object);

// A finding about `file`: level syntax, severity error, the code and message; no path.
Diagnostic finding(std::string code, std::string message, std::string_view file);

// The finding with its field path set (any earlier path replaced).
Diagnostic with_path(Diagnostic finding, std::string path);

// Appends a finished finding at the end of the list.
void push_diagnostic(std::vector<Diagnostic>& list, Diagnostic diagnostic);

// The directory the files of `kind` live under, ending in "/" ("layers/", "policies/rollout/").
std::string_view kind_directory(types::SpecKind kind);

// Appends the findings of a Workload object named `name`.
void check_workload(std::string_view file, std::string_view name, const spec::Workload& workload,
                    std::vector<Diagnostic>& list);

// Appends the findings of a target set's source, connection and bounds.
void check_target_source(std::string_view file, const spec::Targets& targets,
                         std::vector<Diagnostic>& list);

// Appends the findings of a browser test's settings.
void check_test_browser(std::string_view file, const spec::Test& test,
                        const spec::TestBrowser& browser, std::vector<Diagnostic>& list);

// Appends the findings of a desktop test's application, arguments and hosts.
void check_test_desktop(std::string_view file, const spec::Test& test,
                        const spec::TestDesktop& desktop, std::vector<Diagnostic>& list);

// Appends the findings of a monitor's or suite's (`kind_word`) environment name and params.
void check_param_values(std::string_view kind_word, std::string_view file,
                        const std::optional<std::string>& environment,
                        const spec::Table<spec::FreeValue>& params, std::vector<Diagnostic>& list);

// Appends the finding of a telemetry interval outside whole seconds from 15s to 5m.
void check_telemetry_interval(std::vector<Diagnostic>& list,
                              const std::optional<spec::AgentTelemetry>& telemetry,
                              std::string_view file);

}  // namespace ov::file

// ("template" is a keyword, hence the plural.)
namespace ov::templates {

// Appends the findings of a layer's `useDefaults` and `uses`.
void check_uses(std::string_view file, const spec::LayerSpec& layer,
                std::vector<Diagnostic>& list);

// Appends the findings of a Template object.
void check_template(std::string_view file, const spec::TemplateSpec& body,
                    std::vector<Diagnostic>& list);

}  // namespace ov::templates
