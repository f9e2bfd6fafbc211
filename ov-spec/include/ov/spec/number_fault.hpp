#pragma once
// A number of an input that no JSON value holds as written, as the YAML and TOML readers report
// it when asked to keep numbers exact: the importers refuse such a number where it stands
// rather than carry another value into a layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ov/core/json_read.hpp"

namespace ov::parse {

struct NumberFault {
  enum class Why : std::uint8_t {
    outside_i64,     // an integer below -2^63 or above 2^63 - 1
    float_overflow,  // a float literal beyond the range of a double
    non_finite,      // an infinity or a NaN
  };
  Why why = Why::non_finite;
  std::string written;                   // the value's text as the input spells it
  std::vector<ov::json::PathStep> path;  // from the root of the document to it
  std::size_t offset = 0;                // the byte of the input at which the value starts
};

}  // namespace ov::parse
