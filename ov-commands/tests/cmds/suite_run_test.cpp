// `suite run` on an in-process transport: the start body, the waits it asks for and the pauses
// between polls on an injected clock, how following ends (results, time-outs, Ctrl-C, a record
// without a state) and its exit codes.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cmds/invocation.hpp"
#include "ov/commands/cmds/suite/follow.hpp"
#include "ov/commands/cmds/suite/run.hpp"

namespace ov::suite {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A Ctrl-C that comes during the n-th poll (counting from 1), once the request is under way,
// seen only while listening; or, `at_once`, a source that cannot listen and so counts as
// triggered from the start of the span.
class PollInterrupt : public Interrupt {
 public:
  // on_poll counts listen() calls from 1.
  explicit PollInterrupt(int on_poll, bool at_once = false)
      : on_poll_(on_poll), at_once_(at_once) {}
  // Ignores the span and answers as triggered() does, so a pause ends at once on the chosen poll.
  bool wait_for(std::chrono::milliseconds) override { return triggered(); }
  // Outside the chosen poll, or when not listening, this always returns false.
  bool triggered() override {
    if (!listening_ || polls_ != on_poll_) return false;
    // With at_once, the first check already fires. Otherwise the first check returns false and
    // later ones true. For example, with PollInterrupt(2), the second listen() sets polls_ to 2,
    // the first triggered() lets the request go, and the next check reports Ctrl-C.
    return at_once_ || checks_++ > 0;
  }
  bool listening() const override { return listening_; }
  // Each listen() begins a new span. It advances the poll count and resets the checks, so the rule
  // above applies anew.
  void listen() override {
    listening_ = true;
    ++polls_;
    checks_ = 0;
  }
  // Stopping keeps the counts, so a later listen() continues the numbering.
  void stop() override { listening_ = false; }

