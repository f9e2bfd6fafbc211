/*
 * Turns one named value given on the command line into a parameter value for a test. Secret and
 * undeclared names are refused, text is converted by the parameter's declared type, and the result
 * must pass the type, allowed-values and list-element checks.
 */
#include "ov/spec/cli_params.hpp"

#include "ov/spec/params.hpp"

namespace ov::spec_params {

std::expected<nlohmann::json, CliParamError> parse_cli_value(const spec::Test& test,
                                                             std::string_view name,
                                                             const nlohmann::json& value) {
  const std::string key(name);
  if (test.secrets.contains(key)) return std::unexpected(CliParamError{CliParamError::Secret{}});
  const auto param = test.params.find(key);
  if (param == test.params.end())
    return std::unexpected(CliParamError{CliParamError::Unknown{}});
  const auto invalid = [&](const std::string& reason) {
    return std::unexpected(
        CliParamError{CliParamError::Invalid{"parameter " + key + ": " + reason}});
  };
  nlohmann::json converted = value;
  // Only strings go through the text reader, so "5" for an integer parameter becomes 5, while JSON
  // numbers, booleans and arrays reach the check unchanged.
  if (value.is_string()) {
    auto from_text =
        objects::param_value_from_text(param->second, value.get_ref<const std::string&>());
    if (!from_text) return invalid(from_text.error());
    converted = std::move(*from_text);
  }
  if (auto checked = objects::check_param_value_with_lists(param->second, converted); !checked)
    return invalid(checked.error());
  return converted;
}

}  // namespace ov::spec_params
