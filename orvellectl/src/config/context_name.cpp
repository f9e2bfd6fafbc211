// The default context name: the host of the server URL, serialised as a WHATWG URL parser
// serialises the host of an http(s) URL.
#include <string>

#include "ov/app/config.hpp"
#include "ov/core/url.hpp"

namespace ov::config {

std::string default_context_name(std::string_view server) {
  if (auto url = url::parse_http(server)) return url->host;
  return std::string(server);
}

}  // namespace ov::config
