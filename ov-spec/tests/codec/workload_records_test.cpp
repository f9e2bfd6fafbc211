// The Workload record with its ports, environment, resources and volumes.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

using spec::Workload;

// Holds the connector, agentKind and version fields used by the keyed Workload rows below.
// Adjacent literals splice it between braces.
#define W R"("connector": "c", "agentKind": "vector", "version": "1")"

// replicas defaults to 1 while image and resources stay unset. The three-element positional array
// reads equal to the keyed form, and an explicit 0 replicas is kept.
TEST(WorkloadRecords, AbsentKeysTakeTheirValues) {
  const auto minimal = read_ok<Workload>("{" W "}");
  EXPECT_EQ(minimal.replicas, 1u);
  EXPECT_FALSE(minimal.image.has_value());
  EXPECT_FALSE(minimal.resources.has_value());
  EXPECT_EQ(read_ok<Workload>(R"(["c", "vector", "1"])"), minimal);
  EXPECT_EQ(read_ok<Workload>("{" W R"(, "replicas": 0})").replicas, 0u);

  // maxSkew defaults to 1 and likewise keeps an explicit 0.
  const auto spread = read_ok<spec::WorkloadSpread>(R"({"topologyKey": "z"})");
  EXPECT_EQ(spread.max_skew, 1u);
  EXPECT_EQ(read_ok<spec::WorkloadSpread>(R"({"topologyKey": "z", "maxSkew": 0})").max_skew, 0u);
  // An empty array is an empty env source. Both references may be set at once, with secretKeyRef
  // here in positional form.
  EXPECT_EQ(read_ok<spec::WorkloadEnvSource>("[]"), spec::WorkloadEnvSource{});
  EXPECT_TRUE(read_ok<spec::WorkloadEnvSource>(
                  R"({"configMapKeyRef": {"name": "a", "key": "b"}, "secretKeyRef": ["a", "b"]})")
                  .secret_key_ref.has_value());
  // Giving only requests leaves limits empty.
  const auto resources = read_ok<spec::WorkloadResources>(R"({"requests": {"cpu": "1"}})");
  EXPECT_TRUE(resources.limits.empty());

  // Volumes default to read-only. The two-element positional form matches the keyed one, and an
  // explicit false turns read-only off.
  const auto volume = read_ok<spec::WorkloadVolume>(R"({"name": "v", "mountPath": "/m"})");
  EXPECT_TRUE(volume.read_only);
  EXPECT_EQ(read_ok<spec::WorkloadVolume>(R"(["v", "/m"])"), volume);
  EXPECT_FALSE(
      read_ok<spec::WorkloadVolume>(R"({"name": "v", "mountPath": "/m", "readOnly": false})")
          .read_only);
  // An empty emptyDir table equals the default WorkloadEmptyDir, and an empty array reads as the
  // default projection.
  const auto empty_dir =
      read_ok<spec::WorkloadVolume>(R"({"name": "v", "mountPath": "/m", "emptyDir": {}})");
  EXPECT_EQ(empty_dir.empty_dir, spec::WorkloadEmptyDir{});
  EXPECT_EQ(read_ok<spec::WorkloadProjection>("[]"), spec::WorkloadProjection{});
  // optional tells an absent value apart from an explicit false.
  EXPECT_FALSE(read_ok<spec::WorkloadProjectedObject>(R"({"name": "c"})").optional.has_value());
  EXPECT_EQ(read_ok<spec::WorkloadProjectedObject>(R"({"name": "c", "optional": false})").optional,
            false);
  // A route given as an empty table still counts as one route.
  EXPECT_EQ(
      read_ok<spec::WorkloadPort>(R"({"name": "p", "port": 1, "routes": [{}]})").routes.size(), 1u);
  // Toleration operators are kept as free text, so Sometimes is accepted. The member has a
  // trailing underscore because operator is a C++ keyword.
  EXPECT_EQ(read_ok<Workload>("{" W R"(, "tolerations": [{"operator": "Sometimes"}]})")
                .tolerations[0]
                .operator_,
            "Sometimes");
}

