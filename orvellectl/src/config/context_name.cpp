// The default context name: the host of the server URL as the URL Standard serialises it.
#include <string>

#include "ov/app/config.hpp"
#include "ov/core/url.hpp"

namespace ov::config {

std::string default_context_name(std::string_view server) {
  if (auto url = url::parse(server); url && url->host) return *url->host;
  return std::string(server);
}

}  // namespace ov::config
