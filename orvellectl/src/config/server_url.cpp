// The server URLs the program sends a token to: http(s) URLs, with none of the parts that readers
// split differently. Every server text passes here before anything uses it, wherever it came from.
#include <fmt/format.h>

#include "ov/app/config.hpp"
#include "ov/core/quote.hpp"

namespace ov::config {

std::optional<std::string> server_url_fault(std::string_view source, std::string_view server) {
  const auto fault = [&](std::string_view shown, std::string_view reason) {
    return fmt::format("{} {}: {}", source, ov::quoted(shown), reason);
  };
  // Without a scheme the HTTP client would guess one and may send the token in the clear.
  std::string_view trimmed = server;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty() || !(trimmed.starts_with("https://") || trimmed.starts_with("http://"))) {
    return fmt::format("{} must be an http(s) URL", source);
  }
  // A backslash ends the host for a browser's URL reader and not for others: the context name
  // would name one host while the token goes to another.
  if (server.find('\\') != std::string_view::npos) {
    return fault(server, "a backslash does not belong in a server URL");
  }
  const std::size_t host_start = server.find("://") + 3;
  const std::size_t authority_end = server.find_first_of("/?#", host_start);
  const std::string_view authority = server.substr(host_start, authority_end - host_start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    // The user information may hold a password: it is not shown.
    const std::string masked =
        fmt::format("{}***{}", server.substr(0, host_start), server.substr(host_start + at));
    return fault(masked, "a user name or password does not belong in a server URL");
  }
  if (server.find('?') != std::string_view::npos) {
    return fault(server, "a query does not belong in a server URL");
  }
  if (server.find('#') != std::string_view::npos) {
    return fault(server, "a fragment does not belong in a server URL");
  }
  return std::nullopt;
}

Result<void> check_server_url(std::string_view option, std::string_view server) {
  if (auto fault = server_url_fault(option, server)) return fail_usage(std::move(*fault));
  return {};
}

}  // namespace ov::config
