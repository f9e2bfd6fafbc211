// A telegraf template as an operator writes it and a layer that applies it: both pass the
// loader; broken copies are refused with their findings, sorted by message.

#include <gtest/gtest.h>

#include "spec_files.hpp"

namespace ov::spec::testing {
namespace {

// A template with a list parameter mounts fanned out by forEach with tag mount, an alert parameter
// fullPercent and a duration interval. DiskFull compares against $param.fullPercent, and
// DiskMetricsMissing uses an absent selector. Each broken copy below edits one fragment of this
// text.
const std::string disk_template = R"(apiVersion = "v1"
kind = "Template"

[metadata]
name = "disk-usage"
owner = "platform"
description = "Disk usage per mount, with alerts on full and missing disks"

[spec]
agentKind = "telegraf"
useTag = "service"

[spec.params.mounts]
type = "list"
required = true
description = "Mount points to watch"

[spec.params.fullPercent]
type = "number"
default = 90
alert = true

[spec.params.interval]
type = "duration"
default = "30s"

# One disk input per mount point.
[spec.instances."inputs.disk.mounts"]
forEach = { param = "mounts", tag = "mount" }
options = { mount_points = [{ each = true }], interval = { param = "interval" }, tagexclude = { tagKeys = ["fstype"] } }

[spec.instances."inputs.diskio"]
options = { interval = { param = "interval", format = "{}" } }

[spec.alerts.DiskFull]
expr = """
max by (host, mount) (avg_over_time(disk_used_percent[$window]))
  > $param.fullPercent
"""
window = "5m"
for = "15m"
summary = "Disk {{ $labels.mount }} on {{ $labels.host }} is full"
labels = { severity = "page" }

[spec.alerts.DiskMetricsMissing]
absent = "disk_used_percent"
window = "10m"
for = "30m"
labels = { severity = "ticket" }
)";

// Applies disk-usage through the use data-disks: mounts comes from a targets clause, fullPercent
// from a node label and interval is given as a literal. useDefaults adds the tag service and the
// alert label team.
const std::string disk_layer = R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "storage-nodes"
owner = "platform"

[spec]
precedence = 300
agentKind = "telegraf"
selector = { matchLabels = { role = "storage" } }

[spec.useDefaults]
tags = { service = "storage" }
alertLabels = { team = "storage" }

[spec.uses.data-disks]
template = "disk-usage"
tags = { cluster = "eu-1" }

[spec.uses.data-disks.with]
mounts = { targets = "storage-mounts", where = { zone = { label = "topology.kubernetes.io/zone" }, env = "prod" }, format = "{path}" }
fullPercent = { label = "disk-full-percent" }
interval = "1m"
)";

// Replaces only the first occurrence. If the fragment is missing, EXPECT_NE fails the test and the
// text comes back unchanged, so an edited fixture cannot quietly turn a case into the good
// document.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(TemplateFiles, RealTemplateAndLayerPass) {
  for (const auto& [text, path] : {std::pair{disk_template, "templates/disk-usage.toml"},
                                   std::pair{disk_layer, "layers/storage-nodes.toml"}}) {
    const std::string outcome = load_outcome(text, path);
    // Only success is checked here; the spec JSON itself is not pinned.
    EXPECT_TRUE(outcome.starts_with("spec {")) << outcome;
  }
}

// Some edits give two findings joined by " | ". The interval edit names a non-alert parameter, and
// its stray ")" also breaks the rendered PromQL. The "10 minutes" window both fails the duration
// check and breaks the rendered rule. The tag team clashes with the alert label team from
// useDefaults.
TEST(TemplateFiles, BrokenCopiesGiveTheirFindings) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {replaced(disk_template, "> $param.fullPercent", "> $param.interval)"),
       "template.alert_param: alert DiskFull: $param.interval is no alert parameter | "
       "template.promql: alert DiskFull: 2:152: unexpected \")\" after the expression"},
      {replaced(disk_template, "useTag = \"service\"\n", ""),
       "template.use_tag: a template with alerts sets useTag: its alerts tell the uses apart by it"},
      {replaced(disk_template, "tag = \"mount\"", "tag = \"host\""),
       "template.tag: inputs.disk.mounts: invalid or reserved forEach tag \"host\""},
      {replaced(disk_template, "{ param = \"interval\", format", "{ param = \"period\", format"),
       "template.reference: inputs.diskio: no parameter \"period\""},
      {replaced(disk_template, "window = \"10m\"", "window = \"10 minutes\""),
       "template.promql: alert DiskMetricsMissing: 1:105: unexpected colon | "
       "spec.invalid_duration: alert DiskMetricsMissing: invalid window \"10 minutes\""},
      {replaced(disk_layer, "zone = { label = \"topology.kubernetes.io/zone\" }", "zone = { label = \"Zone\" }"),
       "spec.invalid_label: with.mounts: invalid label key \"Zone\""},
      {replaced(disk_layer, "format = \"{path}\"", "format = \"{path\""),
       "targets.ref: with.mounts: format \"{path\": unterminated {"},
      {replaced(disk_layer, "tags = { cluster = \"eu-1\" }", "tags = { team = \"eu-1\" }"),
       "template.tag: \"team\" is both a tag and an alert label"},
  };
  for (const auto& c : cases) {
    // The kind line picks the path, so each broken copy loads under the same path as the unbroken
    // document of its kind.
    const bool is_layer = c.text.find("kind = \"Layer\"") != std::string::npos;
    EXPECT_EQ(load_outcome(c.text, is_layer ? "layers/storage-nodes.toml" : "templates/disk-usage.toml"), c.want);
  }
}

}  // namespace
}  // namespace ov::spec::testing
