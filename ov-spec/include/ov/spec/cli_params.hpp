#pragma once
// A test's parameter given on the command line, as name and value, made the value the test
// expects.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "ov/spec/records.hpp"

namespace ov::spec_params {

// Why a command-line parameter was refused.
struct CliParamError {
  struct Unknown {};  // neither a parameter nor a secret of the test
  struct Secret {};   // one of the test's secrets, never given as a parameter
  struct Invalid {    // the value does not suit the parameter
    std::string message;  // "parameter {name}: {reason}"
  };
  std::variant<Unknown, Secret, Invalid> reason;
};

// The value of parameter `name`: a text is converted under the parameter's type, any other value
// taken as it is; both are checked against the parameter. A secret's name is refused first.
std::expected<nlohmann::json, CliParamError> parse_cli_value(const spec::Test& test,
                                                             std::string_view name,
                                                             const nlohmann::json& value);

}  // namespace ov::spec_params
