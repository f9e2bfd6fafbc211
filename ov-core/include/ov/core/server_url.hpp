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
// client would guess or fold the scheme). It must hold no blank or control character (C0, DEL,
// C1), no backslash and no third slash after the scheme; libcurl's URL API, reading it as the
// transport does, must accept it ("URL rejected: {libcurl's reason}") and find no user name,
// password, query or fragment, and a host that is the host the URL Standard reads (a browser's
// reading: a host beyond ASCII, with an invisible or a full-width character, is one that libcurl
// reads otherwise) and the text after "//" as written. So the host shown, the host named and the
// host contacted are always one ("{source} {shown URL, quoted}: {reason}", a password never
// shown, the form to write named where there is one).
std::optional<std::string> server_url_fault(std::string_view source, std::string_view server);

// A server or agent URL as the program shows it: everything from the first "//" to the last "@"
// (from the start when there is no "//" before the first "@") replaced by "***", so nothing that
// any reader, or the person who typed it, could take for a user name or password is shown; a
// text without "@" as it is. Every message and listing that shows such a URL shows this form.
std::string shown_url(std::string_view url);

// True when the text holds a blank or a control character (C0, DEL or C1, as `utf8::is_control`
// says): a URL reader drops or stops at it, and a request line would split.
bool has_blank_or_control(std::string_view url);

// The usage error of a server URL given on the command line or in the environment.
Result<void> check_server_url(std::string_view source, std::string_view server);

}  // namespace ov::url
