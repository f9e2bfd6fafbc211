#pragma once
// Parameters of templates and tests: whether a value fits a declared parameter, how a text
// typed by a user becomes a value, a test's defaults, and the tag merges of template uses.

#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/spec/records.hpp"

namespace ov::objects {

// Parameter values by name.
using ParamValues = std::map<std::string, nlohmann::json>;

// Nothing when the value fits the parameter's type and its `values`, else "expected a {type}",
// "{text quoted} is not one of {values}" or "expected a string element from {values}".
std::expected<void, std::string> check_param_value(const spec::Param& param,
                                                   const nlohmann::json& value);

// `check_param_value`, and a list's elements must be strings, numbers or booleans.
std::expected<void, std::string> check_param_value_with_lists(const spec::Param& param,
                                                              const nlohmann::json& value);

// The value a text stands for under the parameter's type, already checked: texts as given,
// integers (signed 64-bit; 0 and more unsigned), finite numbers, true or false, a JSON array or
// comma-separated texts; a table or secret cannot come from a text.
std::expected<nlohmann::json, std::string> param_value_from_text(const spec::Param& param,
                                                                 std::string_view text);

// The defaults of the test's parameters that declare one.
ParamValues test_param_defaults(const spec::Test& test);

// The layer's default tags (alert labels) overlaid with the use's own.
spec::Table<std::string> merge_use_tags(const spec::Use& use, const spec::UseDefaults& defaults);
spec::Table<std::string> merge_use_alert_labels(const spec::Use& use,
                                                const spec::UseDefaults& defaults);

}  // namespace ov::objects
