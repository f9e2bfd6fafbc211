#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

// A Workload that passes every rule, with `extra` lines added to its spec table.
std::string workload(std::string_view extra = "") {
  return "[spec]\nconnector = \"prod-eu.c1/agents\"\nagentKind = \"vector\"\nversion = "
         "\"0.39.0\"\n" +
         std::string(extra);
}

// The findings of a Workload named `name` with `body`.
Findings findings_named(std::string_view name, std::string_view body) {
  return findings_at("workloads/a.toml",
                     object_text("Workload", body,
                                 "name = \"" + std::string(name) + "\"\nowner = \"team\"\n"));
}

TEST(WorkloadRules, IdentityImageAndScale) {
  const std::string connector = "workload.connector | connector ";
  const std::string version = "workload.version | version ";
  const std::string image =
      "workload.image | image is a repository without tag or digest | spec.image";
  const auto with = [](std::string connector, std::string rest = "") {
    return "[spec]\nconnector = \"" + connector + "\"\nagentKind = \"vector\"\nversion = " +
           "\"0.39.0\"\n" + rest;
  };
  expect_findings(
      "Workload",
      {
          {workload(), {}},
          {with("prod"), {connector + "\"prod\" is not <cluster>/<namespace> | spec.connector"}},
          {with("prod/Agents"),
           {connector + "\"prod/Agents\" is not <cluster>/<namespace> | spec.connector"}},
          {with("prod/a/b"),
           {connector + "\"prod/a/b\" is not <cluster>/<namespace> | spec.connector"}},
          {with("-prod/agents"),
           {connector + "\"-prod/agents\" is not <cluster>/<namespace> | spec.connector"}},
          // Empty pieces pass: a lone "/" and an empty dotted piece are accepted.
          {with("/"), {}},
          {with("a..b/ns"), {}},
          {"[spec]\nconnector = \"c/n\"\nagentKind = \"telegraf\"\nversion = \"0.39.0 \"\n"
           "replicas = 101\nimage = \"timberio/vector:0.39\"\n",
           {"workload.agent_kind | Workloads run Vector | spec.agentKind",
            version + "\"0.39.0 \" is not a Vector version | spec.version", image,
            "workload.replicas | replicas is at most 100 | spec.replicas"}},
          {"[spec]\nconnector = \"c/n\"\nagentKind = \"vector\"\nversion = \"x.y\"\n",
           {version + "\"x.y\" is not a Vector version | spec.version"}},
          {workload("image = \"timberio/vector\"\nreplicas = 100\n"), {}},
          {workload("replicas = 0\n"), {}},
          {workload("image = \"\"\n"), {image}},
          {workload("image = \"repo@sha256:ab\"\n"), {image}},
          {workload("image = \"repo name\"\n"), {image}},
      });

  const std::string bad_name =
      "workload.name | a Workload's name is a DNS label of at most 52 characters | metadata.name";
  EXPECT_EQ(findings_named(std::string(52, 'a'), workload()), Findings{});
  EXPECT_EQ(findings_named(std::string(53, 'a'), workload()), Findings{bad_name});
  // Names the common rules refuse as well still get the Workload's own finding.
  for (const char* name : {"Edge", "-edge", "a.b"}) {
    const Findings got = findings_named(name, workload());
    EXPECT_NE(std::find(got.begin(), got.end(), bad_name), got.end()) << name;
  }
}

