// The local parts of vector-vrl and telegraf-parse: event files, enrichment tables, the text
// outputs and the Telegraf summary.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/commands/cmds/tools/telegraf_parse.hpp"
#include "ov/commands/cmds/tools/vector_vrl.hpp"
#include "ov/core/json_text.hpp"

namespace ov::tools {
namespace {

using nlohmann::json;

// Turns either outcome into one string, so cases compare results and errors alike.
std::string events_text(std::string_view file) {
  auto events = read_events(file, "e.json");
  if (!events) return "error: " + events.error().full_text();
  return ov::json::to_compact(json(*events));
}

// A file holding one JSON value is read whole, a top-level array giving the events and any other
// value one event; otherwise each non-blank line is one event, with CR LF endings and
// whitespace-only lines skipped, and an empty file gives no events.
TEST(VrlEvents, OneValueOrJsonLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"[1, 2]", "[1,2]"},
      {"[[1, 2]]", "[[1,2]]"},
      {" 5\n", "[5]"},
      {"1\n[2, 3]\n", "[1,[2,3]]"},
      {"1\r\n\r\n  \n{\"a\":2}\r\n", "[1,{\"a\":2}]"},
      {"", "[]"},
      {"\n \n", "[]"},
  };
  for (const auto& [file, want] : cases) EXPECT_EQ(events_text(file), want) << file;
  const auto bad = read_events("1\n\n{x}\n", "dir/e.json");
  ASSERT_FALSE(bad.has_value());
  // The line number 3 counts the blank line, and the name given to read_events prefixes the
  // parser's message.
  EXPECT_TRUE(bad.error().full_text().starts_with("dir/e.json:3: key must be a string at line 1 column 2"))
      << bad.error().full_text();
  EXPECT_EQ(exit_code(bad.error()), 2);
}

