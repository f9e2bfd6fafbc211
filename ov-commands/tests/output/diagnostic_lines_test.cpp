/*
 * Checks the diagnostic reader and its one-line format. visit_diagnostic reads a record given as
 * an object or as a positional array, and fails with a message on bad input. format_diagnostic
 * writes the severity, the level in brackets, an optional location, the message and the code in
 * parentheses. The list readers either skip bad entries or reject the whole list.
 */
#include "ov/commands/output/diagnostic_lines.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov::output {
namespace {

using nlohmann::json;

// Reads one record, reports the reader's error text on failure, and formats the record; a failed
// read returns an empty string, so the comparison fails too.
std::string line_of(const char* text) {
  auto d = types::visit_diagnostic(json::parse(text));
  EXPECT_TRUE(d) << text << ": " << d.error().full_text();
  return d ? format_diagnostic(*d) : "";
}

TEST(DiagnosticLine, LocationParts) {
  const struct {
    const char* diagnostic;
    const char* want;
  } cases[] = {
      {R"({"level":"schema","severity":"error","code":"c.x","message":"bad","file":"a.toml",
          "line":12,"path":"spec.x"})",
       "error [schema] a.toml:12 spec.x: bad (c.x)"},
      {R"({"level":"spec","severity":"warning","code":"w","message":"m"})", "warning [spec] m (w)"},
      {R"({"level":"spec","severity":"info","code":"w","message":"m","line":3})",
       "info [spec] m (w)"},
      {R"({"level":"spec","severity":"info","code":"w","message":"m","file":"","line":3})",
       "info [spec] :3: m (w)"},
      {R"({"level":"spec","severity":"info","code":"w","message":"m","file":"f"})",
       "info [spec] f: m (w)"},
      {R"({"level":"sandbox","severity":"error","code":"w","message":"m","host":"h1"})",
       "error [sandbox]  [h1]: m (w)"},
      {R"({"level":"spec","severity":"error","code":"w","message":"m","agent_kind":"vector"})",
       "error [spec] m (w)"},
      {R"({"level":"spec","severity":"error","code":"w","message":"m","path":"p",
          "agent_kind":"vector","agent_version":"0.40","secret":"s","artifact_hash":"h"})",
       "error [spec] p [vector 0.40]: m (w)"},
      {R"(["syntax",{"error":null},"c","m",null,"p"])", "error [syntax] p: m (c)"},
  };
  // File and line join with a colon, and the path follows after a space. A line without a file is
  // dropped, a host goes in brackets after an empty location, and agent kind shows only alongside
  // a version. The severity may also be a one-entry map.
  for (const auto& k : cases) EXPECT_EQ(line_of(k.diagnostic), k.want) << k.diagnostic;
}

TEST(DiagnosticLine, RecordsThatDoNotRead) {
  const char* rejected[] = {
      R"({"level":"spec","severity":"Error","code":"c","message":"m"})",
      R"({"level":"spec","severity":"error","code":"c"})",
      R"({"level":"spec","severity":"error","code":"c","message":null})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":4294967296})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":-1})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":3.0})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","line":"3"})",
      R"({"level":"spec","severity":{},"code":"c","message":"m"})",
      R"({"level":"spec","severity":{"error":null,"info":null},"code":"c","message":"m"})",
      R"({"level":"spec","severity":{"error":{}},"code":"c","message":"m"})",
      R"({"level":"spec","severity":"error","code":"c","message":"m","file":5})",
      R"(["spec","error","c"])",
      R"(["spec","error","c","m",null,null,null,null,null,null,null,null,null])",
      "5",
  };
  for (const char* text : rejected)
    EXPECT_FALSE(types::visit_diagnostic(json::parse(text))) << text;

  // These are accepted: a severity map with a null value, the largest unsigned 32-bit line,
  // unknown extra fields, and a null file, which reads as absent.
  auto ok = types::visit_diagnostic(json::parse(
      R"({"level":"spec","severity":{"warning":null},"code":"c","message":"m","line":4294967295,
          "extra":[1],"file":null})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->severity, Severity::warning);
  EXPECT_EQ(ok->line, 4294967295u);
  EXPECT_FALSE(ok->file);

  auto missing = types::visit_diagnostic(json::parse(R"({"level":"spec","severity":"error"})"));
  // The error names code even though message is missing too.
  EXPECT_EQ(missing.error().full_text(), "missing field `code`");
}

TEST(DiagnosticLine, EnumerationReaders) {
  EXPECT_EQ(de_severity(json("Error")).error().full_text(),
            "unknown variant `Error`, expected one of `error`, `warning`, `info`");
  EXPECT_EQ(level_variant("x").error().full_text(),
            "unknown variant `x`, expected one of `syntax`, `spec`, `schema`, `sandbox`");
  EXPECT_EQ(de_level(json(3)).error().full_text(),
            "invalid type: integer `3`, expected string or map");
  EXPECT_EQ(*de_level_str("sandbox"), Level::sandbox);
  EXPECT_EQ(level_to_json(Level::schema), json("schema"));
  // diagnostic_field maps a field name to its position, 9 for agent_version, or to nothing for an
  // unknown name.
  EXPECT_EQ(diagnostic_field("agent_version"), 9u);
  EXPECT_EQ(diagnostic_field("other"), std::nullopt);
  EXPECT_EQ(de_string(json(true)).error().full_text(),
            "invalid type: boolean `true`, expected a string");
  EXPECT_EQ(*de_string_list(json::parse(R"(["a","b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(de_string_list(json::parse(R"(["a",1])")));
}

TEST(DiagnosticLine, ListsSkipOrRefuse) {
  const json list = json::parse(R"([
    {"level":"spec","severity":"error","code":"a","message":"one"},
    7,
    {"level":"spec","severity":"error","code":"b","message":"three"}])");
  // diagnostics_of skips the entry that does not read, while de_diagnostics and
  // diagnostics_from_value fail on the whole list. A non-array gives an empty list.
  const auto lenient = diagnostics_of(list);
  ASSERT_EQ(lenient.size(), 2u);
  EXPECT_EQ(lenient[1].code, "b");
  EXPECT_FALSE(de_diagnostics(list));
  EXPECT_FALSE(types::diagnostics_from_value(list));
  EXPECT_TRUE(diagnostics_of(json::object()).empty());
}

TEST(DiagnosticLine, ValidationSummary) {
  const json cs = json::parse(R"({"number": 12, "validation": {"diagnostics": [
    3, {"level":"spec","severity":"error","code":"a","message":"m","file":"x.toml"}]}})");
  // The failed summary skips the unreadable entry 3 and prints the rest before the CS line; a
  // missing number prints CS-null.
  EXPECT_EQ(format_validation_summary(cs, false),
            "error [spec] x.toml: m (a)\nCS-12: validation failed\n");
  EXPECT_EQ(format_validation_summary(json::object(), true), "CS-null: validation passed\n");
}

}  // namespace
}  // namespace ov::output
