#pragma once
// The values of YAML scalars: a plain scalar typed by the schema, a scalar under one of the YAML
// types' tags by its tag.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "ov/spec/number_fault.hpp"
#include "ov/spec/yaml_reader.hpp"

namespace ov::yaml {

// A scalar's value, and why no JSON value holds the number it writes when none does; the value is
// then the lenient reading of it (a float for an integer past 64 bits, the text for a float past
// the range of a double, an infinity or a NaN).
struct Resolved {
  nlohmann::json value;
  std::optional<parse::NumberFault::Why> inexact;
};

// A plain scalar (no tag, no quotes) by the schema's rules: null, a boolean, a number; what the
// schema does not type is text.
Resolved resolve_plain(std::string_view text, Schema schema);

// A scalar under the tag "tag:yaml.org,2002:{type}": "str" gives the text, "timestamp" the text of
// a timestamp (a date of the calendar, with or without a time of the day and its zone), "null",
// "bool", "int" and "float" a value of that type, a float also from an integer or a decimal
// literal without "."; an integer form keeps the schema's. Nothing when the text is no value of
// the type, or the type is none of these.
std::optional<Resolved> resolve_tagged(std::string_view type, std::string_view text, Schema schema);

}  // namespace ov::yaml
