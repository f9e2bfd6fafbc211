#pragma once
// A URL as the HTTP transport's libcurl reads it: its URL API with the flags the transport's
// options give (CURLOPT_URL with CURLOPT_PATH_AS_IS), so the check of a URL and the request sent
// to it read one URL. No libcurl header leaves this adapter.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ov::url {

// The parts of a URL that say where a request goes and what it carries besides, each as libcurl
// holds it (a host as it connects to it: percent-decoded, an IPv4 address in dotted decimal, an
// IPv6 address in brackets in its shortest form); a part the URL lacks is absent, an empty query
// or fragment ("?", "#") is present and empty.
struct CurlParts {
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> options;  // login options: "user;options@host"
  std::string host;                    // an IPv6 address in brackets
  std::optional<std::string> port;     // the port the URL names, in decimal
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// The URL's parts, or libcurl's reason for rejecting it (curl_url_strerror). A NUL byte, which
// would end the text for libcurl, is rejected as malformed.
std::expected<CurlParts, std::string> curl_read(std::string_view text);

// The URL with its port set to `port`, written out again by libcurl, everything else as libcurl
// reads it (the path as sent, dot segments included); libcurl's reason when it cannot.
std::expected<std::string, std::string> curl_with_port(std::string_view text, std::uint16_t port);

}  // namespace ov::url
