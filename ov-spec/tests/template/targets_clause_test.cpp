/*
 * Tests the targets clause, a table that draws a parameter's values from a target set, and its {
 * label = "<key>" } references. check_targets_clause distinguishes JSON that is no clause from a
 * refused clause and from an accepted one, and label_reference recognises a label reference.
 * outcome flattens each result into one string, so a table of JSON inputs and expected strings
 * covers the rules.
 */
#include "ov/spec/targets_clause.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov::targets {
namespace {

using nlohmann::json;

// "absent", the refusal message, or the clause as "targets | where entries | segments".
std::string outcome(const json& value) {
  // There are two layers of result: an empty outer value means the JSON is no targets clause at
  // all, and an inner error carries the refusal message.
  const auto checked = check_targets_clause(value);
  if (!checked) return "absent";
  if (!*checked) return checked->error();
  const TargetsClause& c = **checked;
  std::string out = c.targets + " |";
  for (const auto& w : c.where) out += " " + w.attribute + (w.from_label ? "<-label:" : "=") + w.value;
  out += " |";
  // Field segments print in braces and literal text in quotes, so "{address}:{port}" shows as
  // {address} ':' {port}.
  for (const auto& s : c.format) out += s.field ? " {" + s.text + "}" : " '" + s.text + "'";
  return out;
}

TEST(TargetsClause, RecognisesAndChecksClauses) {
  // A 63-character field name is accepted and a 64-character one is refused, which pins the length
  // bound between them.
  const std::string long_field(63, 'a');
  // Only an object with a targets key is a clause; other keys alone, or non-objects, give absent.
  // A missing format defaults to {address}. nlohmann::json keeps object keys sorted, so of two
  // unknown keys alpha is reported before color. {{ and }} are literal braces, while a capital, a
  // non-ASCII letter or an empty name is no field.
  const struct {
    std::string value;
    std::string want;
  } cases[] = {
      {R"({"targets": "web", "format": "{address}:{port}"})", "web | | {address} ':' {port}"},
      {R"({"targets": "web"})", "web | | {address}"},
      {R"({"where": "x", "format": 1})", "absent"},
      {R"("web")", "absent"},
      {R"(7)", "absent"},
      {R"({"targets": "web", "color": 1})", "unknown key \"color\" (targets, where, format)"},
      {R"({"targets": "web", "color": 1, "alpha": 2})", "unknown key \"alpha\" (targets, where, format)"},
      {R"({"targets": "Web_1"})", "targets names a target set"},
      {R"({"targets": 3})", "targets names a target set"},
      {R"({"targets": "web", "where": "env=prod"})", "where is a table of attribute = value"},
      {R"({"targets": "web", "where": {"env": "prod", "zone": {"label": "topology.zone"}}})",
       "web | env=prod zone<-label:topology.zone | {address}"},
      {R"({"targets": "web", "where": {"zone": {"label": "z", "extra": 1}}})",
       "where.zone is a string or { label = \"<key>\" }"},
      {R"({"targets": "web", "where": {"zone": {"label": 5}}})",
       "where.zone is a string or { label = \"<key>\" }"},
      {R"({"targets": "web", "where": {"n": 1}})", "where.n is a string or { label = \"<key>\" }"},
      {R"({"targets": "web", "format": ["x"]})", "format is a string"},
      {R"({"targets": "web", "format": "{{literal}} {name}"})", "web | | '{literal} ' {name}"},
      {R"({"targets": "web", "format": "a}}b{x}"})", "web | | 'a}b' {x}"},
      {R"({"targets": "web", "format": "{Name}"})", "format \"{Name}\": {Name} is not a field"},
      {R"({"targets": "web", "format": "{}"})", "format \"{}\": {} is not a field"},
      {R"({"targets": "web", "format": "{name"})", "format \"{name\": unterminated {"},
      {R"({"targets": "web", "format": "x{"})", "format \"x{\": unterminated {"},
      {R"({"targets": "web", "format": "a}b"})", "format \"a}b\": a single } (write }})"},
      {R"({"targets": "web", "format": "plain"})", "format \"plain\" names no field"},
      {R"({"targets": "web", "format": ""})", "format \"\" names no field"},
      {R"({"targets": "web", "format": "\u00e9{h\u00f4te}"})", "format \"\u00e9{h\u00f4te}\": {h\u00f4te} is not a field"},
      {R"({"targets": "web", "format": "{)" + long_field + R"(}"})", "web | | {" + long_field + "}"},
      {R"({"targets": "web", "format": "{a)" + long_field + R"(}"})",
       "format \"{a" + long_field + "}\": {a" + long_field + "} is not a field"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(json::parse(c.value)), c.want) << c.value;
}

TEST(TargetsClause, LabelReferenceHasExactlyOneTextMember) {
  // The result is a pointer to the label text, null for any other shape.
  EXPECT_EQ(*label_reference(json::parse(R"({"label": "zone"})")), "zone");
  // Refused: a non-string label, an extra member, a bare string and an empty table.
  for (const char* other : {R"({"label": 1})", R"({"label": "z", "x": 1})", R"("zone")", R"({})"})
    EXPECT_EQ(label_reference(json::parse(other)), nullptr) << other;
}

}  // namespace
}  // namespace ov::targets
