#pragma once
// Absolute URLs as a WHATWG URL parser reads them: scheme, host, port and path, and the host as
// a browser serialises it (IPv4 in every numeric form, IPv6 in URL spelling, IDNA through ICU).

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

// Parses an absolute URL; none when the text is no valid absolute URL.
std::optional<Url> parse(std::string_view text);

// "scheme://host" with ":port" when the port is not the scheme's default; the ASCII origin of a
// URL with a host (for non-special schemes too).
std::string origin(const Url& url);

// The serialised host of an http or https URL; none for anything else.
std::optional<std::string> http_host(std::string_view text);

}  // namespace ov::url
