#pragma once
// YAML configurations read by the importers: one error form with the reader's line, and numbers
// kept exactly as written or refused where they stand.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ov/core/error.hpp"
#include "ov/spec/yaml_reader.hpp"

namespace ov::import {

// The first document of the YAML text, its plain scalars typed by `schema` and the numbers where
// `exact` says (every one unless told) held exactly. Fails with the parse error
// "{file}: not valid YAML: {reader's message}" carrying the reader's line, or with refused_number
// for a number no layer holds as written.
Result<nlohmann::json> read_yaml(
    std::string_view file, std::string_view text, yaml::Schema schema,
    decltype(yaml::ReadOptions::exact_numbers) exact = yaml::everywhere);

}  // namespace ov::import
