#include "ov/commands/cmds/fleet/enroll_url.hpp"

#include "ov/core/server_url.hpp"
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

Result<std::string> agent_url(const std::optional<std::string>& given,
                              const std::optional<std::string>& server) {
  if (given) {
    TRY(url::check_server_url("--agent-url", *given));
    return *given;
  }
  if (!server) return fail_usage("no agent URL: give --agent-url or log in");
  std::string derived = default_agent_url(*server);
  TRY(url::check_server_url("the agent URL", derived));
  return derived;
}

}  // namespace ov::enroll
