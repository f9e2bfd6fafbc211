// Whole files as operators write them: each passes the loader untouched, and a broken copy is
// refused with its findings sorted by message.

#include <gtest/gtest.h>

#include "ov/spec/loader.hpp"
#include "checks.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

// The loader's findings for `text` at `path`, as the loader orders them.
Findings load_findings(std::string_view path, std::string_view text) {
  // load_file's result converts to true on success, and then there is nothing to report. Otherwise
  // each diagnostic in error() is rendered by show into the one-line text the expectations compare
  // against.
  auto loaded = load_file(path, text);
  if (loaded) return {};
  Findings out;
  for (const auto& d : loaded.error()) out.push_back(show(d));
  return out;
}

// `text` with the first `from` replaced by `to`; fails the test when `from` is absent.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  // EXPECT_NE records the failure but lets the test continue, so the guard below is still needed:
  // replace at npos would throw std::out_of_range.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Modelled on the Kubernetes pod examples: projected volumes with configMap, secret and
// downwardAPI items, fieldRef and resourceFieldRef with a divisor, tolerations and topology
// spread.
const std::string workload = R"(apiVersion = "v1"
kind = "Workload"

[metadata]
name = "edge"
owner = "platform"
labels = { tier = "edge" }

[spec]
connector = "prod-eu.c1/agents"
agentKind = "vector"
version = "0.39.0"
image = "registry.example.com/timberio/vector"
replicas = 3
labels = { app = "edge-vector", "app.kubernetes.io/part-of" = "telemetry" }
podAnnotations = { "prometheus.io/scrape" = "true" }
priorityClassName = "telemetry-high"
tolerations = [
  { key = "dedicated", operator = "Equal", value = "telemetry", effect = "NoSchedule" },
  { operator = "Exists", effect = "NoExecute" },
]
topologySpread = [{ topologyKey = "topology.kubernetes.io/zone", maxSkew = 1, whenUnsatisfiable = "ScheduleAnyway" }]
ports = [
  { name = "syslog", port = 5140, protocol = "UDP" },
  { name = "http", port = 8080, protocol = "TCP", routes = [{}, { name = "ingest", host = "ingest.example.com" }] },
  { name = "metrics", port = 9598 },
]
env = [
  { name = "LOG_FORMAT_HINT", value = "json" },
  { name = "MY_NODE_NAME", valueFrom = { fieldRef = { fieldPath = "spec.nodeName" } } },
  { name = "MY_POD_IP", valueFrom = { fieldRef = { fieldPath = "status.podIP" } } },
  { name = "APP_LABEL", valueFrom = { fieldRef = { fieldPath = "metadata.labels['app']" } } },
  { name = "MY_CPU_LIMIT", valueFrom = { resourceFieldRef = { resource = "limits.cpu", divisor = "1m" } } },
  { name = "MY_MEM_REQUEST", valueFrom = { resourceFieldRef = { resource = "requests.memory", divisor = "1Mi" } } },
  { name = "SINK_TOKEN", valueFrom = { secretKeyRef = { name = "sink-credentials", key = "token" } } },
  { name = "LOG_LEVEL", valueFrom = { configMapKeyRef = { name = "vector-env", key = "log.level", optional = true } } },
]
podMonitor = { port = "metrics", path = "/metrics", interval = "30s", scrapeTimeout = "10s" }
resources = { requests = { cpu = "250m", memory = "256Mi" }, limits = { cpu = "1", memory = "1Gi", ephemeral-storage = "2Gi" } }
persistence = { size = "10Gi", storageClass = "fast-ssd" }

[[spec.volumes]]
name = "all-in-one"
mountPath = "/projected-volume"
readOnly = true
projected = { sources = [
  { secret = { name = "mysecret", items = [{ key = "username", path = "my-group/my-username" }] } },
  { downwardAPI = { items = [
    { path = "labels", fieldPath = "metadata.labels" },
    { path = "cpu_limit", fieldPath = "metadata.annotations['vector.dev/limit']" },
  ] } },
  { configMap = { name = "myconfigmap", items = [{ key = "config", path = "my-group/my-config" }] } },
] }

[[spec.volumes]]
name = "buffer"
mountPath = "/var/lib/buffer"
emptyDir = { sizeLimit = "500Mi", medium = "Memory" }

[[spec.volumes]]
name = "geoip"
mountPath = "/opt/geoip"
persistentVolumeClaim = "geoip-db"
)";

// A browser Test whose cross-references all resolve. httpAuth.password names the secrets entry
// basic, locale and one cookie value read the region param, and cookie domains fall inside
// allowHosts. The prefixed cookies carry no secure flag, yet they pass here.
const std::string browser_test = R"(apiVersion = "v1"
kind = "Test"

