/*
 * These tests load a whole document of one kind through document() and load_outcome(). Each
 * outcome is either "spec " followed by the spec as JSON with its keys in alphabetical order, or
 * the loader's error message. Each table is ordered so that every case fails at exactly one check,
 * which pins down the order in which the body checks run. Fields left at empty defaults, such as
 * an empty useDefaults tags table or an empty usableBy, are dropped from the written spec. The
 * last test reads agentVersions directly and checks both the kept text and the parsed requirement.
 */
#include "ov/spec/body.hpp"

#include <gtest/gtest.h>

#include "spec_files.hpp"

namespace ov::spec::testing {
namespace {

struct Case {
  std::string spec;
  std::string want;
};

// Runs each case through one document kind and compares the outcome string, printing the kind and
// spec text on a mismatch.
void check(std::string_view kind, std::span<const Case> cases) {
  for (const auto& c : cases) {
    // An empty spec text produces a body with no "[spec]" header at all, which exercises the
    // loader's missing-table path.
    const std::string body = c.spec.empty() ? "" : "[spec]\n" + std::string(c.spec);
    EXPECT_EQ(load_outcome(document(kind, body)), c.want) << kind << ": " << c.spec;
  }
}

// Every body error in this file starts with this prefix.
const std::string schema = "spec.schema: spec: ";

// "zeta = 1\nalpha = 2" reports alpha, not zeta, so unknown keys are reported in byte order, and
// before precedence is checked. Key names are case-sensitive. precedence must be an integer, so
// 5.0 and "5" fail, while -3 is accepted. Each later check appears only once the earlier fields
// are valid. This runs through agentKind, selector, agentVersions, the tags tables, upgradeTo
// (which needs an elastic-agent layer and a three-part version), useDefaults, uses, routes and
// instances.
TEST(LayerBody, ChecksInOrder) {
  // base and elastic are the smallest bodies that pass every required check, so each case can add
  // one faulty or optional field.
  const std::string base = "precedence = 1\nagentKind = \"telegraf\"\nselector = {}\n";
  const std::string elastic = "precedence = 1\nagentKind = \"elastic-agent\"\nselector = {}\n";
  const std::vector<Case> cases = {
      {"", schema + "missing or non-integer precedence"},
      {"zeta = 1\nalpha = 2", schema + "unknown field \"alpha\""},
      {"AgentKind = \"telegraf\"", schema + "unknown field \"AgentKind\""},
      {"precedence = 5.0", schema + "missing or non-integer precedence"},
      {"precedence = \"5\"", schema + "missing or non-integer precedence"},
      {"precedence = -3\nagentKind = \"telegraf\"\nselector = {}",
       R"(spec {"agentKind":"telegraf","precedence":-3,"selector":{}})"},
      {"precedence = 1", schema + "missing agentKind"},
      {"precedence = 1\nagentKind = 7", schema + "missing agentKind"},
      {"precedence = 1\nagentKind = \"telegraf2\"", schema + "unknown AgentKind \"telegraf2\""},
      {"precedence = 1\nagentKind = \"orvelle-agent\"",
       schema + "agentKind orvelle-agent is configured by Test, Monitor and Usage objects"},
      {"precedence = 1\nagentKind = \"telegraf\"",
       schema + "missing selector (use selector = {} for every host)"},
      {"precedence = 1\nagentKind = \"telegraf\"\nselector = 3",
       schema + "selector: selector must be a table"},
      {base + "agentVersions = 8", schema + "agentVersions must be a string"},
      {base + "agentVersions = \"\"",
       schema + "agentVersions \"\": empty string, expected a semver version"},
      {base + "agentVersions = \">=8.0, <9\"",
       R"(spec {"agentKind":"telegraf","agentVersions":">=8.0, <9","precedence":1,"selector":{}})"},
      {base + "tags = \"x\"", schema + "tags must be a table"},
      {base + "tags = {a = 1}", schema + "tags.a must be a string"},
      {base + "tagsFromLabels = {a = 1}",
       schema + "tagsFromLabels: a: invalid type: integer `1`, expected a string (a table of tag "
                "name = label key)"},
      {base + "tags = {env = \"x\"}\ntagsFromLabels = {a = \"l\", env = \"l\"}",
       schema + "tag env is both in tags and tagsFromLabels"},
      {base + "upgradeTo = 9", schema + "upgradeTo must be a string"},
      {base + "upgradeTo = \"9.5.6\"", schema + "upgradeTo is for elastic-agent layers"},
      {elastic + "upgradeTo = \"9.5\"", schema + "upgradeTo \"9.5\" is not a version like 9.5.6"},
      {elastic + "upgradeTo = \"9.5.6\"",
       R"(spec {"agentKind":"elastic-agent","precedence":1,"selector":{},"upgradeTo":"9.5.6"})"},
      {base + "useDefaults = {colour = {}}",
       schema + "useDefaults: colour: unknown field `colour`, expected `tags` or `alertLabels`"},
      {base + "useDefaults = {tags = {}}",
       R"(spec {"agentKind":"telegraf","precedence":1,"selector":{}})"},
      {base + "uses = {u = {}}", schema + "uses: u: missing field `template`"},
      {base + "routes = [1]",
       schema + "routes: [0]: invalid type: integer `1`, expected a string"},
      {base + "routes = \"r\"",
       schema + "routes: invalid type: string \"r\", expected a sequence"},
      {base + "instances = []", schema + "instances must be a table"},
  };
  check("Layer", cases);
}

// output must be a table, so a string fails the same way a missing output does. usableBy accepts
// only known keys, and an empty usableBy is dropped from the written spec while a non-empty one is
// kept.
TEST(RouteBody, ChecksInOrder) {
  const std::vector<Case> cases = {
      {"", schema + "missing agentKind"},
      {"agentKind = \"vector\"", schema + "route needs an [spec.output] table"},
      {"agentKind = \"vector\"\noutput = \"x\"", schema + "route needs an [spec.output] table"},
      {"agentKind = \"vector\"\noutput = {plugin = \"sinks.x\"}",
       R"(spec {"agentKind":"vector","output":{"plugin":"sinks.x"}})"},
      {"agentKind = \"vector\"\nusableBy = []\noutput = {}", schema + "expected a table"},
      {"agentKind = \"vector\"\nusableBy = {team = []}\noutput = {}",
       schema + "unknown field \"team\""},
      {"agentKind = \"vector\"\nusableBy = {}\noutput = {plugin = \"sinks.x\"}",
       R"(spec {"agentKind":"vector","output":{"plugin":"sinks.x"}})"},
      {"agentKind = \"vector\"\nusableBy = {teams = [\"a\"]}\noutput = {plugin = \"sinks.x\"}",
       R"(spec {"agentKind":"vector","output":{"plugin":"sinks.x"},"usableBy":{"teams":["a"]}})"},
      {"agentKind = \"vector\"\nusableBy = {teams = 1}\noutput = {}",
       schema + "usableBy.teams: invalid type: integer `1`, expected a sequence"},
      {"agentKind = \"orvelle-agent\"",
       schema + "agentKind orvelle-agent is configured by Test, Monitor and Usage objects"},
  };
  check("Route", cases);
}

// With both params and usableBy wrong, the params error is the one reported, so params are checked
// first. A full valid template is written back with its instances, params and useTag.
TEST(TemplateBody, ChecksInOrder) {
  const std::vector<Case> cases = {
      {"", schema + "missing agentKind"},
      {"agentKind = \"alloy\"\nuseTag = 1", schema + "useTag must be a string"},
      {"agentKind = \"alloy\"\nparams = {p = {}}\nusableBy = 1",
       schema + "params: p: missing field `type`"},
      {"agentKind = \"alloy\"\nalerts = {a = {window = \"5m\"}}",
       schema + "alerts: a: missing field `for`"},
      {"agentKind = \"alloy\"\nusableBy = 1", schema + "expected a table"},
      {"agentKind = \"telegraf\"\nuseTag = \"t\"\nparams = {p = {type = \"list\"}}\n"
       "[spec.instances.\"inputs.x\"]\nforEach = {param = \"p\"}\nraw = \"r\"",
       R"(spec {"agentKind":"telegraf","instances":{"inputs.x":{"forEach":{"param":"p"},"raw":"r"}},"params":{"p":{"type":"list"}},"useTag":"t"})"},
  };
  check("Template", cases);
}

// A Pipeline with an empty inputs table fails with a pipeline-level message, not a schema message.
// A Placement count must fit an unsigned 32-bit integer, so -2 is rejected.
TEST(RecordKinds, EveryKindReadsItsBody) {
  EXPECT_EQ(load_outcome(document("Pipeline", "[spec]\nlayer = \"l\"\ninputs = {}")),
            "pipeline.inputs: a pipeline publishes at least one input");
  EXPECT_EQ(load_outcome(document(
                "Pipeline", "[spec]\nlayer = \"l\"\n[spec.inputs.m]\nsource = "
                            "\"sources.prometheus_remote_write\"\nurl = \"https://a\"\n"
                            "username = \"u\"\npassword = {secretRef = \"p\"}\n"
                            "profile = \"prometheus-remote-write\"\nsenders = {}\n")),
            R"(spec {"inputs":{"m":{"password":{"secretRef":"p"},"profile":"prometheus-remote-write",)"
            R"("senders":{},"source":"sources.prometheus_remote_write","url":"https://a",)"
            R"("username":"u"}},"layer":"l"})");
  EXPECT_EQ(
      load_outcome(document("Placement", "[spec]\namong = {}\ncount = 2\nlabel = {zone = \"a\"}")),
      R"(spec {"among":{},"count":2,"label":{"zone":"a"}})");
  EXPECT_EQ(load_outcome(document("Placement", "[spec]\namong = {}\ncount = -2\nlabel = {}")),
            "spec.schema: spec: count: invalid value: integer `-2`, expected u32");
}

// The raw text is kept beside the parsed requirement. "^1.2, < 2" gives two comparators, and the
// second is a less-than. Parse errors are prefixed with agentVersions and the quoted text.
TEST(AgentVersions, KeepsTheTextAndTheRequirement) {
  auto versions = objects::parse_agent_versions("^1.2, < 2");
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->text, "^1.2, < 2");
  ASSERT_EQ(versions->requirement.comparators.size(), 2u);
  EXPECT_EQ(versions->requirement.comparators[1].op, semver::Op::less);
  EXPECT_EQ(objects::parse_agent_versions("1.x.3").error(),
            "agentVersions \"1.x.3\": unexpected character after wildcard in version req");
}

}  // namespace
}  // namespace ov::spec::testing