 private:
  int on_poll_;
  bool at_once_;
  int polls_ = 0;
  int checks_ = 0;
  bool listening_ = false;
};

// A clock that moves only when told.
struct ManualClock {
  // Starts at the clock's zero point and changes only when a test assigns it.
  std::chrono::steady_clock::time_point now{};
  SteadyClock fn() {
    // The lambda captures this, so the ManualClock must outlive every use of the returned clock.
    // Invocation owns both.
    return [this] { return now; };
  }
};

// `suite run` called directly, on the manual clock.
struct Invocation : testing::Invocation {
  Invocation() : testing::Invocation("suite run") {}
  // The manual clock is never advanced in these tests, so every reading through go is zero.
  Result<int> go(const cli::SuiteRunArgs& args) { return run(c.ctx, args, clock.fn()); }
  ManualClock clock;
};

// A clock that reads the given times in turn, then stays at the last.
SteadyClock reading(std::vector<std::chrono::milliseconds> times) {
  // The counter is held by a shared_ptr, so every copy of the returned function advances the same
  // position.
  auto next = std::make_shared<std::size_t>(0);
  return [times = std::move(times), next] {
    // After the last time in the list, readings stay at the last one.
    const auto at = times.at(std::min(*next, times.size() - 1));
    ++*next;
    return std::chrono::steady_clock::time_point{} + at;
  };
}

cli::SuiteRunArgs suite_args(std::string name = "smoke") {
  cli::SuiteRunArgs args;
  args.name = std::move(name);
  return args;
}

// Without a deadline, a poll asks for 60 s, or 5 s when progress is shown. With a deadline, the
// seconds left are rounded down but at least 1 while any time remains (400 ms gives 1, 1 ns gives
// 1, 59 999 ms gives 59), and progress still caps the wait at 5. Zero or negative time left means
// no poll.
TEST(SuiteRunWait, SecondsAskedForward) {
  struct Case {
    bool progress;
    std::optional<std::chrono::nanoseconds> left;
    std::optional<std::int64_t> asked;
  };
  const Case cases[] = {
      {false, std::nullopt, 60}, {true, std::nullopt, 5},  {false, 2500ms, 2},
      {false, 400ms, 1},         {true, 90s, 5},           {false, 0ns, std::nullopt},
      {false, -1s, std::nullopt}, {false, 1ns, 1},          {false, 59999ms, 59},
  };
  for (const auto& c : cases)
    EXPECT_EQ(poll_wait_seconds(c.progress, c.left), c.asked)
        << c.progress << " " << (c.left ? c.left->count() : -1);
  // The run id is escaped as a single path segment, and the wait goes in the query in seconds.
  EXPECT_EQ(*poll_path("a b/c", 5), "/api/v1/suite-runs/a%20b%2Fc?wait=5s");
}

// "passed" gives 0, "failed" 4, "error" 5 and "cancelled" 6. An unknown string such as "Passed"
// also gives 5. A missing, null or non-string result gives 7.
TEST(SuiteRunExit, ResultsToCodes) {
  const std::pair<json, int> cases[] = {
      {json{{"result", "passed"}}, 0},    {json{{"result", "failed"}}, 4},
      {json{{"result", "cancelled"}}, 6}, {json{{"result", "error"}}, 5},
      {json{{"result", "Passed"}}, 5},    {json{{"result", nullptr}}, 7},
      {json::object(), 7},               {json{{"result", 0}}, 7},
  };
  for (const auto& [run, code] : cases) EXPECT_EQ(run_exit_code(run), code) << run.dump();
}

TEST(SuiteRunBody, SourcesAndOptions) {
  Invocation r;
  auto args = suite_args();
  // With only a name, the body has only the suite.
  EXPECT_EQ(*start_body(r.c.ctx, args), json({{"suite", "smoke"}}));
  for (const std::string cs : {"CS-12", "12", "CS-CS-12"}) {
    args.change_set = cs;
    // "CS-12", "12" and "CS-CS-12" all send the change set as "12".
    EXPECT_EQ((*start_body(r.c.ctx, args))["source"], json({{"change_set", "12"}}));
  }
  args.change_set.reset();
  args.revision = -3;
  args.runner = "web-1";
  args.label = "abc123";
  args.idempotency_key = "k";
  args.queue_timeout = "3h";
  args.environment = "staging";
  args.evidence = "trace";
  // Each parameter splits at its first "=", so "a=x=y" gives the value "x=y". A later duplicate
  // key wins, so b ends as "3".
  args.params = {"b=2", "a=x=y", "b=3"};
  args.retries = 0;
  args.max_parallel = 4;
  args.no_fail_fast = true;
  // A negative revision is sent as it is. The label goes out as "ref", no_fail_fast becomes
  // fail_fast false, and retries 0 is sent because it was given.
  EXPECT_EQ(*start_body(r.c.ctx, args), json::parse(R"({"suite": "smoke",
    "source": {"revision": -3}, "runner": "web-1", "ref": "abc123", "idempotency_key": "k",
    "queue_timeout": "3h", "environment": "staging", "evidence": "trace",
    "params": {"a": "x=y", "b": "3"}, "retries": 0, "max_parallel": 4, "fail_fast": false})"));

  cli::SuiteRunArgs tests;
  tests.tests = {"login*", "pay"};
  tests.fail_fast = true;
  tests.params = {"novalue"};
  // A parameter without "=" fails the body with exit code 1.
  const auto bad = start_body(r.c.ctx, tests);
  ASSERT_FALSE(bad);
  EXPECT_EQ(exit_code(bad.error()), 1);
  tests.params.clear();
  EXPECT_EQ(*start_body(r.c.ctx, tests),
            json::parse(R"({"tests": ["login*", "pay"], "fail_fast": true})"));
  // start_body only builds the body and never sends a request.
  EXPECT_TRUE(r.transport->requests.empty());
}

TEST(SuiteRunStart, ReplayNoWaitAndBadAnswer) {
  Invocation r;
  r.c.ctx.no_wait = true;
  // A 200 answer to the POST means the idempotency key had already started this run. With no_wait,
  // the command prints the summary and exits 0 without polling.
  r.transport->answer(200, R"({"id": "sr1", "state": "running", "counts": {"cases": 2}})");
  EXPECT_EQ(*r.go(suite_args()), 0);
  EXPECT_EQ(r.c.err, "the idempotency key started suite run sr1 before; following it\n");
  EXPECT_EQ(r.c.out, "run:   sr1\nstate: running\ncases: 2\n\norvellectl suite run-show sr1\n");
  const auto& post = r.transport->requests.at(0);
  EXPECT_EQ(post.method, api::Method::POST);
  EXPECT_EQ(post.path, "/api/v1/suite-runs");
  EXPECT_EQ(json::parse(*post.body), json({{"suite", "smoke"}}));

  Invocation created;
  created.c.ctx.no_wait = true;
  // A 201 means a new run, so there is no note. A missing id is shown as "-".
  created.transport->answer(201, R"({"state": "queued"})");
  EXPECT_EQ(*created.go(suite_args()), 0);
  EXPECT_EQ(created.c.err, "");
  EXPECT_NE(created.c.out.find("run-show -\n"), std::string::npos);

  // The run has started: the answer's text is kept in the error.
  Invocation garbled;
  // An answer that does not parse after the run was created fails with exit code 1, and the error
  // keeps both the status and the raw text.
  garbled.transport->answer(201, "id=sr7 <html>");
  const auto bad = garbled.go(suite_args());
  ASSERT_FALSE(bad);
  EXPECT_EQ(exit_code(bad.error()), 1);
  EXPECT_NE(bad.error().full_text().find("status 201"), std::string::npos);
  EXPECT_NE(bad.error().full_text().find("id=sr7 <html>"), std::string::npos);

  Invocation bad_timeout;
  auto args = suite_args();
  // An unparseable timeout fails before the POST is sent.
  args.timeout = "5x";
  EXPECT_FALSE(bad_timeout.go(args));
  EXPECT_TRUE(bad_timeout.transport->requests.empty());
}

TEST(SuiteRunFollow, PollsUntilFinishedThenPrintsTheResult) {
  Invocation r;
  // Without a terminal, each poll asks for 60 s. Polling goes on through "running" until
  // "finished", and the "failed" result gives exit code 4.
  r.transport->answer(201, R"({"id": "sr1", "state": "queued"})")
      .answer(200, R"({"id": "sr1", "state": "running"})")
      .answer(200, R"({"id": "sr1", "state": "finished", "result": "failed",
                       "counts": {"cases": 1, "failed": 1},
                       "cases": [{"test": "a", "state": "finished", "result": "failed"}]})");
  EXPECT_EQ(*r.go(suite_args()), 4);
  EXPECT_EQ(r.paths(), (std::vector<std::string>{"/api/v1/suite-runs",
                                                 "/api/v1/suite-runs/sr1?wait=60s",
                                                 "/api/v1/suite-runs/sr1?wait=60s"}));
  EXPECT_EQ(r.c.out,
            "TEST  RESULT  RUNNER  DURATION  MESSAGE\n"
            "a     failed  -       -         -\n"
            "failed suite run sr1 (tests, r-, - (unreviewed)): 1 case(s), 1 failed\n");
  EXPECT_EQ(r.c.err, "");
}

