// `secret` run as a child process against the fake platform over HTTPS, on pipes and on a
// pseudo-terminal: the value reaches the request body and nothing else.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform_process.hpp"
#include "terminal_runner.hpp"

namespace {

using ov::testing::json_answer;

// A value that must appear in the request body and nowhere else.
constexpr const char* kSentinel = "sentinel-Zq81-value";

// The fixture adds two checks that the sentinel never appears in a run's stdout or stderr, or in
// any file under the temporary HOME.
class SecretProcess : public ov::testing::PlatformProcessTest {
 protected:
  void expect_not_shown(const ov::test::ProcessResult& r) const {
    EXPECT_EQ(r.out.find(kSentinel), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kSentinel), std::string::npos) << r.err;
  }
  // No file under the temporary HOME holds the value.
  void expect_no_file_holds_it() const {
    // The check walks home_ recursively, reads each regular file whole in binary, and skips
    // directories and other entries.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(content.find(kSentinel), std::string::npos) << entry.path();
    }
  }
};

TEST_F(SecretProcess, PipedValueBecomesANewVersion) {
  platform_.on("POST", "/api/v1/secrets/db pass/versions", json_answer(R"({"version":4})"));
  // The trailing "\r\n" of piped input is stripped, so the body value is the sentinel alone.
  auto written =
      run({"secret", "set", "db pass", "-m", "rotated"}, std::string(kSentinel) + "\r\n");
  EXPECT_EQ(written.exit_code, 0) << written.err;
  EXPECT_EQ(written.out, "db pass: version 4 written\n");
  EXPECT_EQ(written.err, "");  // no prompt on a pipe
  expect_not_shown(written);

  // In JSON mode the answer is printed pretty; without -m, comment is sent as null.
  auto json = run({"-o", "json", "secret", "set", "db pass"}, std::string(kSentinel) + "\r");
  EXPECT_EQ(json.out, "{\n  \"version\": 4\n}\n");

  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v1/secrets/db%20pass/versions");
  EXPECT_EQ(requests[0].body,
            std::string(R"({"comment":"rotated","value":")") + kSentinel + R"("})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // A new version carries an idempotency-key header; the staged PUT below carries none.
  EXPECT_TRUE(requests[0].header("idempotency-key").has_value());
  // A lone "\r" is part of the value.
  EXPECT_EQ(requests[1].body, std::string(R"({"comment":null,"value":")") + kSentinel + R"(\r"})");
  expect_no_file_holds_it();
}

TEST_F(SecretProcess, StagingAndFilesAndRefusals) {
  // From a file, the trailing "\n" stays in the value (see the body below), unlike piped input,
  // whose line end is stripped.
  std::ofstream(home_ / "value.txt") << kSentinel << "\n";
  // Staging in a change set is a PUT, and the secret name "a/b" is encoded as the single segment
  // "a%2Fb".
  platform_.on("PUT", "/api/v1/change-sets/cs 1/secrets/a/b", json_answer(""));
  auto staged = run({"secret", "set", "a/b", "--from-file", (home_ / "value.txt").string(),
                     "--change-set", "cs 1"});
  EXPECT_EQ(staged.exit_code, 0) << staged.err;
  EXPECT_EQ(staged.out, "a/b: value staged in cs 1; its merge writes it\n");
  // The piped "v" is staged; the empty answer prints as "null" in JSON mode.
  auto staged_json = run({"-o", "json", "secret", "set", "a/b", "--change-set", "cs 1"}, "v");
  EXPECT_EQ(staged_json.out, "null\n");  // the empty answer as it is
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/api/v1/change-sets/cs%201/secrets/a%2Fb");
  EXPECT_EQ(requests[0].body, std::string(R"({"comment":null,"value":")") + kSentinel + R"(\n"})");
  EXPECT_FALSE(requests[0].header("idempotency-key").has_value());

  // A lone line end, or no input at all, leaves an empty value: exit 2, and no request is sent.
  for (const std::string input : {"\n", "\r\n", ""}) {
    auto empty = run({"secret", "set", "db"}, input);
    EXPECT_EQ(empty.exit_code, 2);
    EXPECT_EQ(empty.err, "error: empty secret value\n");
  }
  // A missing --from-file gives exit 1, and none of these runs sent a request.
  auto missing = run({"secret", "set", "db", "--from-file", (home_ / "nope").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(take_requests().empty());

  // The server's refusal: its error is printed, the value is not.
  platform_.on("POST", "/api/v1/secrets/db/versions",
               json_answer(R"({"title":"Unprocessable","detail":"grant denied"})", 422));
  // On a 422 answer the error shows the status and the detail field, and the run exits with 3.
  auto refused = run({"secret", "set", "db"}, kSentinel);
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_EQ(refused.err, "error: 422 grant denied\n");
  expect_not_shown(refused);
  // On a 404 answer the run exits with 1, even in JSON mode, and shows no value.
  platform_.on("POST", "/api/v1/secrets/db/versions", json_answer("{}", 404));
  auto absent = run({"-o", "json", "secret", "set", "db"}, kSentinel);
  EXPECT_EQ(absent.exit_code, 1);
  expect_not_shown(absent);
  // The value file is deleted first, since it holds the sentinel on purpose, before checking that
  // no other file does.
  std::filesystem::remove(home_ / "value.txt");
  expect_no_file_holds_it();
}

TEST_F(SecretProcess, TypedValueIsNeverEchoed) {
  platform_.on("POST", "/api/v1/secrets/db/versions", json_answer(R"({"version":2})"));
  // The same options serve both terminal runs; each gets the prompt to wait for, then the
  // keystrokes to type.
  const auto o = options({"secret", "set", "db"});
  // The value, its line end, then Ctrl-D at the start of the next line.
  const auto typed = ov::test::run_in_terminal(
      ORVELLECTL_BIN, o, {"value of db (end with Ctrl-D):", std::string(kSentinel) + "\n\x04"});
  EXPECT_EQ(typed.exit_code, 0) << typed.shown;
  // Echo must be turned off while reading and on again afterwards; the shown screen must not
  // contain the sentinel.
  EXPECT_TRUE(typed.saw_echo_off);
  EXPECT_TRUE(typed.echo_after);
  EXPECT_EQ(typed.shown.find(kSentinel), std::string::npos) << typed.shown;
  EXPECT_NE(typed.shown.find("db: version 2 written"), std::string::npos) << typed.shown;
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, std::string(R"({"comment":null,"value":")") + kSentinel + R"("})");

  const auto interrupted =
      ov::test::run_in_terminal(ORVELLECTL_BIN, o, {"value of db (end with Ctrl-D):", "", true});
  EXPECT_EQ(interrupted.exit_code, 128 + SIGINT) << interrupted.shown;
  EXPECT_TRUE(interrupted.saw_echo_off);
  EXPECT_TRUE(interrupted.echo_after);
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(SecretProcess, ListShowDisableAndDeliveries) {
  platform_.on("GET", "/api/v1/secrets",
               json_answer(R"({"items":[{"name":"db","owner":"ops",)"
                           R"("current_version":3,"referenced_by":)"
                           R"({"spec_objects":["Route/r"],"agents":[]}}]})"));
  // The query is sent with owner before unset, not in argument order, and the blank in "team a" is
  // encoded as "+".
  auto list = run({"secret", "list", "--unset", "--owner", "team a"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  // A missing minimum assurance and an empty agents list print "-"; the spec references are listed
  // by name.
  EXPECT_EQ(list.out,
            "NAME  OWNER  CURRENT  MIN ASSURANCE  SPEC REFS  AGENTS\n"
            "db    ops    3        -              Route/r    -\n");
  EXPECT_EQ(run({"secret", "list"}).exit_code, 0);

  platform_.on("GET", "/api/v1/secrets/db x",
               json_answer(R"({"name":"db x","versions":[{"version":1,"state":"active"}]})"));
  auto show = run({"secret", "show", "db x"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("VERSION  STATE   BY  AT  COMMENT\n1        active  -   -   -\n"),
            std::string::npos)
      << show.out;

  platform_.on("POST", "/api/v1/secrets/db x/versions/7/disable", json_answer(""));
  // The version "007" is read as the number 7, both in the path and in the output line.
  auto disabled = run({"secret", "disable", "db x", "007"});
  EXPECT_EQ(disabled.exit_code, 0) << disabled.err;
  EXPECT_EQ(disabled.out, "db x: version 7 disabled\n");
  // The JSON run is request 4 and is not checked below; its empty answer prints as "null".
  EXPECT_EQ(run({"-o", "json", "secret", "disable", "db x", "7"}).out, "null\n");

  // Deliveries are paged: the first answer's next_cursor "c 2" is sent back, encoded, on the
  // second request, and the rows of both pages are printed in order, with "-" for missing fields.
  platform_.queue("GET", "/api/v1/secrets/db/deliveries",
                  {json_answer(R"({"items":[{"ts":"2026-05-01T10:00:00Z","version":3}],)"
                               R"("next_cursor":"c 2"})"),
                   json_answer(R"({"items":[{"host":"web-1","version":2}]})")});
  auto deliveries = run({"secret", "deliveries", "db"});
  EXPECT_EQ(deliveries.exit_code, 0) << deliveries.err;
  EXPECT_EQ(deliveries.out,
            "TIME                  VERSION  HOST   AGENT  CHANNEL  ASSURANCE\n"
            "2026-05-01T10:00:00Z  3        -      -      -        -\n"
            "-                     2        web-1  -      -        -\n");

  const auto requests = take_requests();
  // The seven requests are the two lists, one show, two disables and two delivery pages; the
  // disable body is "{}".
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0].target, "/api/v1/secrets?owner=team+a&unset=true");
  EXPECT_EQ(requests[1].target, "/api/v1/secrets");
  EXPECT_EQ(requests[2].target, "/api/v1/secrets/db%20x");
  EXPECT_EQ(requests[3].target, "/api/v1/secrets/db%20x/versions/7/disable");
  EXPECT_EQ(requests[3].body, "{}");
  EXPECT_EQ(requests[5].target, "/api/v1/secrets/db/deliveries?limit=1000");
  EXPECT_EQ(requests[6].target, "/api/v1/secrets/db/deliveries?limit=1000&cursor=c%202");
}

}  // namespace
