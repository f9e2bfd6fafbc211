// The fixed value lists of the command line.

#include "ov/commands/cli/value_lists.hpp"

namespace ov::cli {

// Each list is a function-local static, built on the first call (initialization is thread-safe
// since C++11) and alive until exit, so callers may keep the returned reference. These strings are
// what value_enum accepts for the -o option.
const std::vector<std::string>& output_format_values() {
  static const std::vector<std::string> values{"table", "json"};
  return values;
}

const std::vector<std::string>& agent_kind_values() {
  static const std::vector<std::string> values{"telegraf", "elastic-agent", "orvelle-agent",
                                               "vector",   "logstash",      "alloy"};
  return values;
}

// A subset of agent_kind_values without "elastic-agent", and in a different order, with
// "orvelle-agent" last.
const std::vector<std::string>& enroll_agent_kind_values() {
  static const std::vector<std::string> values{"telegraf", "vector", "logstash", "alloy",
                                               "orvelle-agent"};
  return values;
}

const std::vector<std::string>& enroll_format_values() {
  static const std::vector<std::string> values{"env", "plist"};
  return values;
}

const std::vector<std::string>& review_decision_values() {
  static const std::vector<std::string> values{"approve", "reject", "comment"};
  return values;
}

const std::vector<std::string>& availability_values() {
  static const std::vector<std::string> values{"always_on", "intermittent"};
  return values;
}

const std::vector<std::string>& pipeline_measure_values() {
  static const std::vector<std::string> values{
      "received", "sent", "discarded", "errors", "buffer_events", "buffer_bytes", "utilization"};
  return values;
}

}  // namespace ov::cli
