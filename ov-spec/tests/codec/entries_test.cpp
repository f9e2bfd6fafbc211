// The entries the object model calls: each reads its record from the body of a spec table and
// reports a failure as the user reads it.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

// Parses the body, hands it to one entry, and returns either the failure's user-facing text or the
// read record rendered through objects::to_value and dumped compactly; R is deduced from the
// entry's return type.
template <class R>
std::string entry_text(ReadResult<R> (*entry)(json), std::string_view body) {
  auto read = entry(json::parse(body));
  // Failures at the root print as the bare message, as in "missing field `script`", while deeper
  // ones put their path first, as in "ports[0].port: ...".
  if (!read) return read.error().text();
  // nlohmann::json's default object type keeps keys sorted, so the expected strings list keys
  // alphabetically; defaults also appear in the output, such as attachment's enabled false,
  // secret's minAssurance low or targets' max 1000.
  return objects::to_value(*read).dump();
}

// Each expected string is either the error text or the compact JSON of the read record.
struct EntryRow {
  std::string (*run)(std::string_view body);
  std::string_view body;
  std::string_view want;
};

// A captureless lambda converts to a plain function pointer, so each expansion fits EntryRow::run;
// ## pastes the entry name onto deserialize_.
#define ENTRY(name) [](std::string_view b) { return entry_text(&deserialize_##name, b); }

TEST(Entries, ReadEachKindBodyAndSettingsSection) {
  // Rows mix successes and failures; vector_settings shows an empty array given for tap still
  // yielding a tap record, shown with enabled false.
  const EntryRow rows[] = {
      {ENTRY(attachment), R"({"pipeline": "p", "input": "i", "selector": {}})",
       R"({"enabled":false,"input":"i","pipeline":"p","selector":{}})"},
      {ENTRY(test_module), "{}", "missing field `script`"},
      {ENTRY(environment), "{}", "{}"},
      {ENTRY(test), R"({"timeout": "1s", "script": "s", "browser": {"cookies": [{"name": 5}]}})",
       "browser.cookies[0].name: invalid type: integer `5`, expected a string"},
      {ENTRY(suite), R"({"retries": 2})", R"({"retries":2})"},
      {ENTRY(monitor), R"({"timeout": 1, "interval": 2})",
       "interval: invalid type: integer `2`, expected a string"},
      {ENTRY(usage), R"({"selector": {}, "interval": "1h", "port": 1})",
       R"({"apps":{},"interval":"1h","port":1,"selector":{}})"},
      {ENTRY(secret), R"({"grant": {}})", R"({"grant":{},"minAssurance":"low"})"},
      {ENTRY(workload),
       R"({"connector": "c", "agentKind": "alloy", "version": "1", "ports": [{"name": "p", "port": 70000}]})",
       "ports[0].port: invalid value: integer `70000`, expected u16"},
      {ENTRY(rollout_policy), R"({"appliesTo": [[]], "stages": [], "guardrails": 5})",
       "guardrails: invalid type: integer `5`, expected struct Guardrails"},
      {ENTRY(approval_policy), R"({"anyHost": {}})", R"({"anyHost":{}})"},
      {ENTRY(placement), R"({"among": {}, "count": 1, "label": {}, "grace": "1m"})",
       R"({"among":{},"count":1,"grace":"1m","label":{}})"},
      {ENTRY(targets), R"({"source": {}})", R"({"max":1000,"source":{}})"},
      {ENTRY(pipeline), R"({"layer": "l", "inputs": {}})", R"({"inputs":{},"layer":"l"})"},
      {ENTRY(telegraf_settings), R"({"telemetry": {}})", R"({"telemetry":{"enabled":true}})"},
      {ENTRY(elastic_settings), R"({"projectedLabels": ["a"]})", R"({"projectedLabels":["a"]})"},
      {ENTRY(vector_settings), R"({"tap": []})", R"({"tap":{"enabled":false}})"},
      {ENTRY(logstash_settings), "{}", "{}"},
      {ENTRY(alloy_settings), R"({"communityComponents": true})",
       R"({"communityComponents":true})"},
      {ENTRY(test_settings), R"({"suiteRunsKept": 0})", R"({"suiteRunsKept":0})"},
      {ENTRY(usage_settings), "{}", "{}"},
      {ENTRY(retention_settings), R"({"silentAgents": "2d"})", R"({"silentAgents":"2d"})"},
      {ENTRY(assistant_settings), R"({"mcp": true})", R"({"mcp":true})"},
      {ENTRY(alerting_settings), R"({"labels": ["a"]})", R"({"labels":["a"]})"},
      {ENTRY(use_defaults), R"({"tags": {"a": "b"}})", R"({"tags":{"a":"b"}})"},
      {ENTRY(for_each), R"({"tag": "t"})", "missing field `param`"},
  };
  // Rows carry no name, so the body is streamed into the failure message to identify the row.
  for (const auto& row : rows) EXPECT_EQ(row.run(row.body), row.want) << row.body;
}

#undef ENTRY

}  // namespace
}  // namespace ov::spec_codec::testing
