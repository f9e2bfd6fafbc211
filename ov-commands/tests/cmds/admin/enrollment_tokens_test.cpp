/*
 * Checks the install instructions that an enrollment-token create prints for each agent kind, in
 * both plain and JSON output, against a transport that reports a server on port 8443. Every
 * expected text starts with the shared prompt that reads the token and exports it. In plain mode
 * the token alone goes to standard output, and the notice and instructions go to standard error.
 * JSON mode returns token, name, id and install in one object. enroll_instructions is also called
 * directly, with an empty server and with a kind text it has no lines for.
 */
#include "ov/commands/cmds/admin/enrollment_tokens.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"

namespace ov::admin {
namespace {

using ov::testing::CapturedContext;
using ov::testing::FakeTransport;

// A transport whose context names a server on the management port 8443.
class ServerOn8443 : public FakeTransport {
 public:
  // The server is on 8443 while every expected line names 8444, so the command does not copy the
  // server's port into the agent URL.
  std::optional<std::string> server() const override { return "https://ops.example.com:8443"; }
};

constexpr const char* kCommon =
    "read -rsp 'Enrollment token: ' ORVELLE_ENROLLMENT_TOKEN && echo && export "
    "ORVELLE_ENROLLMENT_TOKEN\n";
constexpr const char* kAgent = "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvelle-agent run "
                               "--server-url https://ops.example.com:8444\n";

TEST(EnrollmentTokenCreate, InstallTextOfEachKindNamesTheAgentListener) {
  const struct {
    types::AgentKind kind;
    std::string lines;
  } cases[] = {
      {types::AgentKind::Telegraf,
       "# enroll (once per machine):\n"
       "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvellectl agent enroll telegraf --agent-url "
       "https://ops.example.com:8444 --out /etc/telegraf/orvelle.env\n"
       "# service:\n"
       "telegraf --config https://ops.example.com:8444/agent/v1/telegraf/config "
       "--config-url-watch-interval 1m --config-url-retry-attempts -1\n"},
      {types::AgentKind::ElasticAgent,
       "sudo ./elastic-agent install --url=https://ops.example.com:8444 "
       "--enrollment-token=\"$ORVELLE_ENROLLMENT_TOKEN\"\n"},
      {types::AgentKind::OrvelleAgent, kAgent},
      {types::AgentKind::Vector,
       "# enroll (once per machine): bootstrap, /etc/default/vector, systemd drop-in\n"
       "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvellectl agent enroll vector --agent-url "
       "https://ops.example.com:8444\n"
       "# service:\n"
       "sudo systemctl daemon-reload && sudo systemctl enable --now vector\n"},
      {types::AgentKind::Logstash, kAgent},
      {types::AgentKind::Alloy, kAgent},
  };
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      CapturedContext run(json);
      auto transport = std::make_shared<ServerOn8443>();
      transport->answer(201, R"({"token":"ove_x","name":"n","id":"e-1"})");
      run.ctx.transport = transport;
      EnrollmentTokenCreate create;
      create.name = "n";
      create.kind = c.kind;
      ASSERT_EQ(run_enrollment_token_command(run.ctx, EnrollmentTokenCommand{create}), 0);
      const std::string install = kCommon + c.lines;
      if (json) {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(nlohmann::json::parse(run.out),
                  nlohmann::json({{"token", "ove_x"}, {"name", "n"}, {"id", "e-1"},
                                  {"install", install}}));
      } else {
        EXPECT_EQ(run.out, "ove_x\n");
        // Plain mode: the notice, a blank line, the install text and a final newline all go to
        // standard error.
        EXPECT_EQ(run.err, "enrollment token n (e-1): shown once\n\n" + install + "\n");
      }
    }
  }
}

// The URL is placed as given, so an empty server leaves nothing after --server-url. The kind is
// taken as text and matched exactly, letter case included.
TEST(EnrollmentTokenCreate, NoServerGivesAnEmptyUrl) {
  EXPECT_EQ(enroll_instructions("alloy", ""),
            std::string(kCommon) +
                "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvelle-agent run --server-url \n");
  // Any text other than the three with lines of their own takes the platform agent's line.
  EXPECT_EQ(enroll_instructions("Telegraf", "u"),
            std::string(kCommon) +
                "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvelle-agent run --server-url u\n");
}

}  // namespace
}  // namespace ov::admin