TEST(SuiteRunFollow, ProgressOnATerminal) {
  Invocation r;
  // On a terminal, polls ask for 5 s, and the waiting reason of each case is shown on standard
  // error.
  r.c.ctx.stdout_is_terminal = true;
  r.transport->answer(201, R"({"id": "sr1", "state": "queued", "counts": {"cases": 1},
      "cases": [{"test": "a", "waiting": {"reason": "capacity", "message": "all busy"}}]})")
      .answer(200, R"({"id": "sr1", "state": "finished", "result": "passed",
      "counts": {"cases": 1, "passed": 1},
      "cases": [{"test": "a", "state": "finished", "result": "passed"}]})");
  EXPECT_EQ(*r.go(suite_args()), 0);
  EXPECT_EQ(r.paths().at(1), "/api/v1/suite-runs/sr1?wait=5s");
  EXPECT_EQ(r.c.err,
            "suite run sr1: 1 case(s), waiting\n"
            "follow it at https://api.test/suite-runs/sr1\n"
            "a: all busy\n");
  EXPECT_EQ(r.c.out,
            "TEST  RESULT          RUNNER  DURATION  MESSAGE\n"
            "a     passed          -       -         -\n"
            "passed suite run sr1 (tests, r-, - (unreviewed)): 1 case(s), 1 passed\n");
}

