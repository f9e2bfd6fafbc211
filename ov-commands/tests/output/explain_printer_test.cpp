/*
 * Checks print_explain, which prints each entry's path and value, then one arrow line per source:
 * the winner first, then the overridden sources. Cases cover template origins, route files,
 * removed values, empty or malformed entry lists, JSON mode and a failing write.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"
#include "ov/commands/output/changeset_printers.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::CapturedContext;
using testing::printed_text;

std::string explain_text(const json& answer) {
  return printed_text([&](auto& ctx) { return print_explain(ctx, answer); });
}

TEST(ExplainPrinter, WinnerWithPrecedenceAndValue) {
  const json answer = json::parse(R"({"entries": [{"path": "inputs.cpu.options.percpu",
    "value": true,
    "winner": {"file": "layers/base/cpu.toml", "precedence": 400, "value": true,
               "directive": "set", "object": "Layer/cpu"}}]})");
  // The source line shows the file, the precedence in parentheses and the winner's value; the set
  // directive is not shown.
  EXPECT_EQ(explain_text(answer),
            "inputs.cpu.options.percpu = true\n"
            "  \u2190 layers/base/cpu.toml  (400) true\n");
}

TEST(ExplainPrinter, TemplateOriginsRoutesAndRemovedValues) {
  const json answer = json::parse(R"({"entries": [
    {"path": "inputs.ping.options.urls", "value": ["a.example", "b.example"],
     "winner": {"file": "layers/net.toml", "template_file": "templates/ping.toml", "use": "edge",
                "template": "ping", "target_sets": ["a", 7, "b"], "precedence": -5,
                "directive": "append", "value": ["a.example"]},
     "overridden": [
       {"file": "layers/old.toml", "template_file": "templates/ping.toml", "use": "old",
        "precedence": 100},
       {"file": "layers/only-file.toml", "template_file": "templates/ping.toml", "precedence": 90},
       {"file": "routes/r.toml", "directive": "merge", "value": {"b": 1, "a": "x"}},
       {"file": "routes/s.toml", "directive": "absent", "precedence": 2.5},
       {"file": "routes/t.toml", "directive": ""}]},
    {"path": "outputs.file", "value": null, "winner": null, "overridden": "nothing"},
    {"value": 3}]})");
  // A source with a use prints as template via file, plus use and the string target sets. Without
  // a use, only the file shows. Route files print route with the directive, leave out precedence
  // and drop absent. Maps become inline tables with sorted keys, a null value shows as (removed),
  // and a missing path leaves " = ".
  EXPECT_EQ(explain_text(answer),
            "inputs.ping.options.urls = [\"a.example\", \"b.example\"]\n"
            "  \u2190 templates/ping.toml via layers/net.toml (use edge, reading a, b)  (-5, append)"
            " [\"a.example\"]\n"
            "  \u2190 templates/ping.toml via layers/old.toml (use old)  (100)\n"
            "  \u2190 layers/only-file.toml  (90)\n"
            "  \u2190 routes/r.toml  (route, merge) { a = \"x\", b = 1 }\n"
            "  \u2190 routes/s.toml  (route)\n"
            "  \u2190 routes/t.toml  (route, )\n"
            "outputs.file = (removed)\n"
            " = 3\n");
}

TEST(ExplainPrinter, NoEntriesPrintNothing) {
  // Missing, empty or non-array entries and a non-object answer all print nothing.
  for (const char* text : {R"({})", R"({"entries": []})", R"({"entries": {"a": 1}})", R"([])"})
    EXPECT_EQ(explain_text(json::parse(text)), "") << text;
}

TEST(ExplainPrinter, JsonModePrintsTheAnswer) {
  CapturedContext c(/*json=*/true);
  ASSERT_TRUE(print_explain(c.ctx, json::parse(R"({"entries": [{"path": "x", "value": 1}]})")));
  // JSON mode writes the answer pretty-printed with a two-space indent instead of the explanation.
  EXPECT_EQ(c.out, "{\n  \"entries\": [\n    {\n      \"path\": \"x\",\n      \"value\": 1\n    }\n  ]\n}\n");
}

TEST(ExplainPrinter, WriteErrorIsReturned) {
  CapturedContext c(/*json=*/false, /*broken_out=*/true);
  // A failing write to standard output makes the printer return an error rather than succeed.
  EXPECT_FALSE(print_explain(c.ctx, json::parse(R"({"entries": [{"path": "x"}]})")));
}

}  // namespace
}  // namespace ov::output
