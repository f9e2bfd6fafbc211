#pragma once
// Short forms of the argument shapes the families' tables use most: a positional, an option
// that takes one value, and an on/off flag. Each returns an Arg to refine further:
//
//   cmd.arg(option("max_events", "max-events", "MAX_EVENTS").integer(IntWidth::u32));

#include <string>

#include "ov/commands/cli/arg.hpp"

namespace ov::cli {

// A positional argument with its value name.
inline Arg positional(std::string id, std::string value_name) {
  Arg arg(std::move(id));
  arg.value_name(std::move(value_name));
  return arg;
}

// An option `--{long_name} VALUE` taking one value, given at most once.
inline Arg option(std::string id, std::string long_name, std::string value_name) {
  Arg arg(std::move(id));
  arg.long_name(std::move(long_name)).value_name(std::move(value_name));
  return arg;
}

// An on/off flag `--{long_name}`.
inline Arg flag(std::string id, std::string long_name) {
  Arg arg(std::move(id));
  arg.long_name(std::move(long_name)).flag();
  return arg;
}

}  // namespace ov::cli