// Polls at 0.5 s and 2.6 s have 2.5 s and 0.4 s left, so they ask for 2 s and 1 s. At 3.1 s no
// time is left, so no poll is sent, the command exits 7, and it prints how to keep following the
// run.
TEST(SuiteRunFollow, TimeoutOnTheInjectedClock) {
  Invocation r;
  auto args = suite_args();
  args.timeout = "3s";
  r.transport->answer(201, R"({"id": "sr1", "state": "running"})");
  r.transport->answer(200, R"({"id": "sr1", "state": "running"})");
  r.transport->answer(200, R"({"id": "sr1", "state": "running"})");
  // The clock at the start, then before each poll: 0.5 s, 2.6 s, 3.1 s.
  int reads = 0;
  // reads is captured by reference, so each call takes the next reading from the list.
  auto clock = [&] {
    static const std::chrono::milliseconds at[] = {0ms, 500ms, 2600ms, 3100ms};
    return std::chrono::steady_clock::time_point{} + at[std::min(reads++, 3)];
  };
  EXPECT_EQ(*run(r.c.ctx, args, clock), 7);
  EXPECT_EQ(r.paths(), (std::vector<std::string>{"/api/v1/suite-runs",
                                                 "/api/v1/suite-runs/sr1?wait=2s",
                                                 "/api/v1/suite-runs/sr1?wait=1s"}));
  EXPECT_NE(r.c.err.find("suite run sr1 still running after 3s; it goes on:\n"
                         "  orvellectl suite run-show sr1\n  orvellectl suite cancel sr1\n"),
            std::string::npos)
      << r.c.err;
}

// A zero timeout allows no poll. Instead, one cancel POST with an empty object body is sent, and
// the state from the cancel answer ("cancelling") is reported, with exit code 7.
TEST(SuiteRunFollow, ZeroTimeoutCancelsOnceAndReportsTheCancelledState) {
  Invocation r;
  auto args = suite_args();
  args.timeout = "0s";
  args.cancel_on_timeout = true;
  r.transport->answer(201, R"({"id": "sr1", "state": "running"})")
      .answer(200, R"({"id": "sr1", "state": "cancelling"})");
  EXPECT_EQ(*r.go(args), 7);
  EXPECT_EQ(r.paths(), (std::vector<std::string>{"/api/v1/suite-runs",
                                                 "/api/v1/suite-runs/sr1/cancel"}));
  EXPECT_EQ(*r.transport->requests[1].body, "{}");
  EXPECT_EQ(r.c.err,
            "cancelled suite run sr1 at the timeout\n"
            "suite run sr1 still cancelling after 0s; it goes on:\n"
            "  orvellectl suite run-show sr1\n  orvellectl suite cancel sr1\n");

  // A run already finished in the start answer is reported as finished, deadline or not.
  Invocation done;
  // The state "finished" in the start answer ends the command at once. The result "cancelled"
  // gives 6, and no cancel is sent despite the zero deadline.
  done.transport->answer(200, R"({"id": "sr2", "state": "finished", "result": "cancelled"})");
  EXPECT_EQ(*done.go(args), 6);
  EXPECT_EQ(done.paths().size(), 1u);
}

TEST(SuiteRunFollow, CtrlCDuringAPollEndsInterrupted) {
  Invocation r;
  // Ctrl-C is seen only after the second poll was sent.
  auto interrupt = std::make_shared<PollInterrupt>(2);
  r.c.ctx.interrupt = interrupt;
  auto args = suite_args();
  args.junit = "junit.xml";
  r.transport->answer(201, R"({"id": "sr1", "state": "running"})")
      .answer(200, R"({"id": "sr1", "state": "running"})")
      .answer(200, R"({"id": "sr1", "state": "finished", "result": "passed"})");
  // 130 is the interrupted exit code. The third answer, which is finished, is never used.
  EXPECT_EQ(*r.go(args), 130);
  // The second poll was answered, but Ctrl-C came while it was under way.
  EXPECT_EQ(r.transport->requests.size(), 3u);
  // The command stops listening before it returns.
  EXPECT_FALSE(interrupt->listening());
  EXPECT_EQ(r.c.err,
            "interrupted; suite run sr1 goes on:\n"
            "  orvellectl suite run-show sr1\n  orvellectl suite cancel sr1\n");
  EXPECT_EQ(r.c.out, "");

  // A source that cannot listen counts as Ctrl-C at once: no poll is sent.
  Invocation deaf;
  // With at_once, Ctrl-C already counts at the first check, so the first poll is never sent.
  deaf.c.ctx.interrupt = std::make_shared<PollInterrupt>(1, true);
  deaf.transport->answer(201, R"({"id": "sr1", "state": "running"})");
  EXPECT_EQ(*deaf.go(suite_args()), 130);
  EXPECT_EQ(deaf.transport->requests.size(), 1u);

  // A failed poll is the command's error.
  Invocation failing;
  // A 409 on the poll fails the command with exit code 3.
  failing.transport->answer(201, R"({"id": "sr1", "state": "running"})").answer(409, "{}");
  const auto error = failing.go(suite_args());
  ASSERT_FALSE(error);
  EXPECT_EQ(exit_code(error.error()), 3);
}

