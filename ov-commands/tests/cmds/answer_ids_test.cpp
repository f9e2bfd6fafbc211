// Members of the platform's answers that a command steers by (ids a later request or a stored
// file uses, a change set's number, an agent's credential): a missing, non-text or empty one
// ends the command with an error naming the request that answered, before any poll or write.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cmds/invocation.hpp"
#include "ov/commands/api.hpp"

namespace ov {
namespace {

using nlohmann::json;
using ov::testing::Invocation;

// usable_id returns a pointer into the answer or null, and answer_text applies the same rule but
// returns an expected whose error names the request. A whitespace-only " " counts as an id;
// absent, empty, non-string or non-object answers do not.
TEST(AnswerId, OnlyANonEmptyTextIsAnId) {
  const struct {
    const char* answer;
    const char* id;  // nullptr: no usable id
  } cases[] = {
      {R"({"id": "r 1"})", "r 1"},    {R"({"id": " "})", " "},   {R"({})", nullptr},
      {R"({"id": ""})", nullptr},     {R"({"id": 5})", nullptr}, {R"({"id": null})", nullptr},
      {R"({"id": ["r1"]})", nullptr}, {R"(["r1"])", nullptr},    {R"("r1")", nullptr},
  };
  for (const auto& c : cases) {
    const json answer = json::parse(c.answer);
    const std::string* usable = api::usable_id(answer, "id");
    const auto id = api::answer_text(answer, "id", "POST /api/v1/suite-runs");
    if (c.id) {
      ASSERT_NE(usable, nullptr) << c.answer;
      EXPECT_EQ(*usable, c.id);
      EXPECT_EQ(id, c.id);
    } else {
      EXPECT_EQ(usable, nullptr) << c.answer;
      ASSERT_FALSE(id) << c.answer;
      // The error reads "no <key> in the answer to <request>" and maps to exit code 1.
      EXPECT_EQ(id.error().full_text(), "no id in the answer to POST /api/v1/suite-runs");
      EXPECT_EQ(exit_code(id.error()), 1);
    }
  }
}

// Only a JSON integer from 1 up to 9223372036854775807 is accepted. 18446744073709551615 is a
// whole number but lies beyond that range, so it is refused like zero, negatives, fractions,
// quoted digits, null, absence or a non-object answer.
TEST(AnswerNumber, OnlyAPositiveWholeNumberIsANumber) {
  const struct {
    const char* answer;
    // Because 0 marks failure in the table, zero can never be a tested success.
    std::int64_t number;  // 0: none
  } cases[] = {
      {R"({"number": 12})", 12},
      {R"({"number": 9223372036854775807})", 9223372036854775807},
      {R"({"number": 0})", 0},
      {R"({"number": -3})", 0},
      {R"({"number": 12.5})", 0},
      {R"({"number": "12"})", 0},
      {R"({"number": 18446744073709551615})", 0},
      {R"({"number": null})", 0},
      {R"({})", 0},
      {R"(12)", 0},
  };
  for (const auto& c : cases) {
    const auto number = api::answer_number(json::parse(c.answer), "number", "GET /x");
    if (c.number) {
      EXPECT_EQ(number, c.number) << c.answer;
    } else {
      ASSERT_FALSE(number) << c.answer;
      EXPECT_EQ(number.error().full_text(), "no number in the answer to GET /x");
      EXPECT_EQ(exit_code(number.error()), 1);
    }
  }
}

// The line layout refuses every control character, including tab and the line ends, and reports a
// 1-based character position; "é\rb" gives character 2, so characters are counted, not bytes. The
// document layout allows LF, tab, and CR only directly before LF, and reports a line number
// instead. An array is checked item by item, skipping items that are not text.
TEST(AnswerFileText, AControlCharacterIsRefusedBarTheLineEndsAndTabsOfADocument) {
  using enum api::FileText;
  const struct {
    json value;
    api::FileText layout;
    const char* refusal;  // after "the answer's token holds "; nullptr: the text fits
  } cases[] = {
      {"tok-1 é", line, nullptr},
      {"a\nB=1", line, "a control character (U+000A) at character 2"},
      {"a\tb", line, "a control character (U+0009) at character 2"},
      {"é\rb", line, "a control character (U+000D) at character 2"},
      {"a\r\n", line, "a control character (U+000D) at character 2"},
      {std::string("a\0b", 3), line, "a control character (U+0000) at character 2"},
      {"a\x1b[2J", line, "a control character (U+001B) at character 2"},
      {"a\x7f", line, "a control character (U+007F) at character 2"},
      {"a\u0085b", line, "a control character (U+0085) at character 2"},  // NEL, a C1 control
      {"a = 1\n\tb = 2\n", document, nullptr},
      // CR LF line ends are line ends; a carriage return anywhere else is not.
      {"A=tok\r\nB=i-1\r\n", document, nullptr},
      {"A=tok\r\nB=i\r-1\r\n", document, "a control character (U+000D) on line 2"},
      {"A=tok\r\n\r", document, "a control character (U+000D) on line 2"},
      {"A=tok\r\r\n", document, "a control character (U+000D) on line 1"},
      {"\rA=tok\n", document, "a control character (U+000D) on line 1"},
      {std::string("a\n\0", 3), document, "a control character (U+0000) on line 2"},
      {"a\n\nb\u009bb\n", document, "a control character (U+009B) on line 3"},
      {json::array({"--a", "--b"}), line, nullptr},
      {json::array({"--a", "--b\nc"}), line,
       "a control character (U+000A) at character 4 of item 2"},
      {json::array({"--a", 5}), line, nullptr},
      // Not a text: its readers take it as absent.
      {json(5), line, nullptr},
      {json(nullptr), line, nullptr},
  };
  for (const auto& c : cases) {
    // Each value is wrapped as {"token": value} and checked under the key "token".
    const auto checked = api::check_file_text({{"token", c.value}}, "token", c.layout);
    EXPECT_EQ(checked.has_value(), c.refusal == nullptr) << c.value.dump();
    // The message is compared only when the check refused and the case expected a refusal.
    if (!checked && c.refusal) {
      EXPECT_EQ(checked.error().full_text(), std::string("the answer's token holds ") + c.refusal)
          << c.value.dump();
      EXPECT_EQ(exit_code(checked.error()), 1);
    }
  }
  // An object without the key passes, since there is no text to refuse.
  EXPECT_TRUE(api::check_file_text(json::object(), "token", line));
}

// For each command, the answers before the faulty one are queued, then a 201 whose id is not
// usable. The command must exit 1, print only the error, send no further request and start no poll
// wait.
TEST(AnswerIds, AnAnswerWithoutAUsableIdEndsTheCommandBeforeItsNextRequest) {
  auto suite_run = std::make_shared<cli::SuiteRunArgs>();
  suite_run->name = "smoke";
  cli::AgentTap tap;
  tap.agent = cli::AgentRef{"web1", std::nullopt};
  // Operation-id errors end with " in ", and the test appends the answer as compact JSON, e.g. "no
  // operation id in {"id":5}".
  const std::string lacks_operation_id = "no operation id in ";
  const struct {
    const char* family;
    std::vector<std::string> before;  // the answers to the requests before the one that lacks it
    cli::Commands command;
    std::string error;  // with the answer as compact JSON after it when it ends in " in "
  } commands[] = {
      {"suite",
       {},
       cli::SuiteCommand{cli::SuiteRun{suite_run}},
       "no id in the answer to POST /api/v1/suite-runs"},
      {"agent",
       {R"({"name":"web1","agents":[{"id":"a1","kind":"vector"}]})"},
       cli::AgentCommand{tap},
       "no id in the answer to POST /api/v1/agents/a1/taps"},
      {"usage",
       {},
       cli::UsageCommand{cli::UsageShow{"web1"}},
       "no id in the answer to GET /api/v1/agents/web1"},
      {"connection",
       {},
       connection::ConnectionCommand{connection::ConnectionRun{"c1"}},
       lacks_operation_id},
      {"changeset", {}, cli::ChangesetCommand{cli::ChangesetValidate{"12"}}, lacks_operation_id},
      // Without the user's id, "only mine" would list every author's change sets.
      {"changeset",
       {},
       cli::ChangesetCommand{cli::ChangesetList{std::nullopt, true, false}},
       "no id in the answer to GET /api/v1/me"},
  };
  for (const auto& c : commands) {
    // These are four kinds of unusable id: absent, empty, a number and null.
    for (const char* answer : {R"({})", R"({"id": ""})", R"({"id": 5})", R"({"id": null})"}) {
      Invocation run(c.family);
      for (const auto& body : c.before) run.transport->answer(200, body);
      run.transport->answer(201, answer);
      EXPECT_EQ(run.execute(c.command), 1) << c.family << " " << answer;
      const std::string error =
          c.error.ends_with(" in ") ? c.error + json::parse(answer).dump() : c.error;
      EXPECT_EQ(run.c.err, "error: " + error + "\n") << c.family << " " << answer;
      EXPECT_EQ(run.c.out, "") << c.family;
      // Nothing was asked after the answer that lacked the id: no poll, no later request.
      EXPECT_EQ(run.transport->requests.size(), c.before.size() + 1) << c.family << " " << answer;
      EXPECT_TRUE(run.transport->sleeps->waits.empty()) << c.family;
    }
  }
}

// The host lookup answers with an agent whose id is unusable. Each of the four commands must stop
// after that one request, so the bad id never reaches a later path or body.
TEST(AnswerIds, AnAgentWithoutAUsableIdIsNamedInNoPathAndNoBody) {
  cli::PinCreate pin;
  pin.revision = 4;
  pin.agent = "web1";
  pin.reason = "hold";
  const struct {
    const char* family;
    cli::Commands command;
  } commands[] = {
      {"agent", cli::AgentCommand{cli::AgentShow{cli::AgentRef{"web1", std::nullopt}}}},
      {"agent", cli::AgentCommand{cli::AgentForget{cli::AgentRef{"web1", std::nullopt}}}},
      {"pin", cli::PinCommand{pin}},
      {"runner", cli::RunnerCommand{cli::RunnerShow{"web1"}}},
  };
  // The snippet is spliced in before "kind" inside the agent object, and the empty snippet means
  // no id member at all. The doubled braces are literal braces for fmt::format.
  for (const char* id : {R"()", R"("id": "",)", R"("id": 5,)", R"("id": null,)"}) {
    for (const auto& c : commands) {
      Invocation run(c.family);
      run.transport->answer(
          200,
          fmt::format(R"({{"name": "web1", "agents": [{{{} "kind": "orvelle-agent"}}]}})", id));
      EXPECT_EQ(run.execute(c.command), 1) << c.family << " " << id;
      EXPECT_EQ(run.c.err, "error: no id in the answer to GET /api/v1/hosts/web1\n")
          << c.family << " " << id;
      // The lookup is the only request made.
      EXPECT_EQ(run.paths(), std::vector<std::string>{"/api/v1/hosts/web1"}) << c.family;
    }
  }
}

// Commands that read or write files in a scratch current directory.
class AnswerIdFiles : public ::testing::Test {
 protected:
  // Creates the scratch directory and the bundle file that the catalog import reads by relative
  // name.
  void SetUp() override {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "bundle.tgz") << "bundle";
  }
  // remove_all removes the directory together with everything the test wrote into it.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Setting cwd makes relative paths such as "bundle.tgz" and "j.xml" resolve inside the scratch
  // directory.
  Invocation in_dir(std::string family) {
    Invocation run(std::move(family));
    run.c.ctx.cwd = dir_;
    return run;
  }
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("ov-answer-ids-" + std::to_string(::getpid()));
};

// A 202 without a usable operation id is not an error here: the import exits 0, reports the file
// and sends no follow-up request.
TEST_F(AnswerIdFiles, ABundleImportWithoutAUsableOperationIdIsNotWaitedFor) {
  for (const char* answer : {R"({})", R"({"id": ""})", R"({"id": 5})"}) {
    Invocation run = in_dir("platform");
    run.transport->answer(202, answer);
    EXPECT_EQ(run.execute(admin::PlatformCommand{
                  admin::PlatformCatalog{admin::PlatformCatalogImport{"bundle.tgz"}}}),
              0)
        << answer << ": " << run.c.err;
    // The reported path is the scratch directory joined with the relative name given.
    EXPECT_EQ(run.c.out, "imported " + (dir_ / "bundle.tgz").string() + "\n");
    EXPECT_EQ(run.transport->requests.size(), 1u) << answer;
  }
}

TEST_F(AnswerIdFiles, ARunsFilesAreThoseOfTheRunAskedFor) {
  // The record's own "id" is missing, empty or another run's: the JUnit XML is still sr1's.
  for (const char* record : {R"({"state": "finished"})", R"({"id": "", "state": "finished"})",
                             R"({"id": "sr9", "state": "finished"})"}) {
    Invocation show = in_dir("suite");
    // The first answer is the run record and the second is the JUnit XML fetched after it.
    show.transport->answer(200, record).answer(200, "<testsuites/>");
    cli::SuiteRunShow args{"sr1", std::filesystem::path("j.xml"), std::nullopt, std::nullopt};
    EXPECT_EQ(show.execute(cli::SuiteCommand{args}), 0) << record << ": " << show.c.err;
    // Both paths use sr1, the id that was asked for, whatever the record's own id says.
    EXPECT_EQ(show.paths(),
              (std::vector<std::string>{"/api/v1/suite-runs/sr1", "/api/v1/suite-runs/sr1/junit"}))
        << record;

    auto run_args = std::make_shared<cli::SuiteRunArgs>();
    run_args->name = "smoke";
    run_args->junit = "j.xml";
    Invocation run = in_dir("suite");
    // The create answer names sr1. The run is then fetched with wait=60s, and the JUnit XML is
    // fetched last.
    run.transport->answer(201, R"({"id": "sr1", "state": "queued"})")
        .answer(200, record)
        .answer(200, "<testsuites/>");
    // All three records give the same exit code, 7, and the same three paths.
    EXPECT_EQ(run.execute(cli::SuiteCommand{cli::SuiteRun{run_args}}), 7) << run.c.err;
    EXPECT_EQ(run.paths(),
              (std::vector<std::string>{"/api/v1/suite-runs", "/api/v1/suite-runs/sr1?wait=60s",
                                        "/api/v1/suite-runs/sr1/junit"}))
        << record;
  }
}

}  // namespace
}  // namespace ov