TEST(WorkloadRules, LabelsAnnotationsAndScheduling) {
  const std::string spread =
      "workload.topology_spread | topologySpread \"zone\": a label key, maxSkew 1 to 10, "
      "whenUnsatisfiable ScheduleAnyway or DoNotSchedule | spec.topologySpread";
  const std::string toleration =
      "workload.toleration | a toleration's operator is Equal or Exists, its effect NoSchedule, "
      "PreferNoSchedule or NoExecute | spec.tolerations";
  expect_findings(
      "Workload",
      {
          // The reserved-prefix pass runs over every label before the validity pass.
          {workload("labels = { \"k8s.app\" = \"x\", \"K8s.app\" = \"y\", \"k8s.Bad\" = \"z\" }\n"),
           {"workload.labels | label \"k8s.Bad\": k8s.* labels come from the connector | spec.labels",
            "workload.labels | label \"k8s.app\": k8s.* labels come from the connector | spec.labels",
            "workload.labels | invalid label \"K8s.app\" | spec.labels",
            "workload.labels | invalid label \"k8s.Bad\" | spec.labels"}},
          {workload("labels = { app = \"a\\u0007\" }\n"),
           {"workload.labels | invalid label \"app\" | spec.labels"}},
          {workload("podAnnotations = { \"seccomp.security.alpha.kubernetes.io/pod\" = \"x\", "
                    "\"Bad Key\" = \"y\", \"orvelle.com/owner\" = \"z\", \"prometheus.io/port\" = "
                    "\"9\" }\n"),
           {"workload.pod_annotations | annotation \"Bad Key\" is not a key like "
            "example.com/name | spec.podAnnotations",
            "workload.pod_annotations | annotation \"orvelle.com/owner\" is the connector's or "
            "changes the pods' security profile | spec.podAnnotations",
            "workload.pod_annotations | annotation \"seccomp.security.alpha.kubernetes.io/pod\" "
            "is the connector's or changes the pods' security profile | spec.podAnnotations"}},
          {workload("topologySpread = [{ topologyKey = \"zone\", maxSkew = 1 }, "
                    "{ topologyKey = \"zone\", maxSkew = 10, whenUnsatisfiable = \"DoNotSchedule\" }]\n"),
           {}},
          {workload("topologySpread = [{ topologyKey = \"zone\", maxSkew = 0 }, "
                    "{ topologyKey = \"zone\", maxSkew = 11 }, "
                    "{ topologyKey = \"zone\", whenUnsatisfiable = \"scheduleAnyway\" }]\n"),
           {spread, spread, spread}},
          // Every condition broken at once is still one finding.
          {workload("topologySpread = [{ topologyKey = \"Bad Key\", maxSkew = 0, "
                    "whenUnsatisfiable = \"x\" }]\n"),
           {"workload.topology_spread | topologySpread \"Bad Key\": a label key, maxSkew 1 to 10, "
            "whenUnsatisfiable ScheduleAnyway or DoNotSchedule | spec.topologySpread"}},
          {workload("tolerations = [{ key = \"k\", value = \"v\" }, { operator = \"Exists\", "
                    "effect = \"NoExecute\" }, { operator = \"exists\" }, { effect = \"Never\" }, "
                    "{ operator = \"In\", effect = \"Never\" }]\npriorityClassName = \"high.a\"\n"),
           {toleration, toleration, toleration}},
          {workload("priorityClassName = \"High\"\n"),
           {"workload.priority_class | priorityClassName is a DNS name | spec.priorityClassName"}},
      });
}

