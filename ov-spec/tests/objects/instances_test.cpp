/*
 * These tests check how the instances table of Layer and Template documents is read and written
 * back, going through the same document() and load_outcome() loader. layer() prepends a minimal
 * valid layer body, and instances_of() cuts the instances JSON out of a successful outcome.
 * Template instances are checked in two passes. check_table_keys, the unknown-key check, is also
 * tested directly.
 */
#include "ov/spec/instances.hpp"

#include <gtest/gtest.h>

#include "spec_files.hpp"

namespace ov::spec::testing {
namespace {

const std::string layer_head = "[spec]\nprecedence = 1\nagentKind = \"telegraf\"\nselector = {}\n";
const std::string template_head = "[spec]\nagentKind = \"telegraf\"\n";
const std::string schema = "spec.schema: spec: ";

// Returns the full outcome, which is the spec JSON on success or the error message on failure.
std::string layer(std::string_view instances) {
  return load_outcome(document("Layer", layer_head + std::string(instances)));
}
std::string instances_of(std::string_view instances) {
  const std::string out = layer(instances);
  const std::string prefix = R"(spec {"agentKind":"telegraf","instances":)";
  if (!out.starts_with(prefix)) return out;
  // Keys are written in alphabetical order, so instances comes right after agentKind and is
  // followed by precedence. The substring between the two is the instances value. An error outcome
  // lacks the prefix and is returned whole, so a failure shows its message.
  return out.substr(prefix.size(), out.find(R"(,"precedence")") - prefix.size());
}

// ensure = "present" and an empty options table are dropped on write-back, leaving an empty
// instance. Merge keys are dotted paths, so 'a.b' and '"a".b' name the same path and collapse into
// one key.
TEST(LayerInstances, ReadAndWrittenBack) {
  struct Case {
    std::string_view toml;
    std::string want;
  };
  const Case cases[] = {
      {"[spec.instances.\"inputs.cpu\"]", R"({"inputs.cpu":{}})"},
      {"[spec.instances.\"inputs.cpu\"]\nensure = \"absent\"", R"({"inputs.cpu":{"ensure":"absent"}})"},
      {"[spec.instances.\"inputs.cpu\"]\nensure = \"present\"\noptions = {}", R"({"inputs.cpu":{}})"},
      {"[spec.instances.\"inputs.cpu\"]\nmerge = {tags = \"append\"}", R"({"inputs.cpu":{"merge":{"tags":"append"}}})"},
      {"[spec.instances.\"inputs.cpu\"]\nmerge = {'a.\"b.c\"' = \"append\"}",
       R"({"inputs.cpu":{"merge":{"a.\"b.c\"":"append"}}})"},
      {"[spec.instances.\"inputs.cpu\"]\nmerge = {'a.b' = \"append\", '\"a\".b' = \"append\"}",
       R"({"inputs.cpu":{"merge":{"a.b":"append"}}})"},
      // A backslash in a quoted segment takes the next character as it is.
      {"[spec.instances.\"inputs.cpu\"]\nmerge = {'\"x\\ty\"' = \"append\"}",
       R"({"inputs.cpu":{"merge":{"xty":"append"}}})"},
      {"[spec.instances.\"inputs.cpu\"]\nmerge = {'\"x\\\\y\"' = \"append\"}",
       R"({"inputs.cpu":{"merge":{"\"x\\\\y\"":"append"}}})"},
      {"[spec.instances.\"inputs.cpu\"]\nraw = \"r\"\nnotes = \"n\"", R"({"inputs.cpu":{"notes":"n","raw":"r"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(instances_of(c.toml), c.want) << c.toml;
}

