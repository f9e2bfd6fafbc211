#include "ov/commands/cmds/fleet/enroll_url.hpp"

#include "ov/core/curl_url.hpp"
#include "ov/core/server_url.hpp"

namespace ov::enroll {

std::string default_agent_url(std::string_view server) {
  // The platform serves the management API on 8443 and the agent listener beside it on 8444.
  // The port is set in the server URL as the transport reads it, so the agent URL is the
  // server's with the other port and nothing else changed (its path as sent, dot segments
  // included). A server the transport would not send to is left as it is, for the check of the
  // agent URL to refuse.
  std::string text(server);
  if (!url::server_url_fault("", server)) {
    if (auto read = url::curl_read(server); read && read->port == "8443") {
      if (auto moved = url::curl_with_port(server, 8444)) text = std::move(*moved);
    }
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

Result<std::string> agent_url(const std::optional<std::string>& given,
                              const std::optional<std::string>& server,
                              const std::optional<std::string>& server_refusal,
                              std::string_view given_source) {
  if (given) {
    TRY(url::check_server_url(given_source, *given));
    return *given;
  }
  // A context whose server was refused is told as every command of that context tells it.
  if (!server && server_refusal) return fail_plain(*server_refusal);
  if (!server) return fail_usage("no agent URL: give --agent-url or log in");
  std::string derived = default_agent_url(*server);
  TRY(url::check_server_url("the agent URL", derived));
  return derived;
}

}  // namespace ov::enroll
