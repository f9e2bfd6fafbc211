/*
 * Checks render_change_summary, which turns an effect object into aligned text, and the
 * approval-run and held-notice printers that use it. Two layouts appear: a connection effect with
 * host, agent and member counts, and a target-set effect chosen by a targets object.
 */
#include "ov/commands/output/change_summary.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::CapturedContext;

TEST(ChangeSummary, ConnectionEffectRich) {
  const json effect = json::parse(R"({
    "records": 10, "matched": 8, "hosts_created": 1, "hosts_changed": 2,
    "hosts_losing_labels": 0, "agents_changed": 3, "agents_total": 40, "keys_changed": ["env"],
    "sensitive_keys": [], "members_added": 1, "members_removed": 0, "members_pending": 2,
    "changes": [
      {"host": "web-1", "created": true},
      {"host": "web-2", "labels": {"env": {"after": "prod"}, "dc": {"before": "a", "after": "b"},
                                   "old": {"before": "x", "after": null}}}],
    "member_changes": [{"change": "add", "user": "ann", "team": "ops"}],
    "problem_count": 2, "problems": [{"code": "dup", "key": "k1", "detail": "twice"}]})");
  // Label changes are sorted by key, and an en dash stands for a missing before or a null after.
  // Agents changed pairs with agents_total as 3 of 40. A created host gets an empty change list.
  EXPECT_EQ(render_change_summary(effect),
            "records:             10\n"
            "matched:             8\n"
            "hosts created:       1\n"
            "hosts changed:       2\n"
            "hosts losing labels: 0\n"
            "agents changed:      3 of 40\n"
            "keys changed:        env\n"
            "sensitive keys:      -\n"
            "members added:       1\n"
            "members removed:     0\n"
            "members pending:     2\n"
            "  web-1 (created): \n"
            "  web-2: dc: a → b, env: – → prod, old: x → –\n"
            "  add ann ops\n"
            "problems (2):\n"
            "  dup k1: twice\n");
}

// A null effect renders the connection layout with a dash for each value.
TEST(ChangeSummary, MissingEffectShowsDashes) {
  const std::string text = render_change_summary(nullptr);
  EXPECT_EQ(text.substr(0, 22), "records:             -");
  EXPECT_NE(text.find("agents changed:      - of -\n"), std::string::npos);
  // A targets value that is not an object does not select the target-set layout. Problems are
  // skipped when problem_count is zero, even though the list has an entry.
  EXPECT_EQ(render_change_summary(json{{"targets", 3}}), text);
  EXPECT_EQ(
      render_change_summary(json::parse(R"({"problem_count": 0, "problems": [{"code":"x"}]})")),
      text);
}

TEST(ChangeSummary, TargetSetEffect) {
  const json effect = json::parse(R"({
    "targets": {"set": "edge", "count": 4, "added": 1, "removed": 0, "changed": 2, "version": 7},
    "agents_changed": 2, "agents_total": 9,
    "changes": [{"change": "added", "key": "10.0.0.1"}],
    "dropped_count": 1, "dropped": ["row 3"]})");
  // Labels are padded to the longest one, version written. Dropped records carry their count in
  // the heading.
  EXPECT_EQ(render_change_summary(effect),
            "target set:      edge\n"
            "targets:         4\n"
            "added:           1\n"
            "removed:         0\n"
            "changed:         2\n"
            "version written: 7\n"
            "agents changed:  2 of 9\n"
            "  added 10.0.0.1\n"
            "dropped records (1):\n"
            "  row 3\n");
}

TEST(ChangeSummary, ApprovalRunAndHeldNotice) {
  const json run = json::parse(R"({"id": "run-1", "state": "held", "exceeded": ["a", "b"],
    "created_at": "2024-05-01T12:34:56.789+02:00",
    "effect": {"targets": {"set": "s"}}})");
  CapturedContext c;
  ASSERT_TRUE(print_approval_run(c.ctx, run));
  // Only the text before the nested targets lines is compared. Missing error and approver print as
  // dashes, exceeded joins with commas, and created_at is kept as given, with its offset and
  // fraction.
  EXPECT_EQ(c.out.substr(0, c.out.find("targets:")),
            "run:      run-1\n"
            "state:    held\n"
            "error:    -\n"
            "exceeded: a,b\n"
            "approver: -\n"
            "created:  2024-05-01T12:34:56.789+02:00\n"
            "target set:      s\n");

  CapturedContext held;
  ASSERT_TRUE(print_held_notice(held.ctx, json{{"exceeded", {"hosts", "agents"}}}, true));
  // The notice ends with the exceeded limits joined by commas and the decider, shown as a dash
  // when absent.
  EXPECT_TRUE(held.out.ends_with("would be held: exceeds hosts,agents (decided by -)\n"));

  CapturedContext js(true);
  ASSERT_TRUE(print_held_notice(js.ctx, json{{"a", 1}}, true));
  // In JSON mode the notice is the answer pretty-printed with a two-space indent.
  EXPECT_EQ(js.out, "{\n  \"a\": 1\n}\n");
}

}  // namespace
}  // namespace ov::output
