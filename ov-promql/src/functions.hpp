#pragma once
// The PromQL functions that Prometheus accepts by default, with their argument and result types.

#include <cstdint>
#include <span>
#include <string_view>

namespace ov::promql {

enum class ValueType : std::uint8_t { none, scalar, vector, matrix, string };

struct Function {
  std::string_view name;
  std::span<const ValueType> args;
  int variadic;  // 0: exactly args; n > 0: up to n more of the last type; -1: any number more
  ValueType result;
};

// The function of that name (case-sensitive); nothing for unknown and experimental functions.
const Function* find_function(std::string_view name);

// "scalar", "instant vector", "range vector", "string".
std::string_view type_name(ValueType type);

}  // namespace ov::promql
