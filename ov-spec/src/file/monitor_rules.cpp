/*
 * Validates monitor and environment objects, appending one Diagnostic per broken rule to the
 * caller's list in the order the rules run. check_monitor passes its environment name and params
 * to the shared check_param_values, then tests the interval, the optional timeout and the test
 * field. check_environment walks each named value, checking the name itself and then the value's
 * form through check_value.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/core/duration.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/field_rules.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

constexpr std::uint64_t max_monitor_seconds = 60;

// Accepts a scalar, a list that is_param_value accepts, or a one-key object {"secretRef":
// <identifier>}; anything else, such as null, gets one finding. For example, {"secretRef": "db",
// "x": 1} has two keys and gives environment_table_value.
void check_value(std::string_view file, const std::string& name, const nlohmann::json& value,
                 std::vector<Diagnostic>& list) {
  const std::string path = "spec.values." + name;
  if (is_scalar(value)) return;
  if (value.is_array()) {
    if (!is_param_value(value)) report(list, Rule::environment_value, file, path, name);
    return;
  }
  if (!value.is_object()) {
    report(list, Rule::environment_value, file, path, name);
    return;
  }
  const auto ref = value.find("secretRef");
  if (value.size() != 1 || ref == value.end() || !ref->is_string()) {
    report(list, Rule::environment_table_value, file, path, name);
    return;
  }
  const auto& secret = ref->get_ref<const std::string&>();
  if (!types::is_identifier(secret))
    report(list, Rule::environment_secret_ref, file, path, ov::quoted(secret));
}

}  // namespace

void check_monitor(std::string_view file, const spec::Monitor& monitor,
                   std::vector<Diagnostic>& list) {
  check_param_values("monitor", file, monitor.environment, monitor.params, list);
  if (!duration::parse(monitor.interval))
    report(list, Rule::invalid_duration, file, "spec.interval", ov::quoted(monitor.interval));
  // The cap is applied only to a timeout that parses, so a malformed timeout yields one
  // invalid_duration finding rather than two.
  if (monitor.timeout) {
    if (!duration::parse(*monitor.timeout))
      report(list, Rule::invalid_duration, file, "spec.timeout", ov::quoted(*monitor.timeout));
    else if (longer_than(*monitor.timeout, max_monitor_seconds))
      report(list, Rule::monitor_timeout, file, "spec.timeout");
  }
  if (monitor.test.empty()) report(list, Rule::monitor_test, file, "spec.test");
}

void check_environment(std::string_view file, const spec::Environment& environment,
                       std::vector<Diagnostic>& list) {
  for (const auto& [name, value] : environment.values) {
    if (!objects::is_value_name(name))
      report(list, Rule::environment_value_name, file, "spec.values." + name, ov::quoted(name));
    check_value(file, name, value, list);
  }
}

}  // namespace ov::file
