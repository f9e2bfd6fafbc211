#pragma once
// A number of an input that no JSON value holds as written, as the readers of the importers
// report it (the YAML and TOML readers when asked to keep numbers exact; the JSON input and the
// Logstash and Alloy conversions always): the importers refuse such a number where it stands
// rather than carry another value into a layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/core/json_read.hpp"
#include "ov/spec/text_place.hpp"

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
  LineBreaks breaks = LineBreaks::line_feed;  // what ends a line for the reader of the input

  // The same fault seen from one level up: from the member `name` that holds the value, or from
  // the array whose item `index` it is.
  NumberFault under_key(std::string_view name) && {
    path.insert(path.begin(), ov::json::PathStep{std::string(name), std::nullopt});
    return std::move(*this);
  }
  NumberFault at_index(std::size_t index) && {
    path.insert(path.begin(), ov::json::PathStep{{}, index});
    return std::move(*this);
  }
};

}  // namespace ov::parse
