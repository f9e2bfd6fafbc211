#pragma once
// The values of number and duration tokens, read as Prometheus reads them (Go's integer and
// float syntax, its duration units), so that the same tokens are refused.

#include <optional>
#include <string_view>

namespace ov::promql {

// A number token: an integer in Go's base-prefixed syntax, else a decimal float, "Inf" or
// "NaN"; nothing when neither reads or the float overflows.
std::optional<double> number_value(std::string_view token);

// A duration token ("1h30m", units y w d h m s ms from largest to smallest, each once) in
// seconds; nothing when it does not read, overflows or is zero.
std::optional<double> duration_value(std::string_view token);

}  // namespace ov::promql
