// The target-set commands run as a child process against the fake platform: the reading
// subcommands with their paths and queries, and push with its content types and exit codes.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform_process.hpp"

namespace {

using nlohmann::json;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::json_answer;

// Fixture over the fake platform's process harness, with helpers to read back what the platform
// took and to place input files where the child runs.
class TargetsProcessTest : public ov::testing::PlatformProcessTest {
 protected:
  // One line per request taken, method then path with its query, the form that Calls holds.
  std::vector<std::string> targets_sent() { return ov::testing::request_lines(take_requests()); }
  void write_file(const std::string& name, const std::string& text) {
    // Binary mode writes the bytes unchanged, which the invalid UTF-8 case below depends on.
    std::ofstream(work() / name, std::ios::binary) << text;
  }
};

using Calls = std::vector<std::string>;

TEST_F(TargetsProcessTest, ReadingSubcommandsAskForTheirPaths) {
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  // Names are percent-encoded as path segments: a space becomes %20, "/" %2F, "+" %2B, and ".." is
  // fully encoded so it cannot act as a parent-directory step; an empty --q still sends "q=", and
  // --version picks the versions path and drops --q.
  const std::vector<Case> cases = {
      {{"list"}, "GET /api/v1/targets"},
      {{"show", "edge sites"}, "GET /api/v1/targets/edge%20sites"},
      {{"show", "a/b+c", "--q", "rack 1"}, "GET /api/v1/targets/a%2Fb%2Bc?q=rack%201"},
      {{"show", "s", "--q", ""}, "GET /api/v1/targets/s?q="},
      {{"show", "s", "--version=-3", "--q", "x"}, "GET /api/v1/targets/s/versions/-3"},
      {{"show", ".."}, "GET /api/v1/targets/%2E%2E"},
      {{"versions", "s"}, "GET /api/v1/targets/s/versions"},
      {{"diff", "s", "4"}, "GET /api/v1/targets/s/versions/4/diff"},
      {{"diff", "s", "4", "--against", "2"}, "GET /api/v1/targets/s/versions/4/diff?against=2"},
      {{"runs", "s"}, "GET /api/v1/targets/s/runs"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"targets"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    (void)run(args);
    EXPECT_EQ(targets_sent(), Calls{c.target}) << c.args[0];
  }
  // Usage errors exit with 2: no subcommand, a version that is not a number, and 2147483648, one
  // past the largest 32-bit int.
  for (const auto& bad :
       std::vector<std::vector<std::string>>{{"targets"},
                                             {"targets", "diff", "s", "v4"},
                                             {"targets", "show", "s", "--version", "2147483648"}})
    EXPECT_EQ(run(bad).exit_code, 2) << bad.back();
  // Empty only if none of the rejected commands reached the platform.
  EXPECT_TRUE(targets_sent().empty());
}

TEST_F(TargetsProcessTest, ShowAndDiffPrintTheirAnswers) {
  platform_.on("GET", "/api/v1/targets/s", json_answer(R"({"name": "s", "owner": "ops",
    "source": "push", "version": {"version": 3}, "total": 2, "uses": ["layers/a.toml"],
    "targets": [{"key": "k1", "address": "10.0.0.1", "name": "one", "attrs": {"rack": "r1"}},
                {"key": "k2", "address": "10.0.0.2", "attrs": {"zone": "z"}}]})"));
  ProcessResult r = run({"targets", "show", "s"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Absent fields print "-"; the table has one column per attribute key found in any target, with
  // "-" where a target lacks it.
  EXPECT_EQ(r.out,
            "name:       s\n"
            "owner:      ops\n"
            "source:     push\n"
            "connection: -\n"
            "version:    3\n"
            "targets:    2\n"
            "uses:       layers/a.toml\n"
            "held run:   -\n"
            "\n"
            "KEY  ADDRESS   NAME  RACK  ZONE\n"
            "k1   10.0.0.1  one   r1    -\n"
            "k2   10.0.0.2  -     -     z\n");

  platform_.on("GET", "/api/v1/targets/s/versions/3/diff", json_answer(R"({"against": 2,
    "version": 3, "added": [{"key": "k2", "attrs": {"zone": "z"}}], "removed": [],
    "changed": [{"before": {"key": "k1", "attrs": {"rack": "r0"}},
                 "after": {"key": "k1", "attrs": {"rack": "r1"}}}]})"));
  r = run({"targets", "diff", "s", "3"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The heading is "v" + against then "v" + version; "+" marks added, "~" changed with before →
  // after, and an empty removed list prints nothing.
  EXPECT_EQ(r.out, "v2 → v3\n+ k2 zone=z\n~ k1 rack=r0 → rack=r1\n");
}

TEST_F(TargetsProcessTest, PushSendsTheFileWithItsContentType) {
  platform_.on("POST", "/api/v1/targets/s/push",
               json_answer(R"({"id": "run-1", "state": "applied"})"));
  struct Case {
    std::string file;
    std::string type;
  };
  // Only a ".csv" extension, in any case, gives text/csv; "csv" and ".csv" have no extension as
  // std::filesystem reads names, and ".csvx" is another one, so these fall back to JSON.
  const std::vector<Case> cases = {
      {"t.CSV", "text/csv"},          {"t.csv", "text/csv"},       {"t.json", "application/json"},
      {"t.txt", "application/json"},  {"csv", "application/json"}, {".csv", "application/json"},
      {"t.csvx", "application/json"},
  };
  for (const auto& c : cases) {
    write_file(c.file, "key,address\nk1,10.0.0.1\n");
    ProcessResult r = run({"targets", "push", "s", c.file});
    ASSERT_EQ(r.exit_code, 0) << c.file << r.err;
    const auto requests = take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("content-type"), c.type) << c.file;
    EXPECT_EQ(requests[0].body, "key,address\nk1,10.0.0.1\n");
    // Every push carries an idempotency key.
    EXPECT_TRUE(requests[0].header("idempotency-key").has_value());
  }

  // A missing file names the path joined to the working directory; nothing is sent.
  ProcessResult r = run({"targets", "push", "s", "missing.csv"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.starts_with("error: " + (work() / "missing.csv").string() + ": ")) << r.err;
  // These two bytes are not valid UTF-8, so the push fails before anything is sent.
  write_file("bad.json", "\xff\xfe");
  r = run({"targets", "push", "s", "bad.json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "error: " + (work() / "bad.json").string() + ": stream did not contain valid UTF-8\n");
  EXPECT_TRUE(targets_sent().empty());
}

TEST_F(TargetsProcessTest, PushExitCodesFollowHolds) {
  write_file("t.json", "[]");
  struct Case {
    bool dry_run;
    std::string answer;
    int code;
  };
  // Exit 3 only for a dry run whose "exceeded" is a non-empty array, or a push whose state is
  // exactly "held"; a string "exceeded", "Held" or no state at all gives 0.
  const std::vector<Case> cases = {
      {true, R"({"exceeded": [], "effect": {}})", 0},
      {true, R"({"exceeded": ["max_removed"], "approver": "sre", "effect": {}})", 3},
      {true, R"({"exceeded": "max_removed"})", 0},
      {false, R"({"id": "run-1", "state": "held"})", 3},
      {false, R"({"id": "run-1", "state": "Held"})", 0},
      {false, R"({"id": "run-1"})", 0},
  };
  for (const auto& c : cases) {
    platform_.on("POST", "/api/v1/targets/s/push", json_answer(c.answer));
    std::vector<std::string> args = {"targets", "push", "s", "t.json"};
    if (c.dry_run) args.push_back("--dry-run");
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, c.code) << c.answer << r.err;
    EXPECT_EQ(targets_sent(), Calls{std::string("POST /api/v1/targets/s/push") +
                                    (c.dry_run ? "?dry_run=true" : "")});
    // JSON mode prints the answer and keeps the exit code.
    args.insert(args.begin(), {"-o", "json"});
    r = run(args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(json::parse(r.out), json::parse(c.answer));
    // Discards the JSON-mode run's request so the next case's check sees its own alone.
    take_requests();
  }
  platform_.on("POST", "/api/v1/targets/s/push",
               json_answer(R"({"exceeded": ["max_removed"], "approver": "sre", "effect": {}})"));
  // The dry run's text names each exceeded limit and who decides.
  ProcessResult r = run({"targets", "push", "s", "t.json", "--dry-run"});
  EXPECT_NE(r.out.find("would be held: exceeds max_removed (decided by sre)\n"), std::string::npos)
      << r.out;

  // A 2xx answer that is no JSON document is an error, and nothing is printed.
  for (const std::string body : {"", "not json", "{} {}"}) {
    // A status of 200 alone is not enough: an empty body, plain text and two documents in a row
    // are each rejected.
    platform_.on("POST", "/api/v1/targets/s/push", Answer{200, {}, body});
    r = run({"targets", "push", "s", "t.json"});
    EXPECT_EQ(r.exit_code, 1) << body;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
  }
}

}  // namespace