// JSON arrays of objects pass through; CSV headers and cells are trimmed, cells stay strings, a
// repeated header keeps the later cell, blank lines are skipped, a header alone gives no rows,
// quotes have no special meaning so "x,y splits at the comma, and a lone JSON object yields no
// rows.
TEST(VrlTables, JsonArrayOrCsv) {
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "[]"},
      {R"([{"a":1}])", R"([{"a":1}])"},
      {"name, code\nx, 1\n", R"([{"code":"1","name":"x"}])"},
      {"\n a,a \n\n1,2\r\n", R"([{"a":"2"}])"},
      {"h\n", "[]"},
      {"a,b\n\"x,y\n", R"([{"a":"\"x","b":"y"}])"},
      {R"({"a":1})" "\n", "[]"},
  };
  for (const auto& [text, want] : cases) {
    auto rows = read_enrichment_table(text);
    ASSERT_TRUE(rows.has_value()) << text << ": " << rows.error();
    EXPECT_EQ(ov::json::to_compact(json(*rows)), want) << text;
  }
  // Rows are numbered over non-blank lines with the header as row 1, so in a,b then a blank line
  // then x the x line is row 2; a trailing comma counts as an extra empty cell.
  const std::pair<std::string, std::string> refused[] = {
      {R"([{"a":1}, 2])", "a JSON table is an array of objects"},
      {" \n\n", "an empty table"},
      {"a,b\n\nx\n", "row 2: 1 cells for 2 columns"},
      {"a,b\nx,y\na,b,\n", "row 3: 3 cells for 2 columns"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(read_enrichment_table(text).error(), message);
}

TEST(VrlOutput, TextLinesAndSummary) {
  wasm::VrlResponse r;
  r.vector_version = "0.40.0";
  r.vrl_version = "0.19.0";
  r.diagnostics_text = "warning[1]: x\n";
  // A true third value prints "# dropped (abort)" and suppresses any output; a fourth text prints
  // "# error: ..."; otherwise a present second value prints as compact JSON with sorted keys, and
  // a result with neither prints nothing.
  r.results = {{json{{"e", 1}}, std::nullopt, true, std::nullopt},
               {json(nullptr), json{{"b", 1}, {"a", 2}}, false, std::nullopt},
               {json(1), std::nullopt, false, "boom"},
               {json(1), std::nullopt, false, std::nullopt},
               {json(1), json("x"), true, "late"}};
  // The summary counts every result as an event, printed or not, and each error text.
  EXPECT_EQ(vrl_text_output(r),
            "warning[1]: x\n"
            "# dropped (abort)\n"
            "{\"a\":2,\"b\":1}\n"
            "# error: boom\n"
            "# dropped (abort)\n"
            "# error: late\n"
            "# vector 0.40.0 (vrl 0.19.0): 5 event(s), 2 error(s)\n");
}

wasm::Metric metric(json fields, std::map<std::string, std::string> tags = {}) {
  return wasm::Metric{"m", std::move(tags), std::move(fields), "t"};
}

TEST(TelegrafSummary, KindsKeysAndConflicts) {
  EXPECT_EQ(field_value_kind(json::parse("1")), "integer");
  EXPECT_EQ(field_value_kind(json::parse("-1")), "integer");
  EXPECT_EQ(field_value_kind(json::parse("18446744073709551615")), "integer");
  // Integers kept as the module wrote them: "-0" is an integer, one beyond 64 bits a float.
  EXPECT_EQ(field_value_kind(ov::json::number_text("-0")), "integer");
  EXPECT_EQ(field_value_kind(ov::json::number_text("18446744073709551616")), "float");
  EXPECT_EQ(field_value_kind(ov::json::number_text("-9223372036854775809")), "float");
  EXPECT_EQ(field_value_kind(json::parse("1.5")), "float");
  EXPECT_EQ(field_value_kind(json::parse("1e2")), "float");
  EXPECT_EQ(field_value_kind(json::parse("true")), "boolean");
  EXPECT_EQ(field_value_kind(json::parse("\"s\"")), "string");
  for (const char* other : {"null", "[]", "{}"}) EXPECT_EQ(field_value_kind(json::parse(other)), "other");

  // Traced: f is an integer in sample a and a float in b, so it is a type conflict listing kinds
  // sorted; g stays integer; errors counts the one result with an error, metrics counts metrics
  // over all results, and key lists are sorted unions that keep the empty tag key.
  std::vector<wasm::SampleResult> results(2);
  results[0].sample = "a";
  results[0].metrics = {metric({{"f", 1}, {"g", 1}}, {{"host", "x"}, {"", "y"}})};
  results[1].sample = "b";
  results[1].metrics = {metric({{"f", 1.5}, {"g", 2}})};
  results[1].error = "bad";
  const json summary = summarize_telegraf_results(results);
  EXPECT_EQ(ov::json::to_compact(summary),
            R"({"errors":1,"field_keys":["f","g"],"metrics":2,"tag_keys":["","host"],)"
            R"("type_conflicts":{"f":["float","integer"]}})");

  wasm::TelegrafParseResponse response{1, "1.30.2", results};
  response.results[0].line_protocol = "m f=1i";
  response.results[0].warnings = {"w"};
  response.results[1].line_protocol = "m f=1.5\n";
  // Each sample prints its name, its line protocol ending in exactly one newline whether or not it
  // had one, warnings, then its error; in the summary the empty tag key and an empty key list both
  // print as "-".
  EXPECT_EQ(telegraf_text_output(response, summary),
            "# a\nm f=1i\n# warning: w\n"
            "# b\nm f=1.5\n# error: bad\n"
            "# telegraf 1.30.2: 2 metric(s); tags: -,host; fields: f,g\n"
            "# type conflict: f is float,integer\n");

  const wasm::TelegrafParseResponse empty{1, "1.30.2", {}};
  EXPECT_EQ(telegraf_text_output(empty, summarize_telegraf_results({})),
            "# telegraf 1.30.2: 0 metric(s); tags: -; fields: -\n");
  // Only the lower-case name gains the parsers- prefix; Parquet gives bare parsers.
  EXPECT_EQ(parser_module_name("parquet"), "parsers-parquet");
  EXPECT_EQ(parser_module_name("Parquet"), "parsers");
}

}  // namespace
}  // namespace ov::tools