TEST(WorkloadRules, PortsRoutesAndPodMonitor) {
  const auto port_name = [](std::string name) {
    return "workload.port | port name \"" + name +
           "\" must be a unique DNS label of at most 15 characters | spec.ports";
  };
  const auto route_name = [](std::string name) {
    return "workload.route | route name \"" + name +
           "\" must be a unique DNS label of at most 63 characters | spec.ports";
  };
  const std::string p16(16, 'p');
  expect_findings(
      "Workload",
      {
          // The second "metrics" is refused, the first entered the set: the monitor passes.
          {workload("ports = [{ name = \"metrics\", port = 9598 }, { name = \"metrics\", port = 9599 "
                    "}]\npodMonitor = { port = \"metrics\", path = \"/metrics\", interval = \"30s\", "
                    "scrapeTimeout = \"10s\" }\n"),
           {port_name("metrics")}},
          {workload("ports = [{ name = \"" + p16 + "\", port = 1 }]\npodMonitor = { port = \"" +
                    p16 + "\" }\n"),
           {port_name(p16), "workload.pod_monitor | podMonitor port \"" + p16 +
                                "\" is not one of the Workload's ports | spec.podMonitor.port"}},
          {workload("ports = [{ name = \"a\", port = 8686 }, { name = \"b\", port = 0 }, "
                    "{ name = \"c\", port = 8687 }, { name = \"d\", port = 65535 }]\n"),
           {"workload.port | port 8686 is not available (8686 is the Vector API's) | spec.ports",
            "workload.port | port 0 is not available (8686 is the Vector API's) | spec.ports"}},
          {workload("ports = [{ name = \"a\", port = 1, protocol = \"UDP\" }, "
                    "{ name = \"b\", port = 2, protocol = \"UDP\", routes = [{}] }, "
                    "{ name = \"c\", port = 3, protocol = \"tcp\" }, "
                    "{ name = \"d\", port = 4, protocol = \"TCP\", routes = [{ host = \"\" }] }]\n"),
           {"workload.port | protocol \"UDP\": TCP, or UDP without routes | spec.ports",
            "workload.port | protocol \"tcp\": TCP, or UDP without routes | spec.ports"}},
          // Unnamed routes take "{workload}-{port}"; names are unique over the Workload.
          {workload("ports = [{ name = \"web\", port = 80, routes = [{}, {}] }, "
                    "{ name = \"metrics\", port = 81, routes = [{}, { name = \"x\" }] }, "
                    "{ name = \"other\", port = 82, routes = [{ name = \"x\", host = \"Up.example\" "
                    "}] }]\n"),
           {route_name("a-web"), route_name("x"),
            "workload.route | route host \"Up.example\" is not a DNS name | spec.ports"}},
          {workload("ports = [{ name = \"a\", port = 1, routes = [{ name = \"-x\" }, { host = \"" +
                    std::string(64, 'h') + ".example\" }] }]\n"),
           {route_name("-x"), "workload.route | route host \"" + std::string(64, 'h') +
                                  ".example\" is not a DNS name | spec.ports"}},
          {workload("ports = [{ name = \"web\", port = 80 }]\npodMonitor = { port = \"web\", path = "
                    "\"/my metrics\", interval = \"1d\", scrapeTimeout = \"1.5s\" }\n"),
           {"workload.pod_monitor | podMonitor path is an absolute URL path | spec.podMonitor.path",
            "workload.pod_monitor | podMonitor interval \"1d\" is not a duration like 30s or 1m | "
            "spec.podMonitor.interval",
            "workload.pod_monitor | podMonitor scrapeTimeout \"1.5s\" is not a duration like 30s "
            "or 1m | spec.podMonitor.scrapeTimeout"}},
          {workload("ports = [{ name = \"web\", port = 80 }]\npodMonitor = { port = \"web\", path = "
                    "\"metrics\", interval = \"\" }\n"),
           {"workload.pod_monitor | podMonitor path is an absolute URL path | spec.podMonitor.path"}},
      });

  // A 50-character Workload name and a 15-character port name make a 66-character route name.
  const std::string n50(50, 'w');
  EXPECT_EQ(findings_named(n50, workload("ports = [{ name = \"" + std::string(15, 'p') +
                                         "\", port = 1, routes = [{}] }]\n")),
            Findings{route_name(n50 + "-" + std::string(15, 'p'))});
  // With a Workload name already refused, the unnamed route is only held to uniqueness.
  const Findings bad_name = findings_named("Edge", workload());
  EXPECT_EQ(findings_named("Edge", workload("ports = [{ name = \"web\", port = 1, routes = [{}, "
                                            "{}] }]\n")),
            [&] {
              Findings want = bad_name;
              want.push_back(route_name("Edge-web"));
              return want;
            }());
}

