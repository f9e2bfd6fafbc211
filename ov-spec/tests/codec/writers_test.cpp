// The record writers: which keys each record writes, the JSON form of each field type, and the
// byte order of the keys.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

// Reads body into an R with read_ok, writes it back through the record's codec and dumps the JSON
// compactly. A round trip therefore compares as one string, with no spaces after colons or commas.
// For example, {"width": 1, "height": 2} read as a Viewport comes back as {"height":2,"width":1}.
template <class R>
std::string written(std::string_view body) {
  return detail::Codec<R>::write(read_ok<R>(body)).dump();
}

// One table row: a writer bound to its record type by naming a written<R> instantiation, the JSON
// body it reads, and the exact dump it must produce.
struct WriteRow {
  // A plain function pointer lets each row name a different written<R> while the array keeps one
  // element type.
  std::string (*write)(std::string_view body);
  std::string_view body;
  std::string_view want;
};

// Each record drops or keeps a field holding its default by its own rule. Suite drops retries 0
// yet keeps maxParallel 0, while Targets always writes max 1000 even when the body gives none.
// Values the body never gave (max 1000, replicas 1, evidence "failure", charset "any",
// minAssurance "low") are defaults filled in on reading, since a writer only sees the record.
TEST(RecordWriters, LeaveOutWhatHoldsItsDefaultWhereTheRecordSaysSo) {
  // Bodies need not be full objects: the rows expect Guardrails to read [] and write {}, and
  // WorkloadVolume's emptyDir [] to come back as {}. They also expect duplicates in a list to be
  // kept (teams ["a","a"]) and map keys to be sorted by byte value, so "B" comes before "b".
  const WriteRow rows[] = {
      // Keys come out in byte order whatever the declaration order.
      {written<spec::Viewport>,
       R"({"width": 1, "height": 2, "deviceScaleFactor": 1.5, "mobile": true})",
       R"({"deviceScaleFactor":1.5,"height":2,"mobile":true,"width":1})"},
      {written<spec::Viewport>, R"({"width": 1, "height": 2})", R"({"height":2,"width":1})"},
      {written<spec::PublishedInput>,
       R"({"source": "s", "profile": "prometheus-remote-write", "url": "u", "username": "n", "password": {"secretRef": "S"}, "senders": {}})",
       R"({"password":{"secretRef":"S"},"profile":"prometheus-remote-write","senders":{},"source":"s","url":"u","username":"n"})"},
      {written<spec::PublishedInput>,
       R"({"source": "s", "profile": "prometheus-remote-write", "url": "u", "username": "n", "password": {"secretRef": "S"}, "senders": {}, "usableBy": {"teams": ["t"]}})",
       R"({"password":{"secretRef":"S"},"profile":"prometheus-remote-write","senders":{},"source":"s","url":"u","usableBy":{"teams":["t"]},"username":"n"})"},
      // Suite: retries 0 and failFast false are left out; maxParallel 0 is written.
      {written<spec::Suite>, R"({"retries": 0, "failFast": false})", "{}"},
      {written<spec::Suite>, R"({"retries": 1, "failFast": true, "maxParallel": 0})",
       R"({"failFast":true,"maxParallel":0,"retries":1})"},
      // Targets: key "address", empty limits and empty teams are left out; max always written.
      {written<spec::Targets>, R"({"source": {"hosts": {"selector": {}}}})",
       R"({"max":1000,"source":{"hosts":{"selector":{}}}})"},
      {written<spec::Targets>,
       R"({"key": "name", "limits": {"removedMin": 2}, "usableBy": {"teams": []}, "source": {}})",
       R"({"key":"name","limits":{"removedMin":2},"max":1000,"source":{}})"},
      // Attachment: telegraf left out, enabled always written.
      {written<spec::Attachment>, R"({"pipeline": "p", "input": "i", "selector": {}})",
       R"({"enabled":false,"input":"i","pipeline":"p","selector":{}})"},
      {written<spec::Attachment>,
       R"({"agentKind": "vector", "pipeline": "p", "input": "i", "selector": {}})",
       R"({"agentKind":"vector","enabled":false,"input":"i","pipeline":"p","selector":{}})"},
      // Workload: agentKind and replicas always.
      {written<spec::Workload>, R"({"connector": "c", "agentKind": "telegraf", "version": "1"})",
       R"({"agentKind":"telegraf","connector":"c","replicas":1,"version":"1"})"},
      // Test: evidence always.
      {written<spec::Test>, R"({"timeout": "1s", "script": "s"})",
       R"({"evidence":"failure","script":"s","timeout":"1s"})"},
      {written<spec::Test>, R"({"timeout": "1s", "script": "s", "evidence": "off"})",
       R"({"evidence":"off","script":"s","timeout":"1s"})"},
      // Usage: apps always; RolloutPolicy: guardrails always; Placement: label always.
      {written<spec::Usage>, R"({"selector": {}, "interval": "1h", "port": 1})",
       R"({"apps":{},"interval":"1h","port":1,"selector":{}})"},
      {written<spec::RolloutPolicy>, R"({"appliesTo": {"agentKinds": []}, "stages": []})",
       R"({"appliesTo":{"agentKinds":[]},"guardrails":{},"stages":[]})"},
      {written<spec::Placement>, R"({"among": {}, "count": 0, "label": {}})",
       R"({"among":{},"count":0,"label":{}})"},
      // TestBrowser: allowHosts always.
      {written<spec::TestBrowser>, R"({"startUrl": "u"})", R"({"allowHosts":[],"startUrl":"u"})"},
      // WorkloadVolume: readOnly always; Stage: approval only when true.
      {written<spec::WorkloadVolume>, R"({"name": "v", "mountPath": "/m"})",
       R"({"mountPath":"/m","name":"v","readOnly":true})"},
      {written<spec::WorkloadVolume>, R"({"name": "v", "mountPath": "/m", "readOnly": false})",
       R"({"mountPath":"/m","name":"v","readOnly":false})"},
      {written<spec::Stage>, R"({"name": "s", "selector": {}, "approval": false, "windows": []})",
       R"({"name":"s","selector":{}})"},
      // A present nested record with nothing in it is an empty object.
      {written<spec::TelegrafSettings>, R"({"heartbeat": {}})", R"({"heartbeat":{}})"},
      {written<spec::WorkloadVolume>, R"({"name": "v", "mountPath": "/m", "emptyDir": []})",
       R"({"emptyDir":{},"mountPath":"/m","name":"v","readOnly":true})"},
      // TestCookie: a present false `secure` is written, a false `httpOnly` is not.
      {written<spec::TestCookie>,
       R"({"name": "n", "value": "v", "path": "/", "secure": false, "httpOnly": false})",
       R"({"name":"n","path":"/","secure":false,"value":"v"})"},
      // Param with its defaults has only `type`.
      {written<spec::Param>,
       R"({"type": "string", "required": false, "alert": false, "values": []})",
       R"({"type":"string"})"},
      // Secret: minAssurance and charset always, allowInUnreviewed only when true.
      {written<spec::Secret>, R"({"grant": {}, "allowInUnreviewed": false})",
       R"({"grant":{},"minAssurance":"low"})"},
      {written<spec::Secret>, R"({"grant": {}, "allowInUnreviewed": true, "constraints": {}})",
       R"({"allowInUnreviewed":true,"constraints":{"charset":"any"},"grant":{},"minAssurance":"low"})"},
      // Tap is off and telemetry on unless said otherwise; both write `enabled`.
      {written<spec::Tap>, "{}", R"({"enabled":false})"},
      {written<spec::AgentTelemetry>, "{}", R"({"enabled":true})"},
      {written<spec::UsableBy>, "{}", R"({"teams":[]})"},
      {written<spec::Guardrails>, "[]", "{}"},
      {written<spec::WorkloadResources>, R"({"requests": {}})", "{}"},
      {written<spec::WorkloadSpread>, R"({"topologyKey": "z"})",
       R"({"maxSkew":1,"topologyKey":"z"})"},
      {written<spec::Use>, R"({"template": "t", "with": {}, "tags": {}, "alertLabels": {}})",
       R"({"template":"t"})"},
      {written<spec::AlloySettings>,
       R"({"communityComponents": false, "stabilityLevel": "experimental"})",
       R"({"stabilityLevel":"experimental"})"},
      {written<spec::AssistantSettings>, R"({"mcp": false})", "{}"},
      // Value forms and numbers.
      {written<spec::TestCookie>, R"({"name": "n", "value": {"param": "p", "format": "{}x"}})",
       R"({"name":"n","value":{"format":"{}x","param":"p"}})"},
      {written<spec::Geolocation>, R"({"latitude": 48.0, "longitude": 52})",
       R"({"latitude":48.0,"longitude":52.0})"},
      {written<spec::WorkloadPort>, R"({"name": "p", "port": 65535})",
       R"({"name":"p","port":65535})"},
      {written<spec::SecretConstraints>, R"({"maxLength": 4294967295})",
       R"({"charset":"any","maxLength":4294967295})"},
      {written<spec::UsableBy>, R"({"teams": ["a", "a"]})", R"({"teams":["a","a"]})"},
      {written<spec::UseDefaults>, R"({"tags": {"b": "1", "B": "2"}})",
       R"({"tags":{"B":"2","b":"1"}})"},
      {written<spec::Monitor>,
       R"({"test": "t", "interval": "1m", "selector": {"matchLabels": {"a": "b"}}, "params": {"x": [{"y": 1.0}, -3]}})",
       R"({"interval":"1m","params":{"x":[{"y":1.0},-3]},"selector":{"matchLabels":{"a":"b"}},"test":"t"})"},
  };
  // Every row shares this one EXPECT_EQ, so streaming the body into the failure message is what
  // tells which row failed.
  for (const auto& row : rows) EXPECT_EQ(row.write(row.body), row.want) << row.body;
}

