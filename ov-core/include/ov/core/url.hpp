#pragma once
// http and https URLs read and written out again as a WHATWG URL parser (a browser) does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::url {

// An http or https URL in its serialised parts.
struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::string host;      // serialised by serialize_host
  std::optional<std::uint16_t> port;   // absent when not given or the scheme's default
  std::string path;                    // "/" and the segments, dot segments resolved
  std::optional<std::string> query;    // after "?", percent-encoded
  std::optional<std::string> fragment;  // after "#", percent-encoded
};

// The URL's parts; absent when the scheme is not http or https (any letter case) or the host or
// port is not valid.
std::optional<HttpUrl> parse_http(std::string_view text);

// The URL's text: scheme, "://", userinfo and "@" when there is one, host, ":" and the port when
// there is one, path, "?" and query, "#" and fragment.
std::string serialize(const HttpUrl& url);

// The host text of an authority (between the userinfo and the port), serialised: an IPv6
// address in brackets in its shortest form, a domain through IDNA to ASCII in lower case, an
// IPv4 address in any numeric form as dotted decimal. Absent when it is no valid host.
std::optional<std::string> serialize_host(std::string_view host);

}  // namespace ov::url
