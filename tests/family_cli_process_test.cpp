// The built program's answers to the command lines of the fleet, test, suite, tool and
// administration families: relations and value checks end with exit code 2 on standard error,
// and the enrolment token's value never reaches the help.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "process_runner.hpp"

namespace {

using ov::test::ProcessOptions;
using ov::test::ProcessResult;

// Sets HOME to a path that does not exist. emplace keeps any HOME the caller passed in env.
ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  ProcessOptions options;
  options.args = std::move(args);
  env.emplace("HOME", "/nonexistent-home");
  options.env = std::move(env);
  return ov::test::run_process(ORVELLECTL_BIN, options);
}

// Each word is followed by a space, so the text ends in one. The usage check below relies on this,
// as the Usage line shows the group words followed by more text.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += word + " ";
  return text;
}

// Every case must exit 2 with nothing on standard output, and its fragment must appear in standard
// error: conflicting flags, a flag that needs a companion, numbers out of range, a value outside a
// fixed list, or an argument that is not accepted.
TEST(FamilyCommandLines, RelationsAndValueChecksAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string fragment;
  };
  const std::vector<Case> cases = {
      {{"suite", "run", "smoke", "--test", "checkout*"}, "cannot be used with"},
      {{"suite", "run", "smoke", "--cancel-on-timeout"}, "--timeout <D>"},
      {{"suite", "run", "smoke", "--files", "--revision", "3"}, "cannot be used with"},
      {{"suite", "run", "smoke", "--retries", "3"}, "3 is not in 0..=2"},
      {{"agent", "enroll", "telegraf", "--token", "t", "--cert", "c.pem"}, "--key <KEY>"},
      {{"agent", "enroll", "elastic-agent", "--token", "t"},
       "[possible values: telegraf, vector, logstash, alloy, orvelle-agent]"},
      {{"agent", "config", "h", "--served", "--applied"}, "cannot be used with"},
      {{"host", "owner", "--selector", "a=b", "--team", "ops", "--none"}, "cannot be used with"},
      {{"test", "explore", "start", "--env", "prod"}, "--test <TEST>"},
      {{"test", "history", "t", "--days", "0"}, "0 is not in 1..=365"},
      {{"role-binding", "review", "rb", "--expires", "x", "--no-expiry"}, "cannot be used with"},
      {{"import", "hiera", "dir", "--precedence", "1"}, "unexpected argument '--precedence'"},
      {{"catalog", "search", "cpu", "--kind", "Vector"}, "invalid value 'Vector'"},
  };
  // Each case runs in its own process with the same HOME, so no case depends on another.
  for (const Case& c : cases) {
    ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 2) << joined(c.args) << "\n" << r.err;
    EXPECT_EQ(r.out, "") << joined(c.args);
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << joined(c.args) << "\n" << r.err;
  }
}

// A command group given without a subcommand prints its usage on standard error and exits 2, with
// standard output left empty.
TEST(FamilyCommandLines, GroupsAloneShowTheirHelpOnStandardError) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"agent", "diagnostics"},
                                                                {"test", "explore"},
                                                                {"team", "member"},
                                                                {"audit", "sink"},
                                                                {"platform", "tenant"},
                                                                {"assistant", "providers"}}) {
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, 2) << joined(args);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage: orvellectl " + joined(args)), std::string::npos) << r.err;
  }
}

// The token is passed only through the environment. Help must name its variable in the env marker
// without its value, while the agent URL variable is shown together with its value.
TEST(FamilyCommandLines, EnrolmentTokenValueNeverInHelp) {
  const std::string secret = "ove_0123456789abcdef";
  ProcessResult help =
      run({"agent", "enroll", "--help"}, {{"ORVELLE_ENROLLMENT_TOKEN", secret},
                                          {"ORVELLECTL_AGENT_URL", "https://agents.example:8444"}});
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_NE(help.out.find("[env: ORVELLE_ENROLLMENT_TOKEN]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("ORVELLECTL_AGENT_URL=https://agents.example:8444"), std::string::npos)
      << help.out;
  // The token text must not appear anywhere in the help output.
  EXPECT_EQ(help.out.find(secret), std::string::npos) << help.out;

  // Nor in the error of a line that is refused for another reason.
  ProcessResult refused =
      run({"agent", "enroll", "telegraf", "--reuse"}, {{"ORVELLE_ENROLLMENT_TOKEN", secret}});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err.find(secret), std::string::npos) << refused.err;
}

}  // namespace
