#pragma once
// The agent listener's URL as derived from the server URL of the current context.

#include <string>
#include <string_view>

namespace ov::enroll {

// The server URL with an explicit port 8443 turned into 8444 (the URL written out again in its
// normal form); any other text as given. Trailing "/" characters are removed in both cases.
std::string default_agent_url(std::string_view server);

}  // namespace ov::enroll
