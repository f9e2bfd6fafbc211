// The built program's parse outcomes, help, version and registry, run as a child process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "process_runner.hpp"

namespace {

using ov::test::ProcessOptions;
using ov::test::ProcessResult;

// Each test gets its own home directory, and the child runs with HOME and the XDG config and cache
// directories inside it; TearDown removes the whole tree.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps paths apart between test processes running at once, the test name
    // between tests of one process.
    home_ = std::filesystem::temp_directory_path() /
            ("ov-cli-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // Returns the options by value, so a test can add environment variables, close standard output
  // or change the arguments before running.
  ProcessOptions options(std::vector<std::string> args) const {
    ProcessOptions o;
    o.args = std::move(args);
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()}};
    return o;
  }
  ProcessResult run(std::vector<std::string> args) const {
    return ov::test::run_process(ORVELLECTL_BIN, options(std::move(args)));
  }

  std::filesystem::path home_;
};

TEST_F(ProgramTest, VersionOnStandardOutput) {
  // The line must hold the program name, the version and a parenthesised run of exactly twelve
  // lowercase hex digits, and nothing more.
  const std::regex line(R"(orvellectl 1\.0\.0-rc\.8 \([0-9a-f]{12}\)\n)");
  for (const char* flag : {"-V", "--version"}) {
    ProcessResult r = run({flag});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(run({"-V"}).out, run({"--version"}).out);

  // The name in the version line is the program's, whatever the file is called.
  const auto copy = home_ / "renamed";
  std::filesystem::copy_file(ORVELLECTL_BIN, copy);
  ProcessResult renamed = ov::test::run_process(copy.string(), options({"--version"}));
  EXPECT_TRUE(renamed.out.starts_with("orvellectl 1.0.0-rc.8 (")) << renamed.out;
}

// --help and -h print the same text on standard output with exit 0; no arguments at all print that
// same text on standard error with exit code 2.
TEST_F(ProgramTest, HelpOnStandardOutputAndWithoutArgumentsOnStandardError) {
  ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(
      help.out.starts_with("Command-line client of the Orvelle management API\n\n"
                           "Usage: orvellectl [OPTIONS] <COMMAND>\n\nCommands:\n  login "))
      << help.out;
  // The checks look for the last two entries of the command list, padded to one column, and for
  // the environment variable shown next to the context option.
  EXPECT_NE(help.out.find("\n  platform          Platform administration (platform admins)\n"
                          "  help              Print this message or the help of the given "
                          "subcommand(s)\n"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("[env: ORVELLECTL_CONTEXT"), std::string::npos);
  EXPECT_EQ(run({"-h"}).out, help.out);

  ProcessResult bare = run({});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, help.out);

  // A value taken from the environment counts as an argument: no help, a missing subcommand.
  ProcessOptions with_context = options({});
  with_context.env["ORVELLECTL_CONTEXT"] = "prod";
  ProcessResult context = ov::test::run_process(ORVELLECTL_BIN, with_context);
  EXPECT_EQ(context.exit_code, 2);
  EXPECT_TRUE(context.err.starts_with(
      "error: 'orvellectl' requires a subcommand but one was not provided\n"))
      << context.err;

  // A global flag alone is no subcommand either: exit code 2 and a pointer to --help.
  ProcessResult no_wait = run({"--no-wait"});
  EXPECT_EQ(no_wait.exit_code, 2);
  EXPECT_NE(no_wait.err.find("requires a subcommand"), std::string::npos);
  EXPECT_NE(no_wait.err.find("For more information, try '--help'."), std::string::npos);
}

// `help rollout start` and `rollout start --help` print the same text; `rollout` alone prints its
// help on standard error with exit code 2, the same text `help rollout` prints on standard output.
TEST_F(ProgramTest, HelpSubcommandAndCommandsWithSubcommands) {
  ProcessResult help = run({"help", "rollout", "start"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(
      help.out.starts_with("Start a rollout (default: to the latest revision)\n\n"
                           "Usage: orvellectl rollout start [OPTIONS] <KIND>\n"))
      << help.out;
  EXPECT_EQ(run({"rollout", "start", "--help"}).out, help.out);

  ProcessResult alone = run({"rollout"});
  EXPECT_EQ(alone.exit_code, 2);
  EXPECT_EQ(alone.out, "");
  EXPECT_TRUE(alone.err.starts_with("Rollouts\n\nUsage: orvellectl rollout [OPTIONS] <COMMAND>"))
      << alone.err;
  EXPECT_EQ(alone.err, run({"help", "rollout"}).out);
}

TEST_F(ProgramTest, ParseErrorsOnStandardErrorWithExitCode2) {
  struct Case {
    std::vector<std::string> args;
    std::string fragment;
  };
  // Matching is case-sensitive (Login, JSON); --limit=-1 fails as a digit error, not a range
  // error; 2^64 overflows the limit; --version after `targets show` is that command's integer
  // value, not the global flag; a truncated UTF-8 name is refused, unlike the path in the next
  // test.
  const std::vector<Case> cases = {
      {{"rol"},
       "error: unrecognized subcommand 'rol'\n\n  tip: a similar subcommand exists: "
       "'rollout'\n"},
      {{"Login"}, "error: unrecognized subcommand 'Login'"},
      {{"--output", "jsn", "status"},
       "error: invalid value 'jsn' for '--output <OUTPUT>'\n  [possible values: table, json]\n\n"
       "  tip: a similar value exists: 'json'\n"},
      {{"status", "-o", "JSON"}, "invalid value 'JSON' for '--output <OUTPUT>'"},
      {{"agents", "pipelines", "--minutes", "4"},
       "error: invalid value '4' for '--minutes <MINUTES>': 4 is not in 5..=1440\n"},
      {{"log", "--limit=-1"}, "'--limit <LIMIT>': invalid digit found in string\n"},
      {{"log", "--limit", "18446744073709551616"}, "number too large to fit in target type"},
      {{"targets", "show", "s", "--version", "2147483648"},
       "2147483648 is not in -2147483648..=2147483647"},
      {{"--context"}, "error: a value is required for '--context <CONTEXT>' but none was supplied"},
      {{"agents", "-V"}, "error: unexpected argument '-V' found"},
      {{"status", "extra"}, "error: unexpected argument 'extra' found"},
      {{"login"}, "the following required arguments were not provided:\n  --server <SERVER>"},
      {{"context", "use"}, "the following required arguments were not provided:\n  <NAME>"},
      // Relations: a conflict between two options, a subcommand after the command's own
      // options, and values that run up to the next option.
      {{"pin", "create", "--revision", "1", "--reason", "r", "--selector", "a", "--agent", "h"},
       "error: the argument '--selector <SELECTOR>' cannot be used with '--agent <AGENT>'"},
      {{"agents", "--kind", "vector", "summary"},
       "error: the subcommand 'summary' cannot be used with '--kind <KIND>'"},
      {{"changeset", "review", "--as", "ops", "12", "approve"},
       "the following required arguments were not provided:\n  <CS>\n  <DECISION>"},
      {{"agents", "--selector", "a", "--selector", "b"},
       "the argument '--selector <SELECTOR>' cannot be used multiple times"},
      {{"context", "use", "caf\xC3"}, "invalid UTF-8 was detected"},
  };
  // Every case must end with exit code 2, print nothing on standard output and hold its fragment
  // in standard error; the joined arguments label a failure.
  for (const Case& c : cases) {
    ProcessResult r = run(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exit_code, 2) << joined << "\n" << r.err;
    EXPECT_EQ(r.out, "") << joined;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << joined << "\n" << r.err;
  }
}

TEST_F(ProgramTest, APathArgumentThatIsNotUtf8GetsPastParsing) {
  // A path argument takes bytes that are not UTF-8 as they are: the command gets past parsing.
  ProcessResult path = run({"spec", "pull", "dir\xFF"});
  // The fresh home directory holds no configuration, so the command stops later, at the missing
  // server, with exit code 1 rather than 2.
  EXPECT_EQ(path.exit_code, 1) << path.err;
  EXPECT_EQ(path.err,
            "error: no server: run `orvellectl login --server URL`, or set ORVELLECTL_SERVER\n");
}

TEST_F(ProgramTest, CommandsRegistry) {
  ProcessResult table = run({"commands"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  EXPECT_TRUE(table.out.starts_with("COMMAND  "));
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < table.out.size();) {
    const std::size_t end = table.out.find('\n', pos);
    lines.push_back(table.out.substr(pos, end - pos));
    pos = end + 1;
  }
  // Row 0 is the header; rows 1, 2 and 6 must begin with login, context list and status, and
  // login's row carries the effect remote-read.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_TRUE(lines[1].starts_with("login ") && lines[1].find(" remote-read ") != std::string::npos)
      << lines[1];
  EXPECT_TRUE(lines[2].starts_with("context list "));
  EXPECT_TRUE(lines[6].starts_with("status "));
  // --output does not turn the table into JSON.
  EXPECT_EQ(run({"-o", "json", "commands"}).out, table.out);

  ProcessResult json = run({"commands", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_TRUE(json.out.starts_with("{\n  \"commands\": [\n"));
  EXPECT_TRUE(
      json.out.ends_with("  \"program\": \"orvellectl\",\n  \"version\": \"1.0.0-rc.8\"\n}\n"))
      << json.out.substr(json.out.size() - 80);
  const auto doc = nlohmann::json::parse(json.out);
  // The JSON lists one command per table row, the header excluded: lines.size() - 1 entries.
  EXPECT_EQ(doc["commands"].size(), lines.size() - 1);

  // The --assistant list names the program ov and holds no command whose effect is remote-write.
  ProcessResult assistant = run({"commands", "--assistant", "--json"});
  const auto small = nlohmann::json::parse(assistant.out);
  EXPECT_EQ(small["program"], "ov");
  for (const auto& entry : small["commands"]) EXPECT_NE(entry["effect"], "remote-write");
}

// With standard output closed, --help still exits 0, while commands exits 1 and reports an error
// on standard error.
TEST_F(ProgramTest, ClosedStandardOutputKeepsTheExitCode) {
  ProcessOptions o = options({"--help"});
  o.close_stdout = true;
  EXPECT_EQ(ov::test::run_process(ORVELLECTL_BIN, o).exit_code, 0);
  o.args = {"commands"};
  ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
}

}  // namespace
