// The URLs the program sends a token to: http(s) URLs, with none of the parts that readers split
// differently. Every such text passes here before anything uses it, wherever it came from.
#include "ov/core/server_url.hpp"

#include <fmt/format.h>

#include "ov/core/quote.hpp"

namespace ov::url {
namespace {

// The text as a message may show it: a user name and password, which may be a secret, as "***".
// The authority ends where a browser ends it, at a backslash too.
std::string shown_form(std::string_view server, std::size_t host_start) {
  const std::size_t authority_end = server.find_first_of("/?#\\", host_start);
  const std::string_view authority = server.substr(host_start, authority_end - host_start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(server);
  return fmt::format("{}***{}", server.substr(0, host_start), server.substr(host_start + at));
}

bool has_blank_or_control(std::string_view text) {
  for (const unsigned char c : text) {
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> server_url_fault(std::string_view source, std::string_view server) {
  // Without a scheme the HTTP client would guess one and may send the token in the clear.
  std::string_view trimmed = server;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (trimmed.empty() || !(trimmed.starts_with("https://") || trimmed.starts_with("http://"))) {
    return fmt::format("{} must be an http(s) URL", source);
  }
  const std::size_t host_start = server.find("://") + 3;
  const std::string shown = shown_form(server, host_start);
  const auto fault = [&](std::string_view reason) {
    return fmt::format("{} {}: {}", source, ov::quoted(shown), reason);
  };
  // A URL reader drops tabs and line feeds, or stops at a blank; the request line would split.
  if (has_blank_or_control(server)) {
    return fault("a blank or a control character does not belong in a server URL");
  }
  // A backslash ends the host for a browser's URL reader and not for others: the context name
  // would name one host while the token goes to another.
  if (server.find('\\') != std::string_view::npos) {
    return fault("a backslash does not belong in a server URL");
  }
  if (shown != server) return fault("a user name or password does not belong in a server URL");
  if (server.find('?') != std::string_view::npos) {
    return fault("a query does not belong in a server URL");
  }
  if (server.find('#') != std::string_view::npos) {
    return fault("a fragment does not belong in a server URL");
  }
  return std::nullopt;
}

Result<void> check_server_url(std::string_view source, std::string_view server) {
  if (auto fault = server_url_fault(source, server)) return fail_usage(std::move(*fault));
  return {};
}

}  // namespace ov::url