// A two-element array fails against eighteen positional fields, while nineteen fails with a
// separate too-many message. 4294967296 is one past the u32 maximum and 65536 one past u16's.
// Field names are case-sensitive, so podannotations, topologykey and downwardApi are refused. In
// the deep volume row the two identical items pass, and only the third, with an integer key,
// fails; its path traces every table and index on the way down.
TEST(WorkloadRecords, FailuresWithTheirPaths) {
  // Missing required fields are named one at a time: connector before agentKind for Workload, name
  // before key for WorkloadKeyRef, and name before mountPath for WorkloadVolume.
  const FailRow rows[] = {
      {outcome<Workload>, R"({"agentKind": "vector", "version": "1"})", ".",
       "missing field `connector`"},
      {outcome<Workload>, R"({"connector": "c"})", ".", "missing field `agentKind`"},
      {outcome<Workload>, R"(["c", "vector"])", ".",
       "invalid length 2, expected struct Workload with 18 elements"},
      {outcome<Workload>,
       R"(["c", "vector", "1", null, 1, {}, {}, [], null, null, [], null, {}, [], null, [], [], null, 1])",
       ".", "invalid length 19, expected fewer elements in array"},
      {outcome<Workload>, "{" W R"(, "replicas": 4294967296})", "replicas",
       "invalid value: integer `4294967296`, expected u32"},
      {outcome<Workload>, "{" W R"(, "labels": {"a": 1}})", "labels.a",
       "invalid type: integer `1`, expected a string"},
      {outcome<Workload>, "{" W R"(, "podannotations": {}})", "podannotations",
       "unknown field `podannotations`, expected one of `connector`, `agentKind`, `version`, "
       "`image`, `replicas`, `labels`, `podAnnotations`, `ports`, `resources`, `persistence`, "
       "`volumes`, `maxUnavailable`, `nodeSelector`, `tolerations`, `priorityClassName`, "
       "`topologySpread`, `env`, `podMonitor`"},
      {outcome<Workload>, "{" W R"(, "ports": [{"name": "a", "port": 1}, {"name": "b"}]})",
       "ports[1]", "missing field `port`"},
      {outcome<Workload>,
       "{" W R"(, "ports": [{"name": "a", "port": 1}, {"name": "b", "port": 65536}]})",
       "ports[1].port", "invalid value: integer `65536`, expected u16"},
      {outcome<Workload>,
       "{" W
       R"(, "volumes": [{"name": "a", "mountPath": "/a"}, {"name": "b", "mountPath": "/b", "projected": {"sources": [{"configMap": {"name": "c", "items": [{"key": "k", "path": "p"}, {"key": "k", "path": "p"}, {"key": 1, "path": "p"}]}}]}}]})",
       "volumes[1].projected.sources[0].configMap.items[2].key",
       "invalid type: integer `1`, expected a string"},
      {outcome<Workload>, "{" W R"(, "env": [[]]})", "env[0]",
       "invalid length 0, expected struct WorkloadEnv with 3 elements"},
      {outcome<Workload>, "{" W R"(, "podMonitor": {"port": 9090}})", "podMonitor.port",
       "invalid type: integer `9090`, expected a string"},
      {outcome<Workload>, "{" W R"(, "resources": {"requests": {"cpu": 1}}})",
       "resources.requests.cpu", "invalid type: integer `1`, expected a string"},
      {outcome<spec::WorkloadSpread>, R"({"topologykey": "z"})", "topologykey",
       "unknown field `topologykey`, expected one of `topologyKey`, `maxSkew`, "
       "`whenUnsatisfiable`"},
      {outcome<spec::WorkloadSpread>, R"({"topologyKey": "z", "maxSkew": -1})", "maxSkew",
       "invalid value: integer `-1`, expected u32"},
      {outcome<spec::WorkloadKeyRef>, "{}", ".", "missing field `name`"},
      {outcome<spec::WorkloadKeyRef>, R"({"name": "n"})", ".", "missing field `key`"},
      {outcome<spec::WorkloadKeyRef>, R"(["n"])", ".",
       "invalid length 1, expected struct WorkloadKeyRef with 3 elements"},
      {outcome<spec::WorkloadPersistence>, "{}", ".", "missing field `size`"},
      {outcome<spec::WorkloadVolume>, "{}", ".", "missing field `name`"},
      {outcome<spec::WorkloadVolume>, R"({"name": "v"})", ".", "missing field `mountPath`"},
      {outcome<spec::WorkloadVolume>, R"(["v"])", ".",
       "invalid length 1, expected struct WorkloadVolume with 8 elements"},
      {outcome<spec::WorkloadVolume>, R"({"name": "v", "mountPath": "/m", "readOnly": "true"})",
       "readOnly", "invalid type: string \"true\", expected a boolean"},
      {outcome<spec::WorkloadProjected>, "{}", ".", "missing field `sources`"},
      {outcome<spec::WorkloadProjection>, R"({"downwardApi": {}})", "downwardApi",
       "unknown field `downwardApi`, expected one of `configMap`, `secret`, `downwardAPI`"},
      {outcome<spec::WorkloadDownwardApi>, "{}", ".", "missing field `items`"},
  };
  run_fail_rows(rows);
}

#undef W

}  // namespace
}  // namespace ov::spec_codec::testing