// ensure is case-sensitive and must be a string, and append is the only merge directive. An
// unquoted dotted key such as inputs.cpu nests one table inside another, so the error names the
// outer key and suggests the single quoted key.
TEST(LayerInstances, Failures) {
  struct Case {
    std::string_view toml;
    std::string want;
  };
  const Case cases[] = {
      {"instances = 3", "instances must be a table"},
      {"instances = {cpu = 1}", "instances.\"cpu\": expected a table"},
      {"[spec.instances.cpu]\nensure = \"Present\"",
       R"(instances."cpu".ensure must be "present" or "absent")"},
      {"[spec.instances.cpu]\nensure = true",
       R"(instances."cpu".ensure must be "present" or "absent")"},
      {"[spec.instances.cpu]\noptions = 1", R"(instances."cpu".options must be a table)"},
      {"[spec.instances.cpu]\nmerge = 1", R"(instances."cpu".merge must be a table)"},
      {"[spec.instances.cpu]\nmerge = {tags = \"prepend\"}",
       R"(instances."cpu".merge."tags": the only directive is append)"},
      {"[spec.instances.cpu]\nmerge = {'a..b' = \"append\"}",
       R"(instances."cpu".merge: empty segment in "a..b")"},
      {"[spec.instances.cpu]\nmerge = {'\"a' = \"append\"}",
       R"(instances."cpu".merge: unterminated quote in "\"a")"},
      {"[spec.instances.cpu]\nraw = 1", R"(instances."cpu".raw must be a string)"},
      {"[spec.instances.cpu]\nnotes = []", R"(instances."cpu".notes must be a string)"},
      // The unquoted dotted key nests the table; the hint shows the quoted form.
      {"[spec.instances.inputs.cpu]\noptions = {}",
       R"(instances."inputs": unknown field "cpu"; instance keys are one quoted key: [spec.instances."inputs.cpu"])"},
      {"[spec.instances.inputs.cpu.main]\noptions = {}",
       R"(instances."inputs": unknown field "cpu"; instance keys are one quoted key: [spec.instances."inputs.cpu.main"])"},
      {"[spec.instances.\"inputs.cpu\".x]\noptions = {}",
       R"(instances."inputs.cpu": unknown field "x")"},
      {"[spec.instances.cpu]\nzeta = 1", R"(instances."cpu": unknown field "zeta")"},
  };
  for (const auto& c : cases) EXPECT_EQ(layer(c.toml), schema + c.want) << c.toml;
}

// A first pass checks every instance's forEach, and only then are unknown keys checked. So a's
// unknown zeta is reported only once b's forEach is valid. Template instances reject merge and
// ensure outright.
TEST(TemplateInstances, TwoPasses) {
  struct Case {
    std::string_view toml;
    std::string want;
  };
  const Case cases[] = {
      {"instances = {a = 1}", R"(instances."a" must be a table)"},
      {"[spec.instances.a]\nraw = \"r\"\nmerge = {}",
       R"(instances."a": template instances take no merge)"},
      {"[spec.instances.a]\nensure = \"present\"\nmerge = {}",
       R"(instances."a": template instances take no ensure)"},
      {"[spec.instances.a]\nforEach = 1",
       R"(instances."a".forEach: invalid type: integer `1`, expected struct ForEach)"},
      {"[spec.instances.a]\nforEach = {param = 2}",
       R"(instances."a".forEach: param: invalid type: integer `2`, expected a string)"},
      // b's forEach is judged before a's unknown key.
      {"[spec.instances.a]\nzeta = 1\n[spec.instances.b]\nforEach = {}",
       R"(instances."b".forEach: missing field `param`)"},
      {"[spec.instances.a]\nzeta = 1\n[spec.instances.b]\nforEach = {param = \"p\"}",
       R"(instances."a": unknown field "zeta")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(load_outcome(document("Template", template_head + std::string(c.toml))),
              schema + c.want)
        << c.toml;
}

// Keys are visited in byte order, so "Z" is reported before "z", and the allowed "a" passes. A
// value that is not an object fails with "expected a table", and an object with only allowed keys
// succeeds.
TEST(TableKeys, UnknownKeyInByteOrder) {
  const std::string_view allowed[] = {"a", "b"};
  EXPECT_EQ(objects::check_table_keys(nlohmann::json::parse(R"({"a":1,"Z":2,"z":3})"), allowed)
                .error(),
            R"(unknown field "Z")");
  EXPECT_EQ(objects::check_table_keys(nlohmann::json::array(), allowed).error(),
            "expected a table");
  EXPECT_TRUE(objects::check_table_keys(nlohmann::json::parse(R"({"b":1})"), allowed));
}

}  // namespace
}  // namespace ov::spec::testing