[metadata]
name = "checkout"
owner = "shop"

[spec]
timeout = "2m"
script = "export default async function () {}"

[spec.secrets]
basic = { secretRef = "shop_basic_auth" }

[spec.params]
region = { type = "string", default = "eu" }

[spec.browser]
startUrl = "https://shop.example.com/checkout"
allowHosts = ["*.shop.example.com", "cdn.example.net"]
viewport = { width = 1280, height = 800, deviceScaleFactor = 2.0 }
locale = { param = "region", format = "en-{}" }
timezone = "Europe/Berlin"
colorScheme = "dark"
permissions = ["geolocation", "clipboard-write"]
geolocation = { latitude = 52.52, longitude = 13.405, accuracy = 50.0 }
cookies = [
  { name = "__Host-session", value = "abc123", path = "/", httpOnly = true, sameSite = "Lax" },
  { name = "consent", value = "yes", domain = ".shop.example.com", sameSite = "None" },
  { name = "__Secure-region", value = { param = "region" }, domain = "cdn.example.net" },
]
httpAuth = { user = "shopper", password = "basic", hosts = ["*.shop.example.com", "shop.example.com"] }
)";

// A desktop Test whose args mix a plain string, an empty string and a param with a format, while
// allowHosts takes a param without one. The doubled backslashes are TOML escapes inside a basic
// string.
const std::string desktop_test = R"(apiVersion = "v1"
kind = "Test"

[metadata]
name = "notepad"
owner = "desk"

[spec]
timeout = "1m"
script = "export default async function () {}"
params = { file = { type = "string" } }

[spec.desktop]
app = "C:\\Windows\\notepad.exe"
args = ["/A", { param = "file", format = "C:\\temp\\{}.txt" }, ""]
allowHosts = ["updates.example.com", { param = "file" }]
)";

// Prefixes `spec` with a fixed Targets header, named routers and owned by net. The body must come
// last because everything after [spec] belongs to that table.
std::string targets_document(std::string_view spec) {
  return "apiVersion = \"v1\"\nkind = \"Targets\"\n\n[metadata]\nname = \"routers\"\nowner = "
         "\"net\"\n\n[spec]\n" +
         std::string(spec);
}

// A query source over two IPv4 networks with a max and removal limits; its attrs values use the
// extattrs. and network.extattrs. forms.
const std::string query_targets = targets_document(
    "max = 5000\nlimits = { removedPercent = 20, removedMin = 5 }\n"
    "attrs = { site = \"extattrs.Site\", region = \"network.extattrs.Region\" }\n"
    "source = { connection = \"grid-eu\", object = \"ipv4address\", networkView = \"default\", "
    "networks = [\"10.20.0.0/16\", \"192.168.7.0/24\"] }\n");
// Host records matched by a name pattern within a DNS view.
const std::string host_targets = targets_document(
    "attrs = { site = \"extattrs.Site\" }\n"
    "source = { connection = \"grid-eu\", object = \"record:host\", name = \"rtr-*.example.com\", "
    "dnsView = \"internal\" }\n");
// A source that names only a connection; its attribute maps to the plain key site_code.
const std::string push_targets = targets_document(
    "attrs = { site = \"site_code\" }\nsource = { connection = \"cmdb-push\" }\n");
// Hosts picked by a label selector, with attrs that read labels.* paths, including a label key
// holding dots and a slash.
const std::string hosts_targets = targets_document(
    "attrs = { env = \"labels.env\", team = \"labels.example.com/team\" }\n"
    "source = { hosts = { selector = { matchLabels = { role = \"router\" } } } }\n");

TEST(RealisticObjects, PassTheLoader) {
  EXPECT_EQ(load_findings("workloads/edge.toml", workload), Findings{});
  EXPECT_EQ(load_findings("tests/checkout.toml", browser_test), Findings{});
  EXPECT_EQ(load_findings("tests/notepad.toml", desktop_test), Findings{});
  // Every Targets variant is loaded at the same path, so streaming the text shows which one
  // failed.
  for (const auto& text : {query_targets, host_targets, push_targets, hosts_targets})
    EXPECT_EQ(load_findings("targets/routers.toml", text), Findings{}) << text;
}

