/*
 * Tests for waiting on a rollout. `rollout_progress_line` formats a one-line status, and
 * `rollout_end_code` maps only the final states to an exit code. `wait_rollout` polls the rollout
 * by its escaped id through the fake transport, pauses the context's poll interval between polls,
 * and writes a progress line to standard error only when the line changes. It ends on an end
 * state, a failed poll, or an answer without a usable state. A failed standard error is ignored,
 * but a failed standard output makes the wait fail.
 */
#include "ov/commands/cmds/rollout/rollout_wait.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"

namespace ov::rollout {
namespace {

using nlohmann::json;
using ov::testing::CapturedContext;
using ov::testing::FakeTransport;

TEST(RolloutProgressLine, StagePartOnlyForAnIntegerIndexIntoTheStages) {
  // The first stage is complete. The second has no state, which prints as "-", a fractional
  // applied count and a total of 2^64-1, so its counts print as 0/0.
  const std::string stages =
      R"("stages": [{"name": "canary", "state": "baking", "agents_applied": 2, "agents_total": 5},
                    {"name": "all", "agents_applied": 1.5, "agents_total": 18446744073709551615}])";
  struct Case {
    std::string rollout;
    std::string line;
  };
  // A stage part appears only for an integer current_stage inside the stages array. 1.0, -1, 2 and
  // a stages object all drop it. The number is printed as its JSON dump, so a missing number
  // prints null and a string prints with quotes. A non-string state prints as nothing after the
  // space.
  const std::vector<Case> cases = {
      {R"({"number": 7, "state": "in_progress", "current_stage": 0, )" + stages + "}",
       "RO-7 in_progress: stage canary baking 2/5"},
      {R"({"number": 7, "state": "in_progress", "current_stage": 1, )" + stages + "}",
       "RO-7 in_progress: stage all - 0/0"},
      {R"({"number": 7, "state": "in_progress", "current_stage": 1.0, )" + stages + "}",
       "RO-7 in_progress"},
      {R"({"number": 7, "state": "in_progress", "current_stage": -1, )" + stages + "}",
       "RO-7 in_progress"},
      {R"({"number": 7, "state": "in_progress", "current_stage": 2, )" + stages + "}",
       "RO-7 in_progress"},
      {R"({"number": 7, "state": "in_progress", "current_stage": 0, "stages": {}})",
       "RO-7 in_progress"},
      {R"({"state": "paused"})", "RO-null paused"},
      {R"({"number": "7a", "state": 3})", "RO-\"7a\" "},
      {R"({"number": 7})", "RO-7 "},
  };
  // Each rollout string is parsed and its line compared directly.
  for (const auto& c : cases) EXPECT_EQ(rollout_progress_line(json::parse(c.rollout)), c.line);
}

// The match is case-sensitive. "completed" gives 0, "halted" and "aborted" give 3, and everything
// else, including a non-object, gives no code, which means keep waiting.
TEST(RolloutEndCode, ExactStatesOnly) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {R"({"state": "completed"})", 0},
      {R"({"state": "halted"})", 3},
      {R"({"state": "aborted"})", 3},
      {R"({"state": "Completed"})", std::nullopt},
      {R"({"state": "paused"})", std::nullopt},
      {R"({"state": ""})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& [rollout, code] : cases)
    EXPECT_EQ(rollout_end_code(json::parse(rollout)), code) << rollout;
}

// Bundles a captured context with a fake transport that the test keeps a handle to, so it can
// queue answers and inspect requests and pauses.
struct Wait {
  Wait() {
    transport = std::make_shared<FakeTransport>();
    c.ctx.transport = transport;
  }
  std::shared_ptr<FakeTransport> transport;
  CapturedContext c;
};

