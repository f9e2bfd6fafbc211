#include "ov/commands/cmds/fleet/enroll_url.hpp"

#include <gtest/gtest.h>

namespace ov::enroll {
namespace {

TEST(DefaultAgentUrl, PortEightFourFourThreeMovesToTheListener) {
  const struct {
    const char* server;
    const char* agent;
  } cases[] = {
      {"https://api.example.com:8443", "https://api.example.com:8444"},
      {"https://api.example.com:8443/", "https://api.example.com:8444"},
      {"https://api.example.com:8443/base/", "https://api.example.com:8444/base"},
      {"http://127.0.0.1:08443", "http://127.0.0.1:8444"},
      {"https://[2001:db8::1]:8443/x", "https://[2001:db8::1]:8444/x"},
      // Only the port changes: the path is the one the API requests go to, dot segments and
      // all, and the host is written as it was.
      {"http://127.0.0.1:8443/a/%2e%2e/b", "http://127.0.0.1:8444/a/%2e%2e/b"},
      {"http://127.0.0.1:8443/a/../b/./c/", "http://127.0.0.1:8444/a/../b/./c"},
      {"https://API.Example.com:8443/Base", "https://API.Example.com:8444/Base"},
      {"https://api.example.com:8443/a%20b", "https://api.example.com:8444/a%20b"},
      // Anything else is the text as given, less its trailing "/".
      {"https://api.example.com", "https://api.example.com"},
      {"https://API.example.com:443//", "https://API.example.com:443"},
      {"https://api.example.com:8444/", "https://api.example.com:8444"},
      {"https://api.example.com:84430", "https://api.example.com:84430"},
      // A server the transport would not send to: kept, for the check of the agent URL to refuse.
      {"HTTPS://API.Example.COM:08443/a/./b/../c", "HTTPS://API.Example.COM:08443/a/./b/../c"},
      {"http://10.1:8443", "http://10.1:8443"},
      {"https://user:p@ss@host:8443/a b?q=1 2#f g", "https://user:p@ss@host:8443/a b?q=1 2#f g"},
      {"https://host:8443?x", "https://host:8443?x"},
      {"https://bücher.example:8443", "https://bücher.example:8443"},
      {"ftp://host:8443/", "ftp://host:8443"},
      {"localhost:8443", "localhost:8443"},
      {"https://:8443/", "https://:8443"},
      {"not a url//", "not a url"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(default_agent_url(c.server), c.agent) << c.server;
}

// The enrolment token goes to the agent URL: it passes the check every server URL passes, before
// any request, and is kept exactly as typed when it does.
TEST(AgentUrl, TheGivenOrDerivedUrlPassesTheCheckOfServerUrls) {
  struct Case {
    std::optional<std::string> given, server;
    std::string result;  // the URL, or the usage error
    bool refused;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9/", std::nullopt, "http://127.0.0.1:9/", false},
      {"https://agents.example:8444", "https://api.example:8443", "https://agents.example:8444",
       false},
      {std::nullopt, "https://api.example:8443/", "https://api.example:8444", false},
      {std::nullopt, std::nullopt, "no agent URL: give --agent-url or log in", true},
      {"127.0.0.1:18099", std::nullopt, "--agent-url must be an http(s) URL", true},
      {"localhost:18099", "https://api.example", "--agent-url must be an http(s) URL", true},
      {"HTTP://127.0.0.1:18099", std::nullopt, "--agent-url must be an http(s) URL", true},
      {"http://user:pw@127.0.0.1:18099", std::nullopt,
       R"(--agent-url "http://***@127.0.0.1:18099": a user name or password does not belong in a server URL)",
       true},
      {"https://h/?x=1", std::nullopt,
       R"(--agent-url "https://h/?x=1": a query does not belong in a server URL)", true},
      {"https://h\tx", std::nullopt,
       R"(--agent-url "https://h\tx": a blank or a control character does not belong in a server URL)",
       true},
      // A server that was not checked (a test's transport) gives an agent URL that is.
      {std::nullopt, "localhost:8443", "the agent URL must be an http(s) URL", true},
  };
  for (const auto& c : cases) {
    const auto url = agent_url(c.given, c.server);
    if (c.refused) {
      ASSERT_FALSE(url) << c.result;
      EXPECT_EQ(url.error().full_text(), c.result);
      EXPECT_EQ(url.error().kind(), ErrorKind::usage);
    } else {
      ASSERT_TRUE(url) << url.error().full_text();
      EXPECT_EQ(*url, c.result);
    }
  }
  // Without a server because the context's was refused: that refusal, as every request gives it.
  const auto refused = agent_url(std::nullopt, std::nullopt, "context hand: server refused");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "context hand: server refused");
  EXPECT_EQ(refused.error().kind(), ErrorKind::plain);
  EXPECT_EQ(agent_url("http://127.0.0.1:9", std::nullopt, "context hand: server refused"),
            "http://127.0.0.1:9");
}

}  // namespace
}  // namespace ov::enroll
