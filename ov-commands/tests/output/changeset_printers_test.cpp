/*
 * Checks the change-set printers: log and list tables, the full show text, one-line results for
 * submit, revert, review and merge, validation filtered by path, the impact summary and preview
 * change entries. Most cases compare the output captured by printed_text. print_changeset_show and
 * render_impact_summary return their text directly. Inputs mix full answers with empty or partial
 * ones to pin down the dash and null fallbacks.
 */
#include "ov/commands/output/changeset_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"
#include "ov/commands/output/impact_summary.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::printed_text;

TEST(ChangesetPrinters, Log) {
  const json answer = json::parse(R"({"items": [
    {"revision": 12, "created_at": "2024-05-01T10:00:00Z", "created_by": "ann",
     "change_set": 7, "change": "modified", "message": "raise interval"},
    {"created_by": "bob", "change_set": null, "message": ""}]})");
  // Revisions print as r plus the raw JSON value, so a missing revision shows as rnull. A null
  // change set prints a dash instead of a CS- number, and an empty message also prints as a dash.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_log(ctx, answer, std::nullopt); }),
            "REVISION  CREATED               AUTHOR  CHANGE SET  MESSAGE\n"
            "r12       2024-05-01T10:00:00Z  ann     CS-7        raise interval\n"
            "rnull     -                     bob     -           -\n");
  // Passing a file path adds a CHANGE column to the header.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_log(ctx, json::object(), "a.toml"); }),
            "REVISION  CREATED  AUTHOR  CHANGE SET  CHANGE  MESSAGE\n");
}

TEST(ChangesetPrinters, ChangesetList) {
  const json answer = json::parse(R"({"items": [{"number": 3, "state": "open", "approved": false,
    "author": "ann", "base_revision": 9, "title": "t"}]})");
  // Approved false prints as no, while a missing validated prints as a dash. The base revision
  // gets an r prefix.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_changesets(ctx, answer); }),
            "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE  TITLE\n"
            "CS-3        open   no        -          ann     r9    t\n");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_changesets(ctx, json::object()); }),
            "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE  TITLE\n");
}

TEST(ChangesetPrinters, ShowRich) {
  const json cs = json::parse(R"({
    "number": 5, "title": "More agents", "state": "open", "author": "ann", "base_revision": 40,
    "files_changed": 2, "validated": true, "approved": false,
    "validation": {"diagnostics": [{"level":"spec","severity":"warning","code":"w","message":"m"}]},
    "impact": {"agents_changed": 3, "groups": [{"key": {"owner": "ops"}, "count": 3}],
               "requirements": [{"rule": "r1", "team": "ops", "four_eyes": true, "reason": "x"}]},
    "requirements": [
      {"satisfied": true, "rule": "owners", "team": "ops", "pattern": "p", "reason": "owned",
       "satisfied_by": ["bob", 3, "cy"]},
      {"rule": "path", "pattern": "layers/*", "reason": "guarded", "satisfied_by": []},
      {"rule": "plain", "reason": "r"}]})");
  const json reviews = json::parse(R"({"items": [{"reviewer": "bob", "decision": "approve",
    "current": true, "acting_teams": ["ops", "sre"], "created_at": "2024-05-01T10:00:00.5Z"}]})");
  // The validation, impact, requirements and reviews sections follow the header because their data
  // is present. Satisfied requirements show [x], and approved-by lists only the string entries of
  // satisfied_by, so 3 is dropped. An empty satisfied_by adds no approved-by text. The review time
  // loses its fractional second.
  EXPECT_EQ(print_changeset_show(cs, reviews, "https://o.example/change-sets/5"),
            "change set:   CS-5 More agents\n"
            "state:        open\n"
            "external ref: -\n"
            "author:       ann\n"
            "base:         r40\n"
            "files:        2\n"
            "validated:    yes\n"
            "approved:     no\n"
            "link:         https://o.example/change-sets/5\n"
            "\nvalidation:\n"
            "  warning [spec] m (w)\n"
            "\nimpact:\n"
            "  agents changed: 3\n"
            "  \n"
            "  OWNER  AGENTS\n"
            "  ops    3\n"
            "  \n"
            "  requirements:\n"
            "    r1 team ops, four eyes: x\n"
            "\nrequirements:\n"
            "  [x] owners (ops): owned — approved by bob, cy\n"
            "  [ ] path (layers/*): guarded\n"
            "  [ ] plain: r\n"
            "\nreviews:\n"
            "  REVIEWER  DECISION  CURRENT  AS       AT                    COMMENT\n"
            "  bob       approve   yes      ops,sre  2024-05-01T10:00:00Z  -\n");
}

TEST(ChangesetPrinters, ShowBare) {
  // An empty change set still prints every header line. The missing number and base give CS-null
  // and rnull, and the missing title leaves a trailing space.
  EXPECT_EQ(print_changeset_show(json::object(), json::object(), "L"),
            "change set:   CS-null \n"
            "state:        -\n"
            "external ref: -\n"
            "author:       -\n"
            "base:         rnull\n"
            "files:        -\n"
            "validated:    -\n"
            "approved:     -\n"
            "link:         L\n");
}

