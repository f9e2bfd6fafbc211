// The agent URL of `agent enroll` is checked as every URL a token is sent to, before the
// enrolment token leaves: whether it comes from --agent-url or ORVELLECTL_AGENT_URL, for every
// kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ov/core/file_io.hpp"
#include "platform_process.hpp"

namespace {

namespace fs = std::filesystem;
using ov::testing::FakePlatform;
using ov::testing::json_answer;

constexpr const char* enrol_token = "ove_SENTINEL_agent_url";

class AgentUrlProcess : public ov::testing::PlatformProcessTest {
 protected:
  ov::test::ProcessResult enroll(const std::string& kind, const std::string& url, bool from_env) {
    std::vector<std::string> args{"agent",      "enroll", kind,   "--token", enrol_token,
                                  "--hostname", "h1",     "--out", (work() / "out").string(),
                                  "--root",     (work() / "root").string()};
    if (!from_env) args.insert(args.end(), {"--agent-url", url});
    auto o = options(std::move(args));
    if (from_env) o.env["ORVELLECTL_AGENT_URL"] = url;
    return ov::test::run_process(ORVELLECTL_BIN, o);
  }
};

TEST_F(AgentUrlProcess, AnAgentUrlTheServerCheckRefusesGetsNoToken) {
  FakePlatform listener(FakePlatform::Options{.tls = false});
  const std::string host = "127.0.0.1:" + std::to_string(listener.port());
  struct Case {
    std::string url;
    std::string err;
  };
  // Each refusal names where the value came from: the option or the variable.
  const Case cases[] = {
      {host, "must be an http(s) URL\n"},
      {"localhost:" + std::to_string(listener.port()), "must be an http(s) URL\n"},
      {"HTTP://" + host, "must be an http(s) URL\n"},
      {"http://user:pw@" + host, "\"http://***@" + host +
                                     "\": a user name or password does not belong in a server "
                                     "URL\n"},
  };
  for (const char* kind : {"telegraf", "vector", "logstash", "alloy", "orvelle-agent"}) {
    for (const auto& c : cases) {
      for (const bool from_env : {false, true}) {
        const auto r = enroll(kind, c.url, from_env);
        const std::string where = std::string(kind) + " " + c.url + (from_env ? " (env)" : "");
        EXPECT_EQ(r.exit_code, 2) << where << ": " << r.err;
        EXPECT_EQ(r.err, std::string("error: ") +
                             (from_env ? "ORVELLECTL_AGENT_URL " : "--agent-url ") + c.err)
            << where;
        EXPECT_TRUE(listener.requests().empty()) << where;
        EXPECT_TRUE(take_requests().empty()) << where;
        EXPECT_FALSE(fs::exists(work() / "out")) << where;
        EXPECT_FALSE(fs::exists(work() / "root")) << where;
      }
    }
  }
}

// An empty ORVELLECTL_AGENT_URL is refused naming the variable, not the option it stands for.
TEST_F(AgentUrlProcess, AnEmptyAgentUrlVariableIsNamed) {
  const auto r = enroll("orvelle-agent", "", true);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_TRUE(r.err.starts_with("error: ORVELLECTL_AGENT_URL is empty: set it to a value for "
                                "'--agent-url <AGENT_URL>', or unset it\n"))
      << r.err;
  EXPECT_TRUE(take_requests().empty());
  EXPECT_FALSE(fs::exists(work() / "out"));
}

// A URL that passes is used exactly as typed, a trailing "/" included.
TEST_F(AgentUrlProcess, AnHttpAgentUrlIsUsedAsTyped) {
  FakePlatform listener(FakePlatform::Options{.tls = false});
  listener.on("POST", "/agent/v1/orvelle-agent/enroll",
              json_answer(R"({"token":"agent-credential","instance_id":"i-1"})"));
  const std::string url = listener.url() + "/";
  const auto r = enroll("orvelle-agent", url, true);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto sent = listener.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("authorization"), std::string("Bearer ") + enrol_token);
  EXPECT_NE(ov::lib::read_file(work() / "out").value_or("").find("ORVELLE_SERVER_URL=" + url + "\n"),
            std::string::npos);
}

// The help of `agent enroll` shows ORVELLECTL_AGENT_URL as every message shows a URL: a
// password never, the enrolment token's value not at all, whichever way the page is asked for.
TEST_F(AgentUrlProcess, HelpShowsTheAgentUrlOfTheEnvironmentWithoutItsPassword) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"agent", "enroll", "--help"}, {"agent", "enroll", "-h"}, {"agent", "help", "enroll"}}) {
    auto o = options(args);
    o.env["ORVELLECTL_AGENT_URL"] = "http://alice:hunter2@agents.example:8444";
    o.env["ORVELLE_ENROLLMENT_TOKEN"] = "ove_hunter3";
    const auto r = ov::test::run_process(ORVELLECTL_BIN, o);
    const std::string where = args.back();
    EXPECT_EQ(r.exit_code, 0) << where << ": " << r.err;
    EXPECT_NE(r.out.find("ORVELLECTL_AGENT_URL=http://***@agents.example:8444]"),
              std::string::npos)
        << where << ": " << r.out;
    EXPECT_NE(r.out.find("ORVELLE_ENROLLMENT_TOKEN]"), std::string::npos) << where << ": " << r.out;
    EXPECT_EQ(r.out.find("hunter"), std::string::npos) << where << ": " << r.out;
    EXPECT_EQ(r.err.find("hunter"), std::string::npos) << where << ": " << r.err;
  }
  EXPECT_TRUE(take_requests().empty());
}

}  // namespace