TEST(WorkloadRules, Environment) {
  const auto unique = [](std::string name) {
    return "workload.env | env name \"" + name + "\" must be a unique identifier | spec.env";
  };
  const auto reserved = [](std::string name) {
    return "workload.env | env name \"" + name +
           "\": VECTOR_*, ORVELLE_* and LD_* are reserved | spec.env";
  };
  const auto source = [](std::string name, std::string complaint) {
    return "workload.env | env \"" + name + "\": " + complaint + " | spec.env";
  };
  const std::string exactly_one =
      "valueFrom names exactly one of configMapKeyRef, secretKeyRef, fieldRef, resourceFieldRef";
  const std::string resource =
      ": limits or requests of cpu, memory, ephemeral-storage, a quantity as divisor";
  expect_findings(
      "Workload",
      {
          {workload("env = [{ name = \"_X\", value = \"\" }, { name = \"A1\", value = \"1\" }, "
                    "{ name = \"a_b\", valueFrom = { secretKeyRef = { name = \"db-creds\", key = "
                    "\"url\" } } }, { name = \"vector_log\", value = \"x\" }, { name = \"LD\", "
                    "value = \"x\" }]\n"),
           {}},
          // A reserved name enters the set, so its repetition is also refused.
          {workload("env = [{ name = \"VECTOR_LOG\", value = \"a\" }, { name = \"VECTOR_LOG\", "
                    "value = \"b\" }, { name = \"ORVELLE_TOKEN\", value = \"c\" }, { name = "
                    "\"LD_PRELOAD\", value = \"d\" }]\n"),
           {reserved("VECTOR_LOG"), unique("VECTOR_LOG"), reserved("ORVELLE_TOKEN"),
            reserved("LD_PRELOAD")}},
          {workload("env = [{ name = \"1X\" }, { name = \"X-Y\", value = \"a\", valueFrom = { "
                    "fieldRef = { fieldPath = \"spec.nodeName\" } } }, { name = \"\", valueFrom = "
                    "{} }]\n"),
           {unique("1X"), source("1X", "names value or valueFrom"), unique("X-Y"),
            source("X-Y", "names value or valueFrom, not both"), unique(""),
            source("", exactly_one)}},
          {workload("env = [{ name = \"A\", valueFrom = { configMapKeyRef = { name = \"c\", key = "
                    "\"k\" }, fieldRef = { fieldPath = \"spec.nodeName\" } } }, { name = \"B\", "
                    "valueFrom = { secretKeyRef = { name = \"Db\", key = \"..\" } } }, { name = "
                    "\"C\", valueFrom = { fieldRef = { fieldPath = \"status.phase\" } } }, { name "
                    "= \"D\", valueFrom = { fieldRef = { fieldPath = \"metadata.labels['app']\" } "
                    "} }, { name = \"E\", valueFrom = { resourceFieldRef = { resource = \"cpu\" } "
                    "} }, { name = \"F\", valueFrom = { resourceFieldRef = { resource = "
                    "\"limits.cpu\", divisor = \"1x\" } } }, { name = \"G\", valueFrom = { "
                    "resourceFieldRef = { resource = \"limits.cpu\", divisor = \"1m\" } } }]\n"),
           {source("A", exactly_one), source("B", "\"Db\"/\"..\" is not an object name and key"),
            source("C", "fieldRef \"status.phase\" is not a pod field of the downward API"),
            source("E", "resourceFieldRef \"cpu\"" + resource),
            source("F", "resourceFieldRef \"limits.cpu\"" + resource)}},
      });
}