TEST(ChangesetPrinters, OneLineResults) {
  const json diag = json::parse(
      R"({"number": 8, "state": "open", "approved": true, "validation": {"diagnostics": [
        {"level":"schema","severity":"error","code":"e","message":"bad","file":"f.toml"}]}})");
  // Diagnostics print before the summary line. Approved true appends ", approved", and the link
  // goes last on its own line.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_changeset_submitted(ctx, diag, "L"); }),
            "error [schema] f.toml: bad (e)\nCS-8 open, approved\nL\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_changeset_submitted(ctx, json{{"number", 8}, {"state", "open"}}, "L");
            }),
            "CS-8 open\nL\n");
  EXPECT_EQ(
      printed_text([&](auto& ctx) {
        // The revert line names the revision passed as a separate argument, here 41, and takes the
        // file count from files_changed.
        return print_changeset_reverted(ctx, json{{"number", 9}, {"files_changed", 2}}, 41, "L");
      }),
      "CS-9 draft reverting r41: 2 file(s)\nL\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_changeset_review(
                  ctx, json{{"decision", "approve"}, {"acting_teams", {"a", "b"}}},
                  json{{"number", 4}});
            }),
            "approve CS-4 as a,b\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // Each rollout in the merge answer gets its own line after the merged revision.
              return print_changeset_merged(ctx, json::parse(R"({"revision": 50, "rollouts": [
                    {"number": 2, "agent_kind": "telegraf", "state": "running"}]})"),
                                            json{{"number", 4}});
            }),
            "merged CS-4 as r50\nrollout RO-2 (telegraf) running\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              // With the flag set, the one-line result reads passed and lists no diagnostics.
              return print_changeset_validation(ctx, json{{"number", 4}}, true);
            }),
            "CS-4: validation passed\n");
}

TEST(ChangesetPrinters, ValidateFiltersDiagnosticsByPath) {
  const json answer = json::parse(R"({"ok": false, "diagnostics": [
    {"level":"spec","severity":"error","code":"a","message":"in","file":"layers/x.toml"},
    {"level":"spec","severity":"error","code":"b","message":"out","file":"routes/y.toml"},
    {"level":"spec","severity":"warning","code":"c","message":"warn","file":"routes/z.toml"},
    {"level":"spec","severity":"error","code":"d","message":"global"}],
    "checked": {"files": 3, "artifacts": 2.0, "agent_versions": ["telegraf 1.30", "vector 0.40"]}})");
  const std::vector<std::string> paths = {"layers/"};
  // Diagnostics under a given path prints, and so does one with no file. Errors in other files are
  // only counted in the summary, and the warning there is dropped. The agent versions follow
  // "for", joined by commas.
  EXPECT_EQ(
      printed_text([&](auto& ctx) { return print_validate_result(ctx, answer, paths, false); }),
      "error [spec] layers/x.toml: in (a)\n"
      "error [spec] global (d)\n"
      "failed: 3 file(s) changed, 0 artifact(s) rendered for telegraf 1.30, vector 0.40; "
      "1 error(s) in other files\n");
  // With no diagnostics and an empty version list the counts default to 0 and the "for" clause is
  // left out.
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_validate_result(
                  ctx, json{{"checked", {{"agent_versions", json::array()}}}}, {}, true);
            }),
            "ok: 0 file(s) changed, 0 artifact(s) rendered\n");
}

TEST(ChangesetPrinters, ImpactSummaryWithGroupKeys) {
  const json answer = json::parse(R"({"agents_changed": 4, "agents_render_error": null,
    "by_kind": {"telegraf": 3, "vector": 1},
    "groups": [{"key": {"owner": "ops", "stage": "prod"}, "count": 3},
               {"key": {"owner": "web"}, "agents": 1}, {"count": null}],
    "requirements": [{"rule": "four", "satisfied": true}]})");
  const std::vector<std::string> keys = {"owner", "stage"};
  // Group columns follow the requested keys in order, and a missing key prints a dash. The count
  // is read from count or from agents. By kind joins key=value pairs with commas.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_impact(ctx, answer, keys); }),
            "agents changed: 4\n"
            "by kind:        telegraf=3,vector=1\n"
            "\n"
            "OWNER  STAGE  AGENTS\n"
            "ops    prod   3\n"
            "web    -      1\n"
            "-      -      -\n"
            "\nrequirements:\n"
            "  four (satisfied): \n");
  // An answer with only an empty group list renders as empty text.
  EXPECT_EQ(preview::render_impact_summary(json::parse(R"({"groups": []})"), {}), "");
}

TEST(ChangesetPrinters, ChangeEntries) {
  // An entry without content gets a null content. The output is ordered by path, so a.toml comes
  // before b.toml.
  const preview::Overlay overlay = {{"b.toml", std::nullopt}, {"a.toml", "x = 1\n"}};
  std::vector<json> entries;
  preview::change_entries(overlay, entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], json::parse(R"({"path": "a.toml", "content": "x = 1\n"})"));
  EXPECT_EQ(entries[1], json::parse(R"({"path": "b.toml", "content": null})"));
}

}  // namespace
}  // namespace ov::output
