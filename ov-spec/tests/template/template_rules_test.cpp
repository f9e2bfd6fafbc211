/*
 * Tests the loader's checks on layers that use templates and on templates themselves: use names
 * and tags, parameters, instances and forEach, value references and alerts. Each case is a spec
 * body built by layer, tmpl or telegraf_tmpl, paired with the findings it must give. Each finding
 * is written as code, message and path joined by " | ", and an empty list means the body passes.
 * ReferenceShapes calls classify_value_ref directly to pin which JSON shapes count as references.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "checks.hpp"
#include "ov/spec/templates.hpp"

namespace ov::spec::testing {
namespace {

// The smallest layer spec: precedence, agentKind and an empty selector. rest is appended straight
// after, so bare keys in it stay in [spec] until it opens a table.
std::string layer(std::string_view agent, std::string_view rest) {
  return "[spec]\nprecedence = 1\nagentKind = \"" + std::string(agent) + "\"\nselector = {}\n" +
         std::string(rest);
}

// A template spec with agentKind only; a body that adds no instance gives template.no_instances.
std::string tmpl(std::string_view agent, std::string_view rest) {
  return "[spec]\nagentKind = \"" + std::string(agent) + "\"\n" + std::string(rest);
}

// A telegraf template with one good instance and the given extra lines.
std::string telegraf_tmpl(std::string_view rest) {
  // rest comes first so bare keys such as useTag fall into [spec]; the trailing inputs.cpu
  // instance keeps template.no_instances out of the findings.
  return tmpl("telegraf", std::string(rest) + "\n[spec.instances.\"inputs.cpu\"]\noptions = {}\n");
}

// Web- fails on its capital letter, and web_ is refused even though the quoted pattern would take
// it, so a trailing underscore is refused on top of that pattern. In with, e (label beside an
// extra member) and f = 5 give no finding. A bad label key inside a targets clause's where is
// reported like a direct label reference.
TEST(UseChecks, FindingsInOrder) {
  // Suffix of findings raised while checking spec.useDefaults; use below is the suffix for the use
  // named web.
  const std::string defaults = " | spec.useDefaults";
  const std::string use = " | spec.uses.web";
  // "1x" and "__x" are invalid keys while "_" passes, and "ok" is refused for its
  // control-character value, yet the finding names the key. host is reserved both as a tag and as
  // an alert label, and a key in both tables is reported as a clash. When a and b both clash, only
  // a is reported. The defaults case lists db before web.
  expect_findings(
      "Layer",
      {
          {layer("telegraf", "[spec.uses.web]\ntemplate = \"ping\"\ntags = { team = \"a\" }\n"), {}},
          {layer("vector", "[spec.useDefaults]\ntags = { team = \"a\" }\n"),
           {"template.tags_telegraf | tags and alertLabels of uses are for telegraf layers" + defaults}},
          {layer("telegraf",
                 "[spec.useDefaults]\ntags = { \"1x\" = \"a\", host = \"h\", ok = \"bad\\u0007\" }\n"
                 "alertLabels = { __x = \"a\", _ = \"b\", host = \"c\" }\n"),
           {"spec.invalid_tag | invalid tag or label \"1x\"" + defaults,
            "spec.invalid_tag | invalid tag or label \"ok\"" + defaults,
            "spec.invalid_tag | invalid tag or label \"__x\"" + defaults,
            "template.tag | tag \"host\" is reserved" + defaults,
            "template.tag | tag \"host\" is reserved" + defaults,
            "template.tag | \"host\" is both a tag and an alert label" + defaults}},
          {layer("telegraf", "[spec.useDefaults]\ntags = { a = \"1\", b = \"2\" }\nalertLabels = { a = \"x\", b = \"y\" }\n"),
           {"template.tag | \"a\" is both a tag and an alert label" + defaults}},
          // A bad default is reported for the defaults and again for each use that keeps it.
          {layer("telegraf", "[spec.useDefaults]\ntags = { template = \"x\" }\n"
                             "[spec.uses.web]\ntemplate = \"ping\"\n"
                             "[spec.uses.db]\ntemplate = \"ping\"\ntags = { template = \"ok\" }\n"),
           {"template.tag | tag \"template\" is reserved" + defaults,
            "template.tag | tag \"template\" is reserved | spec.uses.db",
            "template.tag | tag \"template\" is reserved" + use}},
          {layer("telegraf", "[spec.uses.Web-]\ntemplate = \"Ping_1\"\n"),
           {"template.use_name | use name \"Web-\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters | spec.uses.Web-",
            "spec.invalid_name | invalid template name \"Ping_1\" | spec.uses.Web-"}},
          {layer("telegraf", "[spec.uses.web_]\ntemplate = \"ping\"\n"),
           {"template.use_name | use name \"web_\" must match [a-z0-9][a-z0-9_-]*, at most 63 characters | spec.uses.web_"}},
          {layer("telegraf", "[spec.uses.web]\ntemplate = \"ping\"\n"
                             "[spec.uses.web.with]\n"
                             "a = { label = \"Zone\" }\n"
                             "b = { label = \"topology.kubernetes.io/zone\" }\n"
                             "c = { targets = \"edge\", where = { env = \"prod\", zone = { label = \"-z\" } } }\n"
                             "d = { targets = \"edge\", format = \"{addr\" }\n"
                             "e = { label = \"x\", other = 1 }\n"
                             "f = 5\n"),
           {"spec.invalid_label | with.a: invalid label key \"Zone\"" + use,
            "spec.invalid_label | with.c: invalid label key \"-z\"" + use,
            "targets.ref | with.d: format \"{addr\": unterminated {" + use}},
      });
}

// In the forEach case, inputs.x names nope with tag team, which is also the useTag. So besides its
// own findings, the template-wide rule that all tagged forEach agree fails. A forEach tag equal to
// useTag is refused. A refused instance key stops that instance's checks, so its unknown parameter
// nope goes unreported.
TEST(TemplateChecks, ParametersInstancesAndUseTag) {
  // 64 characters fits the parameter pattern yet is refused, so names are bounded below that
  // length.
  const std::string long_name(64, 'a');
  // One parameter can give several findings, as n does for its string default, required with
  // default, and values on an integer. Applied maps to the marker field applied, which the applied
  // marker already holds. cpuLimit and cpu_limit both map to cpu_limit, and only cpu_limit, later
  // in key order, is reported. marker-x is reserved but markers is not.
  expect_findings(
      "Template",
      {
          {telegraf_tmpl("[spec.params.a]\ntype = \"string\"\nvalues = [\"x\"]\n"), {}},
          {tmpl("telegraf", ""), {"template.no_instances | a template needs at least one instance | spec.instances"}},
          {telegraf_tmpl("[spec.params.1a]\ntype = \"string\"\n[spec.params._b]\ntype = \"string\"\n"
                         "[spec.params." + long_name + "]\ntype = \"string\"\n"),
           {"template.param_name | parameter name \"1a\" must match [A-Za-z][A-Za-z0-9_]* | spec.params.1a",
            "template.param_name | parameter name \"_b\" must match [A-Za-z][A-Za-z0-9_]* | spec.params._b",
            "template.param_name | parameter name \"" + long_name + "\" must match [A-Za-z][A-Za-z0-9_]* | spec.params." + long_name}},
          {telegraf_tmpl("[spec.params.n]\ntype = \"integer\"\nrequired = true\ndefault = \"x\"\nvalues = [\"1\"]\n"),
           {"template.param_default | default of n: expected a integer | spec.params.n",
            "template.param_default | parameter n is required and has a default | spec.params.n",
            "template.param_values | values are for string parameters (n) | spec.params.n"}},
          {tmpl("vector", "[spec.params.Applied]\ntype = \"boolean\"\nalert = true\n"
                          "[spec.instances.\"sources.file.logs\"]\noptions = {}\n"),
           {"template.alert_param | alert parameter Applied must be an integer or number | spec.params.Applied",
            "template.alerts_telegraf | alert parameters are for telegraf templates | spec.params.Applied",
            "template.alert_param | alert parameter Applied repeats or reserves a marker field | spec.params.Applied"}},
          {telegraf_tmpl("[spec.params.cpuLimit]\ntype = \"number\"\nalert = true\n"
                         "[spec.params.cpu_limit]\ntype = \"integer\"\nalert = true\n"),
           {"template.alert_param | alert parameter cpu_limit repeats or reserves a marker field | spec.params.cpu_limit"}},
          {tmpl("vector", "[spec.instances.\"sources.file\"]\noptions = {}\n[spec.instances.\"sources.file.logs\"]\noptions = {}\n"),
           {"template.vector_name | sources.file: vector template instances are named (<section>.<type>.<name>), the "
            "name joins the component id | spec.instances.\"sources.file\""}},
          {telegraf_tmpl("[spec.instances.\"inputs.cpu.marker\"]\n[spec.instances.\"inputs.cpu.marker-x\"]\n"
                         "[spec.instances.\"inputs.cpu.markers\"]\n[spec.instances.\"settings.agent\"]\n"),
           {"template.reserved_name | inputs.cpu.marker: instance names marker and marker-\u2026 are reserved | spec.instances.\"inputs.cpu.marker\"",
            "template.reserved_name | inputs.cpu.marker-x: instance names marker and marker-\u2026 are reserved | spec.instances.\"inputs.cpu.marker-x\"",
            "template.settings | templates hold no settings instances | spec.instances.\"settings.agent\""}},
          {telegraf_tmpl("useTag = \"team\"\n[spec.params.disks]\ntype = \"list\"\n[spec.params.name]\ntype = \"string\"\n"
                         "[spec.instances.\"inputs.disk\"]\nforEach = { param = \"disks\", tag = \"disk\" }\n"
                         "[spec.instances.\"inputs.mem\"]\nforEach = { param = \"disks\", tag = \"disk\" }\n"
                         "[spec.instances.\"inputs.net\"]\nforEach = { param = \"name\" }\n"
                         "[spec.instances.\"inputs.x\"]\nforEach = { param = \"nope\", tag = \"team\" }\n"),
           {"template.for_each | inputs.net: forEach parameter name is not a list | spec.instances.\"inputs.net\"",
            "template.unknown_param | inputs.x: forEach names no parameter \"nope\" | spec.instances.\"inputs.x\"",
            "template.tag | inputs.x: invalid or reserved forEach tag \"team\" | spec.instances.\"inputs.x\"",
            "template.for_each | every tagged forEach of a template names the same parameter and tag | spec.instances"}},
          {tmpl("vector", "useTag = \"host\"\n[spec.params.l]\ntype = \"list\"\n"
                          "[spec.instances.\"sources.file.a\"]\nforEach = { param = \"l\", tag = \"x\" }\n"),
           {"template.tags_telegraf | forEach tags are for telegraf templates | spec.instances.\"sources.file.a\"",
            "template.tags_telegraf | useTag is for telegraf templates | spec.useTag",
            "template.tag | invalid or reserved useTag \"host\" | spec.useTag"}},
          {tmpl("telegraf", "useTag = \"t\"\n[spec.params.l]\ntype = \"list\"\n"
                            "[spec.instances.\"inputs.a\"]\nforEach = { param = \"l\", tag = \"t\" }\n"),
           {"template.tag | inputs.a: invalid or reserved forEach tag \"t\" | spec.instances.\"inputs.a\""}},
          // A refused instance key ends that instance's checks.
          {tmpl("telegraf", "[spec.instances.\"input.cpu\"]\nforEach = { param = \"nope\" }\n"
                            "options = { x = { param = \"nope\" } }\n"),
           {"spec.instance_key | instance key \"input.cpu\": section must be one of inputs, outputs, processors, "
            "aggregators, secretstores, settings | spec.instances.\"input.cpu\""}},
      });
}

TEST(TemplateChecks, ValueReferences) {
  // Every body declares p as a string and l as a list, the only parameters a reference may name.
  const auto refs = [](std::string_view agent, std::string_view instances) {
    return tmpl(agent, "[spec.params.p]\ntype = \"string\"\n[spec.params.l]\ntype = \"list\"\n" + std::string(instances));
  };
  // Path suffix of findings raised inside one instance.
  const auto at = [](std::string key) { return " | spec.instances.\"" + key + "\""; };
  // References are found at any depth, and the options table itself can be one. A table with an
  // extra key is no reference, so {param, format, z} is walked as a plain table and z's q is
  // reported. {each = false, param = 1} gives nothing, nor does tagKeys with a non-string member.
  // In vector, a component may name its own instance but not one with forEach or an unknown one,
  // and an empty tagKeys still counts as tagKeys.
  expect_findings(
      "Template",
      {
          {refs("telegraf", "[spec.instances.\"inputs.a\"]\noptions = { x = { param = \"p\" }, y = [{ tagKeys = [1, \"a\"] }] }\n"), {}},
          {refs("telegraf", "[spec.instances.\"inputs.a\"]\noptions = { x = { y = [1, { param = \"q\" }] } }\n"),
           {"template.reference | inputs.a: no parameter \"q\"" + at("inputs.a")}},
          {refs("telegraf", "[spec.instances.\"inputs.a\"]\noptions = { x = { param = \"p\", format = \"{}\", z = { param = \"q\" } } }\n"),
           {"template.reference | inputs.a: no parameter \"q\"" + at("inputs.a")}},
          {refs("telegraf", "[spec.instances.\"inputs.a\"]\noptions = { param = \"q\" }\n"),
           {"template.reference | inputs.a: no parameter \"q\"" + at("inputs.a")}},
          {refs("telegraf", "[spec.instances.\"inputs.a\"]\noptions = { x = { each = true } }\n"
                            "[spec.instances.\"inputs.b\"]\nforEach = { param = \"l\" }\noptions = { x = { each = true, format = \"{}\" } }\n"),
           {"template.reference | inputs.a: { each = true } needs forEach" + at("inputs.a")}},
          {refs("telegraf", "[spec.instances.\"inputs.a\"]\noptions = { x = { component = \"inputs.a\" }, y = { each = false, param = 1 } }\n"),
           {"template.reference | inputs.a: component references are for vector and logstash templates" + at("inputs.a")}},
          {refs("vector", "[spec.instances.\"sources.a.b\"]\nforEach = { param = \"l\" }\noptions = {}\n"
                          "[spec.instances.\"sinks.c.d\"]\noptions = { inputs = [{ component = \"sources.a.b\" }, { component = \"sinks.c.d\" }, "
                          "{ component = \"sources.x.y\" }, { tagKeys = [] }] }\n"),
           {"template.reference | sinks.c.d: component \"sources.a.b\" is no instance of the template without forEach" + at("sinks.c.d"),
            "template.reference | sinks.c.d: component \"sources.x.y\" is no instance of the template without forEach" + at("sinks.c.d"),
            "template.reference | sinks.c.d: tagKeys is for telegraf templates" + at("sinks.c.d")}},
      });
}

TEST(TemplateChecks, ReferenceShapes) {
  using nlohmann::json;
  using Kind = templates::ValueRef::Kind;
  // kind is empty where classify_value_ref refuses the shape. param needs a string and may carry
  // format but not each, and each must be true while its format is not type-checked. component
  // takes no format, and tagKeys needs an array.
  const struct {
    const char* value;
    std::optional<Kind> kind;
  } cases[] = {
      {R"({"param": "p"})", Kind::param},
      {R"({"param": "p", "format": "{}"})", Kind::param},
      {R"({"param": 1})", std::nullopt},
      {R"({"param": "p", "each": true})", std::nullopt},
      {R"({"each": true, "format": 3})", Kind::each},
      {R"({"each": false})", std::nullopt},
      {R"({"component": "a.b.c"})", Kind::component},
      {R"({"component": "a.b.c", "format": "x"})", std::nullopt},
      {R"({"tagKeys": ["a", 1]})", Kind::tag_keys},
      {R"({"tagKeys": "a"})", std::nullopt},
      {R"("param")", std::nullopt},
  };
  for (const auto& c : cases) {
    const json value = json::parse(c.value);
    const auto ref = templates::classify_value_ref(value);
    EXPECT_EQ(ref ? std::optional<Kind>(ref->kind) : std::nullopt, c.kind) << c.value;
  }
  // Non-string members of tagKeys are skipped: ["a", 1, "b"] gives a and b.
  const json keys = json::parse(R"({"tagKeys": ["a", 1, "b"]})");
  EXPECT_EQ(templates::classify_value_ref(keys)->tag_keys, (std::vector<std::string_view>{"a", "b"}));
}

TEST(TemplateChecks, Alerts) {
  const std::string good = "[spec.params.threshold]\ntype = \"number\"\nalert = true\n"
                           "[spec.params.plain]\ntype = \"number\"\n";
  // Builds a telegraf template with useTag team unless replaced, an alert parameter threshold, a
  // plain parameter, and one alert with the given window and a 10m for.
  const auto alert = [&](std::string name, std::string lines, std::string use_tag = "useTag = \"team\"\n",
                         std::string window = "5m") {
    return telegraf_tmpl(use_tag + good + "[spec.alerts." + name + "]\nwindow = \"" + window +
                         "\"\nfor = \"10m\"\n" + lines);
  };
  // 129 characters matches the alert-name pattern yet is refused, so the name length is bounded
  // too.
  const std::string long_name = "A" + std::string(128, 'b');
  // Some findings stop the rest. In a vector template only alerts_telegraf is reported, though
  // expr, window and for are all bad, and without useTag the broken expr "(" gives no promql
  // finding. Both's label "1" is not reported. An invalid window gives both a duration and a
  // promql finding, since the window lands in the rendered rule. Each $param.plain occurrence is
  // reported separately, while threshold passes.
  expect_findings(
      "Template",
      {
          {alert("HighLoad", "expr = \"load1 > $param.threshold\"\nlabels = { severity = \"page\" }\n"), {}},
          {alert("Down", "absent = \"up{job=\\\"x\\\"}\"\n"), {}},
          {tmpl("vector", "[spec.instances.\"sources.a.b\"]\n[spec.alerts.bad]\nexpr = \"(\"\nwindow = \"x\"\nfor = \"y\"\n"),
           {"template.alerts_telegraf | alerts are for telegraf templates | spec.alerts"}},
          {alert("bad", "expr = \"(\"\n", ""),
           {"template.use_tag | a template with alerts sets useTag: its alerts tell the uses apart by it | spec.useTag"}},
          {alert("highLoad", "expr = \"up\"\n"),
           {"template.alert_name | alert name \"highLoad\" must match [A-Z][A-Za-z0-9_]* | spec.alerts.highLoad"}},
          {alert(long_name, "expr = \"up\"\n"),
           {"template.alert_name | alert name \"" + long_name + "\" must match [A-Z][A-Za-z0-9_]* | spec.alerts." + long_name}},
          {alert("Both", "expr = \"up\"\nabsent = \"up\"\nlabels = { \"1\" = \"x\" }\n"),
           {"template.alert | alert Both has either expr or absent | spec.alerts.Both"}},
          {alert("Neither", ""), {"template.alert | alert Neither has either expr or absent | spec.alerts.Neither"}},
          {alert("Win", "expr = \"up\"\nlabels = { \"1x\" = \"a\", host = \"b\" }\n", "useTag = \"team\"\n", "5x"),
           {"spec.invalid_duration | alert Win: invalid window \"5x\" | spec.alerts.Win.window",
            "template.alert_label | alert Win: invalid label \"1x\" | spec.alerts.Win",
            "template.promql | alert Win: 3:91: bad number or duration | spec.alerts.Win"}},
          {alert("Refs", "expr = \"a > $param.plain or b > $param.plain or c > $param.threshold\"\n"),
           {"template.alert_param | alert Refs: $param.plain is no alert parameter | spec.alerts.Refs",
            "template.alert_param | alert Refs: $param.plain is no alert parameter | spec.alerts.Refs"}},
          {alert("Paren", "expr = \"rate(x[5m]\"\n"),
           {"template.promql | alert Paren: 3:96: unclosed left parenthesis | spec.alerts.Paren"}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
