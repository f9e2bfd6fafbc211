#include <set>
#include <utility>

#include "ov/core/duration.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/field_rules.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

// A section's duration fields in the order they are tested: key path below "spec", text.
using DurationList = std::vector<std::pair<std::string_view, const std::optional<std::string>*>>;

// Lets a section without a heartbeat still list "heartbeat.interval". The pointer goes to a static
// empty optional, which check_durations skips like any unset field.
const std::optional<std::string>* heartbeat_interval(const auto& heartbeat) {
  static const std::optional<std::string> absent;
  return heartbeat ? &heartbeat->interval : &absent;
}

// The pointers refer into `s`, so a list must be used while the settings object is alive;
// check_settings does this by using each list at once.
DurationList durations(const spec::TelegrafSettings& s) {
  return {{"watchInterval", &s.watch_interval}, {"heartbeat.interval", heartbeat_interval(s.heartbeat)}};
}
DurationList durations(const spec::ElasticSettings& s) { return {{"pollTimeout", &s.poll_timeout}}; }
DurationList durations(const spec::VectorSettings& s) {
  return {{"pollInterval", &s.poll_interval}, {"heartbeat.interval", heartbeat_interval(s.heartbeat)}};
}
DurationList durations(const spec::LogstashSettings& s) {
  return {{"pollInterval", &s.poll_interval}, {"heartbeat.interval", heartbeat_interval(s.heartbeat)}};
}
DurationList durations(const spec::AlloySettings& s) {
  return {{"pollInterval", &s.poll_interval}, {"heartbeat.interval", heartbeat_interval(s.heartbeat)}};
}
DurationList durations(const spec::RetentionSettings& s) {
  return {{"statusEvents", &s.status_events},
          {"agentLogs", &s.agent_logs},
          {"secretDeliveries", &s.secret_deliveries},
          {"artifactsUnreferenced", &s.artifacts_unreferenced},
          {"silentAgents", &s.silent_agents},
          {"diagnostics", &s.diagnostics}};
}

void check_durations(std::string_view file, const DurationList& fields,
                     std::vector<Diagnostic>& list) {
  for (const auto& [key, text] : fields) {
    // Unset fields are skipped. The path is the key after "spec.", for example
    // "spec.heartbeat.interval".
    if (*text && !duration::parse(**text))
      report(list, Rule::invalid_duration, file, "spec." + std::string(key), ov::quoted(**text));
  }
}

// True when `text` parses as a duration of fewer than `seconds` whole seconds.
bool shorter_than(const std::optional<std::string>& text, std::uint64_t seconds) {
  // Absent or unparsable text gives false, which leaves those cases to check_durations. Fractions
  // are ignored: 9.9 s has 9 whole seconds and is under 10, while 10.5 s is not.
  if (!text) return false;
  const auto parsed = duration::parse(*text);
  return parsed && parsed->seconds < seconds;
}

void check_alerting(std::string_view file, const spec::AlertingSettings& s,
                    std::vector<Diagnostic>& list) {
  // Duplicates are found by comparing sizes: labels {"a","a","b"} make a set of 2, which is fewer
  // than 3.
  if (std::set<std::string>(s.labels.begin(), s.labels.end()).size() < s.labels.size())
    report(list, Rule::alerting_distinct, file, "spec.labels");
  // All five lists share one rule and the path "spec", and each bad name is its own finding.
  for (const auto* names : {&s.labels, &s.required_tags, &s.required_any_tags, &s.forbidden_tags,
                            &s.forbidden_alert_labels}) {
    for (const auto& name : *names)
      if (!objects::is_label_name(name))
        report(list, Rule::alerting_label_name, file, "spec", ov::quoted(name));
  }
}

}  // namespace

void check_settings(std::string_view file, const spec::SettingsSpec& settings,
                    std::vector<Diagnostic>& list) {
  std::visit(
      Overloaded{
          [&](const spec::TelegrafSettings& s) {
            check_telemetry_interval(list, s.telemetry, file);
            check_tap(list, "telegraf", s.tap, file);
            check_durations(file, durations(s), list);
          },
          [&](const spec::ElasticSettings& s) {
            check_durations(file, durations(s), list);
            if (s.upgrade_source_uri && !s.upgrade_source_uri->starts_with("https://"))
              report(list, Rule::upgrade_source, file, "spec.upgradeSourceUri",
                     ov::quoted(*s.upgrade_source_uri));
          },
          [&](const spec::VectorSettings& s) {
            check_telemetry_interval(list, s.telemetry, file);
            check_tap(list, "vector", s.tap, file);
            check_durations(file, durations(s), list);
          },
          [&](const spec::LogstashSettings& s) {
            check_tap(list, "logstash", s.tap, file);
            check_durations(file, durations(s), list);
          },
          [&](const spec::AlloySettings& s) {
            check_tap(list, "alloy", s.tap, file);
            // An unparsable poll interval is not shorter_than anything, so only check_durations
            // below reports it.
            if (shorter_than(s.poll_interval, 10))
              report(list, Rule::alloy_poll_interval, file, "spec.pollInterval");
            check_durations(file, durations(s), list);
          },
          [&](const spec::RetentionSettings& s) {
            check_durations(file, durations(s), list);
            // 86400 seconds is one day. As with Alloy, an unparsable value gets only the
            // invalid_duration finding.
            if (shorter_than(s.silent_agents, 86400))
              report(list, Rule::silent_agents, file, "spec.silentAgents",
                     ov::quoted(*s.silent_agents));
          },
          [&](const spec::AlertingSettings& s) { check_alerting(file, s, list); },
          // The tests, usage and assistant sections have no rules.
          [](const auto&) {},
      },
      settings.section);
}

}  // namespace ov::file
