#pragma once
// YAML configurations read by the importers: one error form with the reader's line, and numbers
// kept exactly as written or refused where they stand.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ov/core/error.hpp"
#include "ov/spec/yaml_reader.hpp"

namespace ov::import {

// How the agent whose configuration is read reads YAML: the schema of its plain scalars and how
// it takes a mapping's keys.
struct YamlDialect {
  yaml::Schema schema = yaml::Schema::yaml11;
  yaml::Keys keys = yaml::Keys::in_order;
};

// Beats (go-yaml v2) and Hiera (Psych): YAML 1.1 scalars, keys taken in order.
inline constexpr YamlDialect kYaml11InOrder{yaml::Schema::yaml11, yaml::Keys::in_order};
// Vector (serde_yaml): YAML 1.2 core scalars, every key given once.
inline constexpr YamlDialect kYaml12Unique{yaml::Schema::core12, yaml::Keys::unique};

// The first document of the YAML text read as `dialect` says, the numbers where `exact` says
// (every one unless told) held exactly. Fails with the parse error "{file}: not valid YAML:
// {reader's message}" carrying the reader's line, with refused_number for a number no layer holds
// as written, or with "{file}: out of memory" when memory runs out while it is read.
Result<nlohmann::json> read_yaml(
    std::string_view file, std::string_view text, YamlDialect dialect,
    decltype(yaml::ReadOptions::exact_numbers) exact = yaml::everywhere);

}  // namespace ov::import
