#pragma once
// URLs as a WHATWG URL parser (a browser) reads them: the host as a browser serialises it (IPv4 in
// every numeric form, IPv6 in URL spelling, IDNA through ICU), default ports dropped, dot segments
// resolved, the percent-encode sets applied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::url {

// The parts of an absolute URL that the program reads.
struct Url {
  std::string scheme;               // lower case, without ":"
  std::optional<std::string> host;  // serialised; absent for a URL without a (non-empty) host
  std::optional<std::uint16_t> port;  // absent when missing or the scheme's default
  std::string path;                 // "/"-rooted for hierarchical URLs, opaque otherwise
};

// Parses an absolute URL of any scheme; none when the text is no valid absolute URL.
std::optional<Url> parse(std::string_view text);

// "scheme://host" with ":port" when the port is not the scheme's default; the ASCII origin of a
// URL with a host (for non-special schemes too).
std::string origin(const Url& url);

// The serialised host of an http or https URL; none for anything else.
std::optional<std::string> http_host(std::string_view text);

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

// The host text of a special URL's authority (between the userinfo and the port), serialised: an
// IPv6 address in brackets in its shortest form, a domain through IDNA to ASCII in lower case, an
// IPv4 address in any numeric form as dotted decimal. Absent when it is no valid host.
std::optional<std::string> serialize_host(std::string_view host);

}  // namespace ov::url
