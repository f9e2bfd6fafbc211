#pragma once
// The one check of a URL that a token is sent to: the API server of a context, from the file,
// the environment or `--server`, and the agent listener of an enrolment.

#include <optional>
#include <string>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::url {

// Why a text cannot be a base URL that tokens are sent to, in a message that starts with
// `source` (where the text came from: "--server", "ORVELLECTL_SERVER", "--agent-url", ...), or
// nothing. Once its trailing "/" are removed it must begin with "https://" or "http://" exactly
// ("{source} must be an http(s) URL": a bare "host:port" or "HTTP://" is refused, since an HTTP
// client would guess or fold the scheme); and it must hold no blank or control character, no user
// name or password, query, fragment or backslash, so that the host shown, the host named and the
// host contacted are always one ("{source} {quoted URL}: {reason}", a password never shown).
std::optional<std::string> server_url_fault(std::string_view source, std::string_view server);

// The usage error of a server URL given on the command line or in the environment.
Result<void> check_server_url(std::string_view source, std::string_view server);

}  // namespace ov::url
