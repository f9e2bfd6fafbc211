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
      {"HTTPS://API.Example.COM:08443/a/./b/../c", "https://api.example.com:8444/a/c"},
      {"http://10.1:8443", "http://10.0.0.1:8444"},
      {"https://[2001:DB8::0:1]:8443/x", "https://[2001:db8::1]:8444/x"},
      {"https://user:p@ss@host:8443/a b?q=1 2#f g", "https://user:p%40ss@host:8444/a%20b?q=1%202#f%20g"},
      {"https://host:8443?x", "https://host:8444/?x"},
      {"https://bücher.example:8443", "https://xn--bcher-kva.example:8444"},
      // Anything else is the text as given, less its trailing "/".
      {"https://api.example.com", "https://api.example.com"},
      {"https://API.example.com:443//", "https://API.example.com:443"},
      {"https://api.example.com:8444/", "https://api.example.com:8444"},
      {"https://api.example.com:84430", "https://api.example.com:84430"},
      {"ftp://host:8443/", "ftp://host:8443"},
      {"localhost:8443", "localhost:8443"},
      {"https://:8443/", "https://:8443"},
      {"not a url//", "not a url"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(default_agent_url(c.server), c.agent) << c.server;
}

}  // namespace
}  // namespace ov::enroll