// Each broken copy applies several edits to a passing object, so one load must report them
// together. They come in message order, not by rule id: the workload expects env, mountPath, port,
// replicas, volume, while the ids run env, volume, port, replicas, volume.
TEST(RealisticObjects, BrokenCopiesGiveSortedFindings) {
  std::string broken = replaced(workload, "replicas = 3", "replicas = 300");
  broken = replaced(broken, "{ name = \"metrics\", port = 9598 }", "{ name = \"metrics\", port = 8686 }");
  // Renaming MY_POD_IP keeps its fieldRef, so the only new finding is the reserved LD_ name.
  broken = replaced(broken, "{ name = \"MY_POD_IP\"", "{ name = \"LD_PRELOAD\"");
  // The item path becomes ../username. The finding names the volume and the projected source
  // mysecret rather than the item.
  broken = replaced(broken, "path = \"my-group/my-username\"", "path = \"../username\"");
  broken = replaced(broken, "mountPath = \"/var/lib/buffer\"", "mountPath = \"/tmp/buffer\"");
  EXPECT_EQ(load_findings("workloads/edge.toml", broken),
            (Findings{
                "workload.env | env name \"LD_PRELOAD\": VECTOR_*, ORVELLE_* and LD_* are "
                "reserved | spec.env",
                "workload.volume | mountPath \"/tmp/buffer\" must be absolute and outside "
                "/etc/vector, /var/lib/vector, /var/run/secrets, /tmp | spec.volumes",
                "workload.port | port 8686 is not available (8686 is the Vector API's) | "
                "spec.ports",
                "workload.replicas | replicas is at most 100 | spec.replicas",
                "workload.volume | volume \"all-in-one\": projected \"mysecret\": an object name, "
                "keys and relative paths without .. | spec.volumes",
            }));

  broken = replaced(browser_test, "https://shop.example.com/checkout", "http://shop.example.com/");
  broken = replaced(broken, "domain = \"cdn.example.net\"", "domain = \"cdn.example.org\"");
  // basics is not an entry of spec.secrets, which only holds basic.
  broken = replaced(broken, "password = \"basic\"", "password = \"basics\"");
  // Dropping geolocation from permissions leaves the geolocation block without the permission it
  // needs.
  broken = replaced(broken, "permissions = [\"geolocation\", ", "permissions = [");
  EXPECT_EQ(load_findings("tests/checkout.toml", broken),
            (Findings{
                "test.browser | cookie __Host-session: its prefix needs secure | "
                "spec.browser.cookies.0.secure",
                "test.browser | cookie __Secure-region: domain cdn.example.org is outside "
                "allowHosts | spec.browser.cookies.2.domain",
                "test.browser | cookie __Secure-region: its prefix needs secure | "
                "spec.browser.cookies.2.secure",
                "test.browser | cookie consent: sameSite \"None\" needs secure | "
                "spec.browser.cookies.1.sameSite",
                "test.browser | geolocation needs \"geolocation\" in permissions | "
                "spec.browser.geolocation",
                "test.browser | httpAuth.password names an entry of secrets; \"basics\" is none | "
                "spec.browser.httpAuth.password",
            }));

  // The C++ literal doubles each backslash so it matches the TOML text, which itself escapes them.
  // A single space as app is refused.
  broken = replaced(desktop_test, "C:\\\\Windows\\\\notepad.exe", " ");
  // A format on the allowHosts param is refused, while the same shape passed in args above.
  broken = replaced(broken, "{ param = \"file\" }]", "{ param = \"file\", format = \"{}\" }]");
  EXPECT_EQ(load_findings("tests/notepad.toml", broken),
            (Findings{
                "test.allow_hosts | an allowHosts entry is a host or { param = \"<name>\" }, "
                "without format | spec.desktop.allowHosts.1",
                "test.app | desktop.app names the app to start | spec.desktop.app",
            }));

  // Three edits give four findings. Renaming the attribute to name breaks both the key rule and,
  // since labels.x is not an extattrs path, the value rule. The network with a leading zero in an
  // octet is refused. Sorting puts the quoted network message first, because a double quote orders
  // before letters, and puts attribute \" before attribute n.
  broken = replaced(query_targets, "max = 5000", "max = 50000");
  broken = replaced(broken, "\"10.20.0.0/16\"", "\"10.20.0.0/16\", \"10.020.0.0/16\"");
  broken = replaced(broken, "region = \"network.extattrs.Region\"", "name = \"labels.x\"");
  EXPECT_EQ(load_findings("targets/routers.toml", broken),
            (Findings{
                "targets.query | \"10.020.0.0/16\" is not an IPv4 network in CIDR notation | "
                "spec.source.networks",
                "targets.attr | attribute \"name\" must match [a-z][a-z0-9_]* and not be key, "
                "address or name | spec.attrs.name",
                "targets.attr | attribute name: \"labels.x\" is not extattrs.<attribute> or "
                "network.extattrs.<attribute> | spec.attrs.name",
                "targets.max | max is 1 to 20000 | spec.max",
            }));
}

}  // namespace
}  // namespace ov::spec::testing
