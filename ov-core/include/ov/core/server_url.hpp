#pragma once
// The one check of a URL that a token is sent to: the API server of a context, from the file,
// the environment or `--server`, and the agent listener of an enrolment.

#include <optional>
#include <span>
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
// host contacted are always one ("{source} {shown_refused_url, quoted}: {reason}", a password
// never shown, the form to write named where there is one).
std::optional<std::string> server_url_fault(std::string_view source, std::string_view server);

// A server, agent or proxy URL as the program shows it, its login hidden. A text that the
// transport's libcurl reads (`curl_read`) is shown as libcurl reads it: its login, up to the "@"
// that ends it, replaced by "***" (from where libcurl reads it to begin), and an "@" in the
// path, query or fragment shown as typed, so the host shown is the host contacted; a text with
// no login is shown as it is. Any other text with an "@" (one libcurl refuses, or whose login
// libcurl and a browser read otherwise) has everything up to its last "@" hidden
// (shown_refused_url), so nothing that any reader, or the person who typed it, could take for a
// user name or password is shown. Every message and listing that shows a URL the program sends
// to shows this form; one it refuses or cannot use is shown as shown_refused_url says.
std::string shown_url(std::string_view url);

// A text the program refuses or cannot use (a server URL it will not send to, a proxy the HTTP
// client cannot use), as every message shows it: nothing is sent to it, so no reader's reading
// says where a login in it ends (libcurl may read "bob:1234" before a "#" as a host and port, the
// person who typed it a user name and password), and everything up to its last "@" is hidden:
// from the start, or from past the text's "scheme://" where it begins with one as the URL
// Standard reads a scheme ("https://***@host", "***@proxy:3128" of "bob:Xq//Zk9@proxy:3128",
// whose "//" is the password's). A text without "@" is shown whole.
std::string shown_refused_url(std::string_view text);

// A server or agent URL as a listing or a help page shows it: shown_url when the program would
// send to it (server_url_fault finds no fault), shown_refused_url when not.
std::string shown_server_url(std::string_view url);

// A URL that may stand in a reader's text, and the form to show in its place.
struct ShownUrl {
  std::string text;
  std::string shown;
};

// A reader's own text (an HTTP client's error message) with every URL of `urls` that stands in
// it in its shown form: each place a URL stands whole, and, when `cut_off` says the reader cut
// the text short, a URL's beginning at the text's end that reaches into what its shown form
// hides. A URL with nothing to hide is left as it stands.
std::string with_urls_shown(std::string_view text, std::span<const ShownUrl> urls, bool cut_off);

// True when the text holds a blank or a control character (C0, DEL or C1, as `utf8::is_control`
// says): a URL reader drops or stops at it, and a request line would split.
bool has_blank_or_control(std::string_view url);

// The usage error of a server URL given on the command line or in the environment.
Result<void> check_server_url(std::string_view source, std::string_view server);

}  // namespace ov::url
