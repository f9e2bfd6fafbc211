/*
 * Holds two checks shared by several kinds: parameter values with their environment name, and the
 * range of a telemetry interval.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/duration.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

constexpr std::uint64_t min_telemetry_seconds = 15;
constexpr std::uint64_t max_telemetry_seconds = 300;

}  // namespace

// The codes carry the kind word ("monitor.params", "suite.params"), so these findings are
// made here rather than from the catalogue's fixed codes.
void check_param_values(std::string_view kind_word, std::string_view file,
                        const std::optional<std::string>& environment,
                        const spec::Table<spec::FreeValue>& params, std::vector<Diagnostic>& list) {
  // An absent environment is allowed, but a given one must be a valid Environment name. With
  // kind_word "suite", the finding's code is "suite.environment".
  if (environment && !types::is_valid_name(types::SpecKind::Environment, *environment))
    push_diagnostic(list, with_path(finding(fmt::format("{}.environment", kind_word),
                                            fmt::format("{} is not an environment name",
                                                        ov::quoted(*environment)),
                                            file),
                                    "spec.environment"));
  // Every bad param gets its own finding. For a param "retries" holding an object, the code is
  // "<kind>.params", the message starts with "params.retries:" and the path is
  // "spec.params.retries".
  for (const auto& [name, value] : params)
    if (!is_param_value(value))
      push_diagnostic(
          list, with_path(finding(fmt::format("{}.params", kind_word),
                                  fmt::format("params.{}: a value is a string, number, boolean or "
                                              "list of them",
                                              name),
                                  file),
                          "spec.params." + name));
}

void check_telemetry_interval(std::vector<Diagnostic>& list,
                              const std::optional<spec::AgentTelemetry>& telemetry,
                              std::string_view file) {
  // If there is no telemetry section or no interval is set, there is nothing to check.
  if (!telemetry || !telemetry->interval) return;
  const auto interval = duration::parse(*telemetry->interval);
  // Passes only a parsed duration of whole seconds from 15 to 300 inclusive: 300 s passes and 301
  // s fails. A value of 15 s plus any nanoseconds fails because nanos must be zero.
  const bool whole_seconds_in_range = interval && interval->nanos == 0 &&
                                      interval->seconds >= min_telemetry_seconds &&
                                      interval->seconds <= max_telemetry_seconds;
  if (!whole_seconds_in_range)
    report(list, Rule::telemetry_interval, file, "spec.telemetry.interval");
}

}  // namespace ov::file
