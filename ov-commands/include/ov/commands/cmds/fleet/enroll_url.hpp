#pragma once
// The agent listener's URL: the one given, or the one derived from the server URL of the current
// context; checked as every URL a token is sent to.

#include <optional>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::enroll {

// The server URL with an explicit port 8443 turned into 8444 (the URL as the HTTP client reads
// it, written out again with the new port: nothing else changes); any other text, and a server
// that fails the check of server URLs, as given. Trailing "/" characters are removed in both
// cases.
std::string default_agent_url(std::string_view server);

// The agent URL of an enrolment: `given` (--agent-url or ORVELLECTL_AGENT_URL) exactly as typed,
// else `server` through `default_agent_url`; without either the usage error "no agent URL: give
// --agent-url or log in", or, when the context's server was refused, `server_refusal` (the
// context and its fix named, as for every request). The enrolment token goes there, so the URL
// passes the check of server URLs (`url::check_server_url`) before any request: a usage error
// when it fails, naming `given_source` ("--agent-url", or "ORVELLECTL_AGENT_URL" for a value
// from the environment).
Result<std::string> agent_url(const std::optional<std::string>& given,
                              const std::optional<std::string>& server,
                              const std::optional<std::string>& server_refusal = std::nullopt,
                              std::string_view given_source = "--agent-url");

}  // namespace ov::enroll
