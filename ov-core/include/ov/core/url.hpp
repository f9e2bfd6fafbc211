#pragma once
// URLs as the URL Standard reads them, as a browser does, through ada (the Standard's
// implementation): the host serialised (IDNA to ASCII, IPv4 in every numeric form as dotted
// decimal, IPv6 in URL spelling), default ports dropped, dot segments resolved, the
// percent-encode sets applied. No ada header leaves this adapter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::url {

// The parts of an absolute URL, each as the Standard serialises it.
struct Url {
  std::string href;                     // the whole URL
  std::string scheme;                   // lower case, without ":"
  std::string username;                 // percent-encoded; empty when none
  std::string password;                 // percent-encoded; empty when none
  std::optional<std::string> host;      // absent for a URL without a host or with an empty one
  std::optional<std::uint16_t> port;    // absent when missing or the scheme's default
  std::string path;                     // "/"-rooted for hierarchical URLs, opaque otherwise
  std::optional<std::string> query;     // after "?"; absent without "?"
  std::optional<std::string> fragment;  // after "#"; absent without "#"
};

// Parses an absolute URL of any scheme, or a URL relative to `base` when one is given; none when
// the text is no valid URL.
std::optional<Url> parse(std::string_view text, std::optional<std::string_view> base = {});

// "scheme://host" with ":port" when the URL names a port other than the scheme's default: the
// ASCII origin of a URL with a host, for every scheme (the Standard gives most schemes but the
// special ones an opaque origin).
std::string origin(const Url& url);

// The text with every "%" followed by two hexadecimal digits turned into that byte, as the
// Standard decodes a percent-encoded part (a username or password); a "%" without two digits stays.
std::string percent_decode(std::string_view text);

// The name-value pairs of a query (without its "?"), in order, as the Standard's URLSearchParams
// reads them: split at "&", each at its first "=", "+" read as a blank and percent-decoded.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query);

}  // namespace ov::url