TEST(RolloutWait, PollsEveryIntervalAndReportsOnlyChanges) {
  Wait w;
  // The fake records each pause rather than sleeping, so the expected pauses below are 2000 ms
  // each.
  w.c.ctx.poll_interval = std::chrono::milliseconds(2000);
  const std::string moving = R"({"number": 3, "state": "in_progress", "current_stage": 0,
    "stages": [{"name": "canary", "state": "baking", "agents_applied": )";
  // The second answer differs only in created_at, so its progress line matches the first and is
  // not reprinted. "Completed" with a capital C is not an end state, so polling goes on until
  // "aborted" ends the wait with code 3.
  w.transport->answer(200, moving + R"(1, "agents_total": 4}]})")
      .answer(200, moving + R"(1, "agents_total": 4}], "created_at": "x"})")
      .answer(200, moving + R"(3, "agents_total": 4}]})")
      .answer(200, R"({"number": 3, "state": "paused"})")
      .answer(200, R"({"number": 3, "state": "Completed"})")
      .answer(200, R"({"number": 3, "state": "aborted", "agent_kind": "vector"})");
  // The id "RO 3" is percent-encoded in the request path. The printed "RO-3" comes from the
  // answer's number, not from the given id.
  auto code = wait_rollout(w.c.ctx, "RO 3");
  ASSERT_TRUE(code) << code.error().full_text();
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(w.c.err,
            "RO-3 in_progress: stage canary baking 1/4\n"
            "RO-3 in_progress: stage canary baking 3/4\n"
            "RO-3 paused\n"
            "RO-3 Completed\n"
            "RO-3 aborted\n");
  // Standard output begins with a summary that takes the agent kind from the final answer.
  EXPECT_TRUE(w.c.out.starts_with("rollout:     RO-3 vector\n")) << w.c.out;
  ASSERT_EQ(w.transport->requests.size(), 6u);
  for (const auto& request : w.transport->requests)
    EXPECT_EQ(request.path, "/api/v1/rollouts/RO%203");
  // One wait between two polls, none before the first or after the last.
  EXPECT_EQ(w.transport->sleeps->waits,
            std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(2000)));
}

TEST(RolloutWait, ProgressWriteErrorsAreIgnoredButAFailedPrintIsNot) {
  {
    // Standard error fails here. The progress line for "queued" cannot be written, yet the wait
    // still polls again and returns 0.
    CapturedContext broken_err(false, false, true);
    auto transport = std::make_shared<FakeTransport>();
    broken_err.ctx.transport = transport;
    transport->answer(200, R"({"number": 1, "state": "queued"})")
        .answer(200, R"({"number": 1, "state": "completed"})");
    auto code = wait_rollout(broken_err.ctx, "RO-1");
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(transport->requests.size(), 2u);
  }
  // Standard output fails here. The halted line still reaches standard error, but the final print
  // fails, so the wait returns an error instead of code 3.
  CapturedContext broken_out(false, true, false);
  auto transport = std::make_shared<FakeTransport>();
  broken_out.ctx.transport = transport;
  transport->answer(200, R"({"number": 1, "state": "halted"})");
  EXPECT_FALSE(wait_rollout(broken_out.ctx, "RO-1"));
  EXPECT_EQ(broken_out.err, "RO-1 halted\n");

  // A failed poll ends the wait with its error.
  Wait w;
  // The 404 on the second poll ends the wait after the single pause that separated the two polls.
  w.transport->answer(200, R"({"number": 1, "state": "queued"})").answer(404, R"({"code": "x"})");
  EXPECT_FALSE(wait_rollout(w.c.ctx, "RO-1"));
  EXPECT_EQ(w.transport->sleeps->waits.size(), 1u);
}

// A rollout that can never reach an end state ends the wait instead of polling for ever.
TEST(RolloutWait, ARolloutWithoutAStateEndsTheWait) {
  // A missing, null or empty state and a non-object answer all end the wait after the first poll.
  // The queued "completed" answer is never fetched, and nothing is printed.
  for (const char* polled : {R"({"number": 1})", R"({"number": 1, "state": null})",
                             R"({"number": 1, "state": ""})", R"("completed")"}) {
    Wait w;
    w.transport->answer(200, polled).answer(200, R"({"number": 1, "state": "completed"})");
    auto code = wait_rollout(w.c.ctx, "RO-1");
    ASSERT_FALSE(code) << polled;
    EXPECT_EQ(code.error().full_text(), "no state in the answer to GET /api/v1/rollouts/RO-1")
        << polled;
    EXPECT_EQ(w.transport->requests.size(), 1u) << polled;
    EXPECT_EQ(w.c.out, "") << polled;
  }
}

}  // namespace
}  // namespace ov::rollout
