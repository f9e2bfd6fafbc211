// Read, write, read: a full and a minimal instance of every record survive the writer, and the
// written form reads back to the same record.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

// One record's round-trip case: its name, the checker instantiated for it, and two bodies that
// must each survive read, write, read.
struct RoundTripRow {
  // Set by ROW from the stringized record name; CoversEveryRecord matches it against the names
  // that OV_SPEC_RECORDS produces, so it must be spelled exactly as the record type.
  std::string_view record;
  // Always expect_round_trip for the row's record type: it reads the body, writes it, reads the
  // written JSON, then requires equal records and an identical second write.
  void (*check)(std::string_view body);
  // Sets fields beyond the required ones, often with edge values such as port 65535, maxLength
  // 4294967295 or maxNotReporting 1e-7, so the writer must carry them through unchanged.
  std::string_view full;
  // Only the fields a record requires, or "{}" for records such as Suite, Environment and
  // TargetSource that read with none; required numbers use zero, as in port 0 or count 0, so zero
  // values must also survive the writer.
  std::string_view minimal;
};

// #R turns the record name into the row's label while spec::R instantiates the checker; the braces
// make each expansion an aggregate initializer for RoundTripRow.
#define ROW(R, full, minimal) \
  { #R, &expect_round_trip < spec::R>, full, minimal }

// A selector using both matchLabels and matchExpressions, placed between raw-string pieces that
// stop just before a selector value and resume after it; adjacent string literals concatenate at
// compile time, so each such row is still one JSON body.
#define SEL \
  R"({"matchLabels": {"env": "prod"}, "matchExpressions": [{"key": "tier", "operator": "In", "values": ["web", "api"]}]})"

// Bodies probe varied shapes: Use's with holds a list of mixed types with a nested negative
// number, string-or-param values appear in both forms (TestCookie value, TestHttpAuth user,
// allowHosts), UsableBy and UsageSettings repeat an entry so duplicates pass through the writer,
// TestBrowser's viewport is the positional array [1, 2], and Window's minimal body names all four
// fields because none is optional.
const RoundTripRow
    rows[] =
        {
            ROW(Metadata,
                R"({"name": "n", "owner": "o", "description": "", "labels": {"a": "b"}})",
                R"({"name": "n", "owner": "o"})"),
            ROW(UseDefaults, R"({"tags": {"team": "a"}, "alertLabels": {"sev": "1"}})", "{}"),
            ROW(Use,
                R"({"template": "t", "with": {"n": 1, "f": 1.5, "l": [1, "a", {"x": -2}]}, "tags": {"a": "b"}, "alertLabels": {"c": "d"}, "notes": "n"})",
                R"({"template": "t"})"),
            ROW(ForEach, R"({"param": "p", "tag": "t"})", R"({"param": "p"})"),
            ROW(Param,
                R"({"type": "list", "required": true, "default": ["a", 2], "values": ["a"], "alert": true, "description": "d"})",
                R"({"type": "string"})"),
            ROW(Alert,
                R"({"expr": "up == 0", "absent": "x", "window": "5m", "for": "1m", "summary": "s", "description": "d", "labels": {"sev": "page"}})",
                R"({"window": "5m", "for": "1m"})"),
            ROW(Viewport,
                R"({"width": 1280, "height": 720, "deviceScaleFactor": 2.0, "mobile": true})",
                R"({"width": 0, "height": 0})"),
            ROW(Geolocation, R"({"latitude": 48.0, "longitude": -2.5, "accuracy": 10})",
                R"({"latitude": 0, "longitude": 0})"),
            ROW(TestCookie,
                R"({"name": "n", "value": {"param": "p", "format": "x{}"}, "domain": "d", "path": "/", "secure": false, "httpOnly": true, "sameSite": "Lax"})",
                R"({"name": "n", "value": "v"})"),
            ROW(TestHttpAuth, R"({"user": {"param": "u"}, "password": "p", "hosts": ["a", "b"]})",
                R"({"user": "u", "password": "p"})"),
            ROW(TestBrowser,
                R"({"startUrl": "https://x", "allowHosts": ["a", {"param": "h"}], "viewport": [1, 2], "locale": "fr", "timezone": {"param": "tz"}, "colorScheme": "dark", "permissions": ["geo"], "geolocation": {"latitude": 1, "longitude": 2}, "cookies": [{"name": "n", "value": "v"}], "httpAuth": {"user": "u", "password": "p"}})",
                R"({"startUrl": "https://x"})"),
            ROW(TestDesktop,
                R"({"app": "calc", "args": ["-a", {"param": "p"}], "allowHosts": ["h"]})",
                R"({"app": "calc"})"),
            ROW(Test,
                R"({"timeout": "30s", "selector": )" SEL
                R"(, "environments": ["prod-*"], "browser": {"startUrl": "u"}, "desktop": {"app": "a"}, "evidence": "always", "secrets": {"a": {"secretRef": "S"}, "b": {"required": true}}, "params": {"p": {"type": "integer", "default": 3}}, "imports": ["m"], "script": "x", "files": {"a.txt": {"text": "hi"}, "b.bin": {"base64": "aGk="}}})",
                R"({"timeout": "30s", "script": ""})"),
            ROW(TestModule, R"({"script": "export const a = 1;"})", R"({"script": ""})"),
            ROW(Environment, R"({"selector": {}, "values": {"a": 1, "s": {"secretRef": "S"}}})",
                "{}"),
            ROW(Monitor,
                R"({"test": "t", "interval": "1m", "selector": )" SEL
                R"(, "timeout": "30s", "environment": "e", "params": {"a": [1, true]}})",
                R"({"test": "t", "interval": "1m", "selector": {}})"),
            ROW(Suite,
                R"({"tests": ["a*"], "testSelector": {"matchLabels": {"a": "b"}}, "setup": "s", "teardown": "t", "selector": )" SEL
                R"(, "environment": "e", "params": {"p": 1}, "matrix": {"k": [1, "a", 2.5]}, "matrixExclude": [{"k": 1}], "cases": [{"name": "c", "params": {"x": true}}], "quarantine": ["q"], "retries": 2, "maxParallel": 0, "failFast": true, "schedule": "0 * * * *", "timezone": "UTC", "notify": [{"kind": "github", "url": "u"}]})",
                "{}"),
            ROW(SuiteNotify,
                R"({"kind": "gitlab", "url": "u", "on": ["failed"], "secretRef": "S", "repo": "r", "context": "c"})",
                R"({"kind": "webhook", "url": "u"})"),
            ROW(SuiteCaseRow, R"({"name": "c", "params": {"a": "b"}})", R"({"name": "c"})"),
            ROW(Usage,
                R"({"selector": )" SEL
                R"(, "interval": "1h", "port": 65535, "products": [{"name": "p", "match": ["*"]}], "apps": {"unmapped": "drop"}, "web": {"domains": ["*.x"]}})",
                R"({"selector": {}, "interval": "1h", "port": 0})"),
            ROW(Product, R"({"name": "p", "match": ["a", "b"]})", R"({"name": "p", "match": []})"),
            ROW(UsageApps, R"({"unmapped": "bucket"})", "{}"),
            ROW(UsageWeb, R"({"domains": ["a"], "idleThreshold": "5m"})", R"({"domains": []})"),
            ROW(Secret,
                R"({"minAssurance": "high", "grant": )" SEL
                R"(, "constraints": {"charset": "printable", "maxLength": 64}, "source": {"connection": "c", "path": "p", "key": "k"}, "allowInUnreviewed": true})",
                R"({"grant": {}})"),
            ROW(SecretSource, R"({"connection": "c", "path": "p", "key": "k"})",
                R"({"connection": "c", "path": "p"})"),
            ROW(SecretConstraints, R"({"charset": "printable", "maxLength": 4294967295})", "{}"),
            ROW(Targets,
                R"({"usableBy": {"teams": ["a"]}, "key": "name", "attrs": {"site": "x"}, "max": 5, "limits": {"removedMin": 1}, "source": {"hosts": {"selector": {}}}})",
                R"({"source": {}})"),
            ROW(UsableBy, R"({"teams": ["a", "a"]})", "{}"),
            ROW(TargetLimits, R"({"removedPercent": 10, "removedMin": 0})", "{}"),
            ROW(TargetSource,
                R"({"connection": "c", "object": "record:host", "networkView": "v", "networks": ["10.0.0.0/8"], "networkAttrs": {"a": "b"}, "name": "n*", "dnsView": "d", "hosts": {"selector": )" SEL
                R"(}})",
                "{}"),
            ROW(HostsSource, R"({"selector": )" SEL R"(})", R"({"selector": {}})"),
            ROW(Pipeline,
                R"({"layer": "l", "inputs": {"web": {"source": "s", "profile": "prometheus-remote-write", "url": "u", "username": "n", "password": {"secretRef": "S"}, "usableBy": {"teams": ["t"]}, "senders": {}}}})",
                R"({"layer": "l", "inputs": {}})"),
            ROW(PublishedInput,
                R"({"source": "s", "profile": "prometheus-remote-write", "url": "u", "username": "n", "password": {"secretRef": "S"}, "usableBy": {"teams": ["t"]}, "senders": )" SEL
                R"(})",
                R"({"source": "s", "profile": "prometheus-remote-write", "url": "u", "username": "n", "password": {"secretRef": "S"}, "senders": {}})"),
            ROW(SecretRef, R"({"secretRef": "S"})", R"({"secretRef": ""})"),
            ROW(Attachment,
                R"({"agentKind": "alloy", "pipeline": "p", "input": "i", "selector": )" SEL
                R"(, "measurements": ["cpu"], "enabled": true})",
                R"({"pipeline": "p", "input": "i", "selector": {}})"),
            ROW(RolloutPolicy,
                R"({"appliesTo": {"agentKinds": ["telegraf", "alloy"]}, "stages": [{"name": "s", "selector": {}}], "guardrails": {"minInSyncRatio": 1}})",
                R"({"appliesTo": {"agentKinds": []}, "stages": []})"),
            ROW(AppliesTo,
                R"({"agentKinds": ["elastic-agent", "orvelle-agent", "vector", "logstash"]})",
                R"({"agentKinds": []})"),
            ROW(Stage,
                R"({"name": "s", "selector": )" SEL
                R"(, "bakeTime": "1h", "windows": [{"days": ["mon"], "from": "09:00", "to": "17:00", "timeZone": "UTC"}], "approval": true})",
                R"({"name": "s", "selector": {}})"),
            ROW(Window, R"({"days": ["mon", "tue"], "from": "a", "to": "b", "timeZone": "UTC"})",
                R"({"days": [], "from": "", "to": "", "timeZone": ""})"),
            ROW(Guardrails,
                R"({"minInSyncRatio": 0.5, "maxHealthRegression": 0.1, "maxNotReporting": 1e-7})",
                "{}"),
            ROW(ApprovalPolicy,
                R"({"anyHost": )" SEL
                R"(, "requireExternalRef": true, "externalRefPattern": "CHG-\\d+"})",
                R"({"anyHost": {}})"),
            ROW(Placement,
                R"({"among": )" SEL
                R"(, "count": 3, "spread": "zone", "label": {"role": "x"}, "grace": "5m"})",
                R"({"among": {}, "count": 0, "label": {}})"),
            ROW(Workload,
                R"({"connector": "c", "agentKind": "vector", "version": "1", "image": "i", "replicas": 0, "labels": {"a": "b"}, "podAnnotations": {"c": "d"}, "ports": [{"name": "p", "port": 80}], "resources": {}, "persistence": {"size": "1Gi"}, "volumes": [{"name": "v", "mountPath": "/m"}], "maxUnavailable": 1, "nodeSelector": {"n": "s"}, "tolerations": [{}], "priorityClassName": "high", "topologySpread": [{"topologyKey": "zone"}], "env": [{"name": "E"}], "podMonitor": {"port": "m"}})", R"({"connector": "c", "agentKind": "telegraf", "version": "1"})"),
            ROW(WorkloadPort,
                R"({"name": "p", "port": 65535, "protocol": "TCP", "routes": [{"name": "r", "host": "h"}, {}]})",
                R"({"name": "p", "port": 0})"),
            ROW(WorkloadRoute, R"({"name": "r", "host": "h"})", "{}"),
            ROW(WorkloadResources, R"({"requests": {"cpu": "1"}, "limits": {"memory": "1Gi"}})",
                "{}"),
            ROW(WorkloadPersistence, R"({"size": "1Gi", "storageClass": "fast"})",
                R"({"size": ""})"),
            ROW(WorkloadVolume,
                R"({"name": "v", "mountPath": "/m", "readOnly": false, "configMap": "c", "secret": "s", "persistentVolumeClaim": "p", "emptyDir": {}, "projected": {"sources": []}})",
                R"({"name": "v", "mountPath": "/m"})"),
            ROW(WorkloadEmptyDir, R"({"sizeLimit": "1Gi", "medium": "Memory"})", "{}"),
            ROW(WorkloadProjected,
                R"({"sources": [{"configMap": {"name": "c"}, "secret": {"name": "s", "optional": false}, "downwardAPI": {"items": []}}]})",
                R"({"sources": []})"),
            ROW(WorkloadProjection,
                R"({"configMap": {"name": "c", "items": [{"key": "k", "path": "p"}]}, "secret": {"name": "s"}, "downwardAPI": {"items": [{"path": "p", "fieldPath": "f"}]}})",
                "{}"),
            ROW(WorkloadProjectedObject,
                R"({"name": "c", "items": [{"key": "k", "path": "p"}], "optional": true})",
                R"({"name": "c"})"),
            ROW(WorkloadKeyPath, R"({"key": "k", "path": "p"})", R"({"key": "", "path": ""})"),
            ROW(WorkloadDownwardApi, R"({"items": [{"path": "p", "fieldPath": "f"}]})",
                R"({"items": []})"),
            ROW(WorkloadFieldPath, R"({"path": "p", "fieldPath": "f"})",
                R"({"path": "", "fieldPath": ""})"),
            ROW(Toleration,
                R"({"key": "k", "operator": "Equal", "value": "v", "effect": "NoSchedule"})", "{}"),
            ROW(WorkloadSpread,
                R"({"topologyKey": "zone", "maxSkew": 0, "whenUnsatisfiable": "x"})",
                R"({"topologyKey": "zone"})"),
            ROW(WorkloadEnv,
                R"({"name": "E", "value": "v", "valueFrom": {"fieldRef": {"fieldPath": "f"}}})",
                R"({"name": "E"})"),
            ROW(WorkloadEnvSource,
                R"({"configMapKeyRef": {"name": "n", "key": "k", "optional": false}, "secretKeyRef": {"name": "n", "key": "k"}, "fieldRef": {"fieldPath": "f"}, "resourceFieldRef": {"resource": "r", "divisor": "1m"}})",
                "{}"),
            ROW(WorkloadKeyRef, R"({"name": "n", "key": "k", "optional": true})",
                R"({"name": "n", "key": "k"})"),
            ROW(WorkloadFieldRef, R"({"fieldPath": "metadata.name"})", R"({"fieldPath": ""})"),
            ROW(WorkloadResourceFieldRef, R"({"resource": "r", "divisor": "1"})",
                R"({"resource": "r"})"),
            ROW(WorkloadPodMonitor,
                R"({"port": "m", "path": "/metrics", "interval": "30s", "scrapeTimeout": "10s"})",
                R"({"port": "m"})"),
            ROW(Tap,
                R"({"enabled": true, "maxSeconds": 60, "maxEvents": 100, "redact": ["password"]})",
                "{}"),
            ROW(AgentTelemetry, R"({"enabled": false, "interval": "1m", "selector": )" SEL R"(})",
                "{}"),
            ROW(Heartbeat, R"({"interval": "1m", "logLevel": "info", "logLimit": 10})", "{}"),
            ROW(HeartbeatStatus, R"({"fail": "5m", "warn": "1m"})", "{}"),
            ROW(LogstashHeartbeat, R"({"interval": "1m", "caFile": "/ca.pem"})", "{}"),
            ROW(TelegrafSettings,
                R"({"watchInterval": "10s", "heartbeat": {}, "status": {"fail": "x"}, "telemetry": {}, "projectedLabels": ["a"], "hostTag": "inventory", "tap": {}})",
                "{}"),
            ROW(ElasticSettings,
                R"({"pollTimeout": "1m", "projectedLabels": ["a"], "upgradeSourceUri": "https://x"})",
                "{}"),
            ROW(VectorSettings,
                R"({"pollInterval": "1m", "heartbeat": {"logLimit": 0}, "projectedLabels": ["a"], "telemetry": {"enabled": false}, "tap": {"redact": ["k"]}})",
                "{}"),
            ROW(LogstashSettings,
                R"({"pollInterval": "1m", "heartbeat": {"caFile": "c"}, "projectedLabels": ["a"], "tap": {"enabled": true}})",
                "{}"),
            ROW(AlloySettings,
                R"({"pollInterval": "10s", "stabilityLevel": "public-preview", "communityComponents": true, "heartbeat": {"interval": "1m"}, "projectedLabels": ["a"], "tap": {}})",
                "{}"),
            ROW(TestSettings,
                R"({"metricLabels": ["a"], "failedRunsKept": 0, "passedRunsKept": 1, "suiteRunsKept": 2})",
                "{}"),
            ROW(UsageSettings, R"({"metricLabels": ["a", "a"]})", "{}"),
            ROW(RetentionSettings,
                R"({"statusEvents": "1d", "agentLogs": "2d", "secretDeliveries": "3d", "artifactsUnreferenced": "4d", "silentAgents": "5d", "diagnostics": "6d"})",
                "{}"),
            ROW(AssistantSettings, R"({"defaultModel": "m", "promptAddendum": "p", "mcp": true})",
                "{}"),
            ROW(AlertingSettings,
                R"({"labels": ["a"], "requiredTags": ["b"], "requiredAnyTags": ["c"], "forbiddenTags": ["d"], "forbiddenAlertLabels": ["e"]})",
                "{}"),
};

#undef ROW
#undef SEL

// Each row is checked twice, full then minimal, so both fully populated and default-heavy records
// go through the writer.
TEST(RoundTrip, FullAndMinimalInstanceOfEveryRecord) {
  for (const auto& row : rows) {
    // expect_round_trip's messages show only the body or written JSON, so the trace adds the
    // record name to any failure raised in this iteration.
    SCOPED_TRACE(row.record);
    // A failure in the full body does not skip the minimal one: expect_round_trip uses ASSERT only
    // for its second read, and that returns from the helper alone.
    row.check(row.full);
    // Whatever the writer emits for fields the minimal body left out must read back to the same
    // record, and writing that record again must give the same JSON.
    row.check(row.minimal);
  }
}

// OV_SPEC_RECORDS calls its argument once per record; the check runs one way only, so each listed
// record needs a row, while a row whose name is not listed goes unflagged.
TEST(RoundTrip, CoversEveryRecord) {
  // The string_view keys point at the string literals made by #R, which last for the whole
  // program.
  std::set<std::string_view> covered;
  // Repeated names collapse in the set, so a record given two rows counts once.
  for (const auto& row : rows) covered.insert(row.record);
// The variadic tail absorbs whatever other arguments each record entry carries; only the name is
// used, stringized for both the lookup and the failure message.
#define OV_NAME(R, ...) EXPECT_TRUE(covered.contains(#R)) << #R;
  // Expands to one EXPECT_TRUE per record, so a missing row reports that record's name.
  OV_SPEC_RECORDS(OV_NAME)
#undef OV_NAME
}

}  // namespace
}  // namespace ov::spec_codec::testing
