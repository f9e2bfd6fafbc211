// The parts of a server URL that readers split differently, refused before anything uses it.
#include <fmt/format.h>

#include "ov/app/config.hpp"
#include "ov/core/quote.hpp"

namespace ov::config {

Result<void> check_server_url(std::string_view option, std::string_view server) {
  const auto refuse = [&](std::string_view shown, std::string_view reason) {
    return fail_usage(fmt::format("{} {}: {}", option, ov::quoted(shown), reason));
  };
  // A backslash ends the host for a browser's URL reader and not for others: the context name
  // would name one host while the token goes to another.
  if (server.find('\\') != std::string_view::npos) {
    return refuse(server, "a backslash does not belong in a server URL");
  }
  const std::size_t scheme_end = server.find("://");
  const std::size_t host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t authority_end = server.find_first_of("/?#", host_start);
  const std::string_view authority = server.substr(host_start, authority_end - host_start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    // The user information may hold a password: it is not shown.
    const std::string masked =
        fmt::format("{}***{}", server.substr(0, host_start), server.substr(host_start + at));
    return refuse(masked, "a user name or password does not belong in a server URL");
  }
  if (server.find('?') != std::string_view::npos) {
    return refuse(server, "a query does not belong in a server URL");
  }
  if (server.find('#') != std::string_view::npos) {
    return refuse(server, "a fragment does not belong in a server URL");
  }
  return {};
}

}  // namespace ov::config
