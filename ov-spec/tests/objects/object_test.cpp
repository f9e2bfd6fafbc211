/*
 * Loads whole spec documents and compares either the loaded object, printed back as compact JSON,
 * or the code and message of the first error. The case tables show the order of the header checks:
 * apiVersion, top-level keys, kind, metadata, then spec. They also show the rules for metadata,
 * how Settings pick a section by name, and how nested errors print their path. The last test shows
 * that writing an object back to a value and reading it again gives an equal object.
 */
#include "ov/spec/object.hpp"

#include <gtest/gtest.h>

#include "spec_files.hpp"

namespace ov::spec::testing {
namespace {

// What read_object gives for a whole document: the object's JSON or the message.
std::string read(std::string_view text) {
  // The whole object is turned back into a value, not just its spec, so header and metadata fields
  // are compared too.
  auto loaded = load_file(path_for(text), text);
  if (loaded) return ov::json::to_compact(objects::object_to_value(loaded->object));
  // Only the first error is shown, so each case pins down the first check that fails.
  return loaded.error().front().code + ": " + loaded.error().front().message;
}

// The smallest metadata that passes, since name and owner are the required fields.
constexpr std::string_view metadata = "[metadata]\nname = \"a\"\nowner = \"t\"\n";

TEST(ReadObject, HeaderChecksInOrder) {
  const std::string env = "kind = \"Environment\"\n" + std::string(metadata);
  struct Case {
    std::string text;
    std::string want;
  };
  // Each case gets one check further than the one before. Unknown keys are reported in sorted
  // order, so beta is named before zeta. A non-string apiVersion or kind counts as missing. Kind
  // is matched case-sensitively, so "layer" is refused. A Layer fails on its precedence even when
  // no spec table is given.
  const Case cases[] = {
      {"", "spec.schema: missing apiVersion"},
      {"apiVersion = \"v1\"\n" + env,
       R"({"apiVersion":"v1","kind":"Environment","metadata":{"name":"a","owner":"t"},"spec":{}})"},
      {"apiVersion = \"v1\"\nzeta = 1\nbeta = 2\n" + env,
       "spec.schema: unknown top-level key \"beta\""},
      {"apiVersion = 1\n" + env, "spec.schema: missing apiVersion"},
      {"apiVersion = \"v2\"\n" + env,
       "spec.schema: unsupported apiVersion \"v2\", expected \"v1\""},
      {"apiVersion = \"v1\"\n" + std::string(metadata), "spec.schema: missing kind"},
      {"apiVersion = \"v1\"\nkind = 3\n" + std::string(metadata), "spec.schema: missing kind"},
      {"apiVersion = \"v1\"\nkind = \"layer\"\n" + std::string(metadata),
       "spec.schema: unknown SpecKind \"layer\""},
      {"apiVersion = \"v1\"\nkind = \"Environment\"\n", "spec.schema: missing [metadata]"},
      {"apiVersion = \"v1\"\nkind = \"Layer\"\n" + std::string(metadata),
       "spec.schema: spec: missing or non-integer precedence"},
      {"apiVersion = \"v1\"\nkind = \"Environment\"\nspec = 3\n" + std::string(metadata),
       "spec.schema: spec: invalid type: integer `3`, expected struct Environment"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.text;
}

TEST(ReadObject, Metadata) {
  const std::string head = "apiVersion = \"v1\"\nkind = \"Environment\"\n";
  struct Case {
    std::string metadata;
    std::string want;
  };
  // With both name and owner missing, name is reported, and labels must map strings to strings.
  // Metadata may also be an array, read as name, owner, description. An empty labels table prints
  // no labels key, while an empty description is kept.
  const Case cases[] = {
      {"[metadata]\nname = \"a\"", "spec.schema: metadata: missing field `owner`"},
      {"[metadata]\ndescription = \"d\"", "spec.schema: metadata: missing field `name`"},
      {"[metadata]\nname = \"a\"\nowner = \"t\"\ntitle = \"x\"",
       "spec.schema: metadata: unknown field `title`, expected one of `name`, `owner`, "
       "`description`, `labels`"},
      {"[metadata]\nname = 5\nowner = \"t\"",
       "spec.schema: metadata: invalid type: integer `5`, expected a string"},
      {"[metadata]\nname = \"a\"\nowner = \"t\"\nlabels = {env = 1}",
       "spec.schema: metadata: invalid type: integer `1`, expected a string"},
      {"[metadata]\nname = \"a\"\nowner = \"t\"\nlabels = []",
       "spec.schema: metadata: invalid type: sequence, expected a map"},
      {"metadata = 3", "spec.schema: metadata: invalid type: integer `3`, expected struct Metadata"},
      {"metadata = [\"a\", \"t\", \"d\"]",
       R"({"apiVersion":"v1","kind":"Environment","metadata":{"description":"d","name":"a","owner":"t"},"spec":{}})"},
      {"[metadata]\nname = \"a\"\nowner = \"t\"\ndescription = \"\"\nlabels = {}",
       R"({"apiVersion":"v1","kind":"Environment","metadata":{"description":"","name":"a","owner":"t"},"spec":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(head + c.metadata), c.want) << c.metadata;
}

// The third argument of document names the Settings section. Names are matched exactly, so
// "Telegraf" is refused with the accepted names listed, and each section refuses fields it does
// not know.
TEST(ReadObject, SettingsChooseTheirSectionByName) {
  EXPECT_EQ(load_outcome(document("Settings", "", "tests")), "spec {}");
  EXPECT_EQ(load_outcome(document("Settings", "[spec]\nmetricLabels = [\"a\"]", "usage")),
            R"(spec {"metricLabels":["a"]})");
  EXPECT_EQ(load_outcome(document("Settings", "[spec]\ntags = 1", "vector")),
            "spec.schema: spec: tags: unknown field `tags`, expected one of `pollInterval`, "
            "`heartbeat`, `projectedLabels`, `telemetry`, `tap`");
  EXPECT_EQ(load_outcome(document("Settings", "", "Telegraf")),
            "spec.schema: spec: unknown Settings object \"Telegraf\"; expected one of telegraf, "
            "elastic-agent, vector, logstash, alloy, tests, usage, retention, assistant, "
            "alerting");
}

// Errors inside nested records print a dotted path with array indexes, here
// browser.cookies[0].value. A cookie value must be a string or a parameter reference table.
TEST(ReadObject, RecordKindsReportThePrintedPath) {
  const std::string test = R"([spec]
timeout = "1m"
script = "s"
[spec.browser]
startUrl = "https://a"
allowHosts = []
[[spec.browser.cookies]]
name = "c"
value = 5
)";
  EXPECT_EQ(load_outcome(document("Test", test)),
            "spec.schema: spec: browser.cookies[0].value: expected a string or { param = "
            "\"<name>\", format = \"…{}…\" }");
  EXPECT_EQ(load_outcome(document("TestModule", "[spec]\n")),
            "spec.schema: spec: missing field `script`");
  EXPECT_EQ(load_outcome(document("TestModule", "[spec]\nscript = \"x\"")),
            R"(spec {"script":"x"})");
}

// A Layer using most of its fields, including an instance key with a dot and a merge key holding
// quotes. The round trip also shows that such keys stay whole rather than being split into nested
// tables.
TEST(ReadObject, WrittenBackAndReadAgainIsTheSameObject) {
  const std::string layer = document("Layer", R"([spec]
precedence = -3
agentKind = "elastic-agent"
agentVersions = ">=8.0, <9"
routes = ["r"]
selector = {matchLabels = {env = "prod"}}
tags = {a = "b"}
tagsFromLabels = {c = "d"}
upgradeTo = "9.5.6"
useDefaults = {}
[spec.uses.u]
template = "t"
[spec.instances."inputs.cpu"]
options = {percpu = true}
merge = {"a.\"b.c\"" = "append"}
notes = "n"
)");
  auto first = load_file("layers/a.toml", layer);
  ASSERT_TRUE(first) << load_outcome(layer);
  const auto value = objects::object_to_value(first->object);
  auto again = objects::read_object(value);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, first->object);
  EXPECT_EQ(ov::json::to_compact(value["spec"]["instances"]),
            R"({"inputs.cpu":{"merge":{"a.\"b.c\"":"append"},"notes":"n","options":{"percpu":true}}})");
}

}  // namespace
}  // namespace ov::spec::testing