// The JSON number kind follows the field, not the literal: latitude read from the integer 48 still
// writes as a float, and port 8 writes as an unsigned integer.
TEST(RecordWriters, NumbersKeepTheirKinds) {
  const auto object = objects::geolocation_to_value(
      read_ok<spec::Geolocation>(R"({"latitude": 48, "longitude": 1})"));
  EXPECT_TRUE(object.at("latitude").is_number_float());
  const auto port =
      objects::workload_port_to_value(read_ok<spec::WorkloadPort>(R"({"name": "p", "port": 8})"));
  EXPECT_TRUE(port.at("port").is_number_unsigned());

  // Members in declaration order are latitude NaN, longitude infinity and accuracy -0.0.
  spec::Geolocation odd{std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -0.0};
  // The non-finite doubles dump as null, as the JSON library does for NaN and infinity. Accuracy
  // set to -0.0 is written with its sign, while the earlier Geolocation row that gives no accuracy
  // writes none.
  EXPECT_EQ(objects::to_value(odd).dump(), R"({"accuracy":-0.0,"latitude":null,"longitude":null})");
}

// Covers writers for tables that sit outside the record codec. A string list keeps its order and
// duplicates. The use, alert and param maps each round-trip after their deserializer succeeds, and
// enum values write as their lower-case names.
TEST(RecordWriters, TablesTheObjectModelWritesItself) {
  EXPECT_EQ(string_list_to_json({"b", "a", "b"}).dump(), R"(["b","a","b"])");
  EXPECT_EQ(string_map_to_json({{"team", "owner"}}).dump(), R"({"team":"owner"})");
  auto uses = deserialize_uses(json::parse(R"({"web": {"template": "t"}})"));
  // ASSERT rather than EXPECT, since the next line dereferences the result and must not run when
  // deserializing failed.
  ASSERT_TRUE(uses.has_value());
  EXPECT_EQ(use_map_to_json(*uses).dump(), R"({"web":{"template":"t"}})");
  auto alerts = deserialize_alerts(json::parse(R"({"a": {"window": "1m", "for": "0"}})"));
  ASSERT_TRUE(alerts.has_value());
  EXPECT_EQ(alert_map_to_json(*alerts).dump(), R"({"a":{"for":"0","window":"1m"}})");
  auto params = deserialize_params(json::parse(R"({"p": {"type": "duration"}})"));
  ASSERT_TRUE(params.has_value());
  EXPECT_EQ(param_map_to_json(*params).dump(), R"({"p":{"type":"duration"}})");
  // ForEach reads from the one-element array ["p"] and writes the object form with a param key.
  EXPECT_EQ(objects::for_each_to_value(read_ok<spec::ForEach>(R"(["p"])")).dump(),
            R"({"param":"p"})");
  // param_type_to_value returns a JSON value, so the comparison is with the JSON string "secret".
  EXPECT_EQ(objects::param_type_to_value(spec::ParamType::secret), "secret");
  EXPECT_EQ(agent_kind_to_value(types::AgentKind::Alloy), "alloy");
  EXPECT_EQ(objects::suite_notify_kind_to_value(spec::SuiteNotifyKind::gitlab), "gitlab");
}

}  // namespace
}  // namespace ov::spec_codec::testing
