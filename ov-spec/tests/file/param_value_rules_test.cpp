/*
 * Checks the environment and params fields that Monitor and Suite objects share. One params block
 * carrying every value shape is appended to a minimal body of each kind. The expected findings
 * differ only in the lowercase kind word that prefixes each rule id.
 */
#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

TEST(ParamValueRules, MonitorAndSuiteByKindWord) {
  const std::string monitor = "[spec]\ntest = \"checkout\"\ninterval = \"5m\"\nselector = {}\n";
  const std::string suite = "[spec]\ntests = [\"checkout\"]\n";
  // environment is written before [spec.params], so it lands in [spec]. Among the params, scalars,
  // a mixed list and an empty list all pass; only the inline table and the list of lists draw
  // findings.
  const std::string params =
      "environment = \"Prod\"\n[spec.params]\ns = \"x\"\ni = 1\nf = 1.5\nb = true\n"
      "mixed = [\"a\", 1, false]\nempty = []\ntable = { a = 1 }\nnested = [[1]]\n";
  const auto expect = [](std::string kind) {
    return Findings{
        kind + ".environment | \"Prod\" is not an environment name | spec.environment",
        kind + ".params | params.nested: a value is a string, number, boolean or list of them | "
               "spec.params.nested",
        kind + ".params | params.table: a value is a string, number, boolean or list of them | "
               "spec.params.table"};
  };
  // The second case of each kind shows that dots and hyphens are accepted in an environment name,
  // as in prod.eu-1, and prod passes; the capital in Prod is the only difference from the accepted
  // name.
  expect_findings("Monitor", {{monitor + params, expect("monitor")},
                              {monitor + "environment = \"prod.eu-1\"\n", {}}});
  expect_findings("Suite", {{suite + params, expect("suite")}, {suite + "environment = \"prod\"\n", {}}});
}

TEST(TelemetryRules, WholeSecondsFrom15sTo5m) {
  const Findings bad = {
      "settings.telemetry_interval | telemetry.interval must be whole seconds from 15s to 5m | "
      "spec.telemetry.interval"};
  const auto settings = [](std::string section, std::string telemetry) {
    return findings_at("settings/" + section + ".toml",
                       object_text("Settings", "[spec]\n" + telemetry,
                                   "name = \"" + section + "\"\nowner = \"team\"\n"));
  };
  for (const char* interval : {"15s", "1m", "2m30s", "5m", "300s"})
    for (const char* section : {"telegraf", "vector"})
      EXPECT_EQ(settings(section, std::string("telemetry = { interval = \"") + interval + "\" }\n"),
                Findings{})
          << section << " " << interval;
  for (const char* interval : {"14s", "301s", "5m1s", "15.5s", "500ms", "", "soon"})
    for (const char* section : {"telegraf", "vector"})
      EXPECT_EQ(settings(section, std::string("telemetry = { interval = \"") + interval + "\" }\n"),
                bad)
          << section << " " << interval;
  EXPECT_EQ(settings("vector", "telemetry = { enabled = false }\n"), Findings{});
  EXPECT_EQ(settings("telegraf", ""), Findings{});
}

}  // namespace
}  // namespace ov::spec::testing