TEST(SuiteRunFollow, ARecordWithoutAStateEndsTheWaitBeforeAnotherPoll) {
  // A state that is missing, null, a number or empty all count as no state.
  for (const char* record : {R"({"id": "sr1"})", R"({"id": "sr1", "state": null})",
                             R"({"id": "sr1", "state": 3})", R"({"id": "sr1", "state": ""})"}) {
    const struct {
      std::vector<std::string> answers;
      std::string error;
    } cases[] = {
        {{record}, "no state in the answer to POST /api/v1/suite-runs"},
        {{R"({"id": "sr1", "state": "queued"})", record},
         "no state in the answer to GET /api/v1/suite-runs/sr1?wait=60s"},
    };
    for (const auto& c : cases) {
      Invocation r;
      // Every answer is queued with status 201. The state, not the status, is what is checked
      // here.
      for (const auto& answer : c.answers) r.transport->answer(201, answer);
      const auto code = r.go(suite_args());
      ASSERT_FALSE(code) << record << " gave " << *code;
      EXPECT_EQ(code.error().full_text(), c.error) << record;
      EXPECT_EQ(exit_code(code.error()), 1);
      // The request count equals the number of answers, so no poll follows the stateless record.
      EXPECT_EQ(r.transport->requests.size(), c.answers.size()) << record;
      EXPECT_EQ(r.c.out, "") << record;
    }
  }
}

TEST(SuiteRunFollow, PollsStartASecondApartWhenAnsweredAtOnce) {
  const char* running = R"({"id": "sr1", "state": "running"})";
  const char* finished = R"({"id": "sr1", "state": "finished", "result": "passed"})";
  const struct {
    const char* timeout;
    std::vector<std::chrono::milliseconds> clock;  // its readings, in turn
    int code;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::string> polls;
  } cases[] = {
      // Poll 1 at 0 s, answered at 0.3 s: 0.7 s pass before poll 2, which the platform holds
      // for 1.5 s: poll 3 follows at once.
      {nullptr,
       {0ms, 300ms, 2500ms},
       0,
       {700ms},
       {"/api/v1/suite-runs/sr1?wait=60s", "/api/v1/suite-runs/sr1?wait=60s",
        "/api/v1/suite-runs/sr1?wait=60s"}},
      // With a deadline at 1.5 s: the pause before poll 3 ends at the deadline, and no poll
      // follows it.
      {"1500ms",
       {0ms, 0ms, 200ms, 1200ms},
       7,
       {800ms, 300ms},
       {"/api/v1/suite-runs/sr1?wait=1s", "/api/v1/suite-runs/sr1?wait=1s"}},
  };
  // The fake's pauses do not move the clock. Time comes only from the listed readings, and pauses
  // are recorded in sleeps->waits.
  for (const auto& c : cases) {
    Invocation r;
    r.transport->answer(201, running).answer(200, running).answer(200, running);
    r.transport->answer(200, finished);
    auto args = suite_args();
    if (c.timeout) args.timeout = c.timeout;
    // On a mismatch, standard error is printed to show why the follow ended.
    EXPECT_EQ(run(r.c.ctx, args, reading(c.clock)), c.code) << r.c.err;
    EXPECT_EQ(r.transport->sleeps->waits, c.pauses);
    auto polls = r.paths();
    // Drops the start POST so that only the polls are compared.
    polls.erase(polls.begin());
    EXPECT_EQ(polls, c.polls);
  }

  // Ctrl-C during the pause ends the following as during a poll.
  Invocation r;
  r.transport->answer(201, running).answer(200, running);
  // The fake reports Ctrl-C during its next pause.
  r.transport->sleeps->interrupt_next = true;
  EXPECT_EQ(*r.go(suite_args()), 130);
  EXPECT_EQ(r.transport->requests.size(), 2u);
  // The manual clock stays at zero, so the pause after the first poll is the full second since
  // that poll began.
  EXPECT_EQ(r.transport->sleeps->waits, std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_EQ(r.c.err,
            "interrupted; suite run sr1 goes on:\n"
            "  orvellectl suite run-show sr1\n  orvellectl suite cancel sr1\n");
}

}  // namespace
}  // namespace ov::suite
