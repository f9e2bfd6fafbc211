#pragma once
// The alerting rule of a template alert: its expression joined with the use-marker series of
// the use, rendered only to be checked as PromQL.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/body.hpp"

namespace ov::rules {

// The rule text of `alert` for the template `name` at `version`.
std::string render_alert_expr(std::string_view name, std::string_view version,
                              const spec::TemplateSpec& spec, const spec::Alert& alert);

// The names after each "$param." in the text, in order, repeats kept (possibly empty).
std::vector<std::string> param_refs(std::string_view text);

// The text as a PromQL string literal: backslashes doubled, double quotes escaped.
std::string quote_label_value(std::string_view text);

// Nothing when the rule is valid PromQL, else the parser's error text.
std::optional<std::string> check_promql(std::string_view rule);

}  // namespace ov::rules
