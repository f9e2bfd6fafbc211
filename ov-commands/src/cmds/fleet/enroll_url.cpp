#include "ov/commands/cmds/fleet/enroll_url.hpp"

#include "ov/core/url.hpp"

namespace ov::enroll {

std::string default_agent_url(std::string_view server) {
  // The platform serves the management API on 8443 and the agent listener beside it on 8444.
  std::string text(server);
  if (auto url = url::parse_http(server); url && url->port == 8443) {
    url->port = 8444;
    text = url::serialize(*url);
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace ov::enroll