TEST(WorkloadRules, ResourcesPersistenceAndVolumes) {
  const std::string mount_tail =
      "\" must be absolute and outside /etc/vector, /var/lib/vector, /var/run/secrets, /tmp | "
      "spec.volumes";
  const auto mount = [&](std::string path) {
    return "workload.volume | mountPath \"" + path + mount_tail;
  };
  const auto vol = [](std::string name, std::string complaint) {
    return "workload.volume | volume \"" + name + "\": " + complaint + " | spec.volumes";
  };
  const auto kind = [](std::string name) {
    return "workload.volume | volume \"" + name +
           "\" names exactly one of configMap, secret, persistentVolumeClaim, emptyDir, "
           "projected | spec.volumes";
  };
  const auto vname = [](std::string name) {
    return "workload.volume | volume name \"" + name +
           "\" is reserved, repeated or no DNS label | spec.volumes";
  };
  const std::string projected_object = "an object name, keys and relative paths without ..";
  const std::string downward =
      "projected downwardAPI: relative paths and metadata fields (name, namespace, uid, labels, "
      "annotations)";
  expect_findings(
      "Workload",
      {
          {workload("resources = { requests = { cpu = \"500m\", memory = \"256Mi\" }, limits = { "
                    "ephemeral-storage = \"1Gi\" } }\npersistence = { size = \"10Gi\", "
                    "storageClass = \"\" }\n"),
           {}},
          // Requests before limits, each in key order.
          {workload("resources = { requests = { gpu = \"1\", memory = \"1GB\" }, limits = { CPU = "
                    "\"1\", cpu = \"1 core\" } }\npersistence = { size = \"10GB\", storageClass = "
                    "\"Fast\" }\n"),
           {"workload.resources | gpu = \"1\": cpu, memory or ephemeral-storage with a quantity | "
            "spec.resources",
            "workload.resources | memory = \"1GB\": cpu, memory or ephemeral-storage with a "
            "quantity | spec.resources",
            "workload.resources | CPU = \"1\": cpu, memory or ephemeral-storage with a quantity | "
            "spec.resources",
            "workload.resources | cpu = \"1 core\": cpu, memory or ephemeral-storage with a "
            "quantity | spec.resources",
            "workload.persistence | size \"10GB\" is not a quantity | spec.persistence.size",
            "workload.persistence | storageClass is a DNS name | spec.persistence.storageClass"}},
          {workload("volumes = [{ name = \"tmp\", mountPath = \"/opt/a\", emptyDir = {} }, "
                    "{ name = \"config\", mountPath = \"/etc/vectorx\", configMap = \"c\" }, "
                    "{ name = \"config\", mountPath = \"/tmpdata\", secret = \"s\" }, "
                    "{ name = \"" + std::string(64, 'v') + "\", mountPath = \"/opt/data\", "
                    "persistentVolumeClaim = \"p\" }]\n"),
           {vname("tmp"), vname("config"), vname(std::string(64, 'v'))}},
          // Two sources: the kind finding, and the first bad object name alone.
          {workload("volumes = [{ name = \"a\", mountPath = \"/a\", configMap = \"Bad\", secret = "
                    "\"Worse\" }, { name = \"b\", mountPath = \"/b\" }]\n"),
           {kind("a"), "workload.volume | volume \"a\": the object is a DNS name | spec.volumes",
            kind("b")}},
          // The sizeLimit complaint wins over medium.
          {workload("volumes = [{ name = \"a\", mountPath = \"/a\", emptyDir = { sizeLimit = \"1 "
                    "gigabyte\", medium = \"memory\" } }, { name = \"b\", mountPath = \"/b\", "
                    "emptyDir = { medium = \"memory\" } }, { name = \"c\", mountPath = \"/c\", "
                    "emptyDir = { medium = \"Memory\", sizeLimit = \"1Gi\" } }]\n"),
           {vol("a", "emptyDir sizeLimit is not a quantity"),
            vol("b", "emptyDir medium is Memory or left out")}},
          {workload("volumes = [{ name = \"a\", mountPath = \"/a\", projected = { sources = [] } }, "
                    "{ name = \"b\", mountPath = \"/b\", projected = { sources = [{ configMap = { "
                    "name = \"c\" }, downwardAPI = { items = [] } }] } }, "
                    "{ name = \"c\", mountPath = \"/c\", projected = { sources = [{ configMap = { "
                    "name = \"c\", items = [{ key = \"app.conf\", path = \"conf/app.conf\" }] } }, "
                    "{ secret = { name = \"s\", items = [{ key = \"k\", path = \"../x\" }] } }] } }, "
                    "{ name = \"d\", mountPath = \"/d\", projected = { sources = [{ downwardAPI = { "
                    "items = [] } }] } }, "
                    "{ name = \"e\", mountPath = \"/e\", projected = { sources = [{ downwardAPI = { "
                    "items = [{ path = \"n\", fieldPath = \"spec.nodeName\" }] } }] } }, "
                    "{ name = \"f\", mountPath = \"/f\", projected = { sources = [{ downwardAPI = { "
                    "items = [{ path = \"l\", fieldPath = \"metadata.labels\" }] } }] } }]\n"),
           {vol("a", "projected has no sources"),
            vol("b", "a projected source names exactly one of configMap, secret, downwardAPI"),
            vol("c", "projected \"s\": " + projected_object), vol("d", downward),
            vol("e", downward)}},
          // emptyDir and projected together: the kind finding, and both sources judged.
          {workload("volumes = [{ name = \"a\", mountPath = \"/a\", emptyDir = { medium = \"Memory\" "
                    "}, projected = { sources = [] } }]\n"),
           {kind("a"), vol("a", "projected has no sources")}},
          {workload("volumes = [{ name = \"a\", mountPath = \"/etc/vector\", emptyDir = {} }, "
                    "{ name = \"b\", mountPath = \"/etc/vector/extra\", emptyDir = {} }, "
                    "{ name = \"c\", mountPath = \"/tmp\", emptyDir = {} }, "
                    "{ name = \"d\", mountPath = \"/var/run/secrets/token\", emptyDir = {} }, "
                    "{ name = \"e\", mountPath = \"relative\", emptyDir = {} }, "
                    "{ name = \"f\", mountPath = \"\", emptyDir = {} }, "
                    "{ name = \"g\", mountPath = \"/a/../b\", emptyDir = {} }]\n"),
           {mount("/etc/vector"), mount("/etc/vector/extra"), mount("/tmp"),
            mount("/var/run/secrets/token"), mount("relative"), mount(""), mount("/a/../b")}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
