// The URLs the program sends a token to: http(s) URLs of one host, read by libcurl's URL API as
// the transport reads them. Every such text passes here before anything uses it, wherever it came
// from.
#include "ov/core/server_url.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ov/core/ascii.hpp"
#include "ov/core/curl_url.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::url {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) {
  return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where libcurl looks for the authority: after "scheme:" and its slashes, when the text has a
// scheme followed by a slash; else at the start, since libcurl then guesses the scheme.
std::size_t authority_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_scheme_char(text[i])) ++i;
  if (i == 0 || !is_alpha(text[0]) || i + 1 >= text.size() || text[i] != ':' ||
      text[i + 1] != '/') {
    return 0;
  }
  ++i;
  while (i < text.size() && text[i] == '/') ++i;
  return i;
}

}  // namespace

bool has_blank_or_control(std::string_view url) {
  bool found = false;
  utf8::for_each(url, [&](char32_t c) { found = found || c == U' ' || utf8::is_control(c); });
  return found;
}

std::string shown_url(std::string_view url) {
  // libcurl ends the authority at "/", "?" or "#" and takes the login up to its first "@"; a
  // browser ends it at a backslash too and takes it up to its last "@". Hiding everything up to
  // the last "@" before libcurl's end hides what either reads as a user name or password.
  const std::size_t start = authority_start(url);
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return fmt::format("{}***{}", url.substr(0, start), url.substr(start + at));
}

std::optional<std::string> server_url_fault(std::string_view source, std::string_view server) {
  // Without a scheme the HTTP client would guess one and may send the token in the clear.
  std::string_view trimmed = server;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::size_t scheme_end = trimmed.starts_with("https://")  ? 5
                                 : trimmed.starts_with("http://") ? 4
                                                                  : 0;
  if (scheme_end == 0) return fmt::format("{} must be an http(s) URL", source);
  const auto fault = [&](std::string_view reason) {
    return fmt::format("{} {}: {}", source, ov::quoted(shown_url(server)), reason);
  };
  // What libcurl reads otherwise than the text's reader does, or cannot say: a URL reader drops
  // tabs and line feeds, or stops at a blank; a browser takes a backslash for a slash, and
  // libcurl skips a third slash, so the host would be the text after it, where a reader sees
  // none.
  if (has_blank_or_control(server)) {
    return fault("a blank or a control character does not belong in a server URL");
  }
  if (server.find('\\') != std::string_view::npos) {
    return fault("a backslash does not belong in a server URL");
  }
  const std::size_t host_start = scheme_end + 3;
  if (server.size() > host_start && server[host_start] == '/') {
    return fault("a third slash after the scheme does not belong in a server URL");
  }

  // The base as the transport sends to it: trailing "/" removed, a path after it.
  const auto read = curl_read(std::string(trimmed) + "/");
  if (!read) return fault("URL rejected: " + read.error());
  const CurlParts& parts = *read;
  if (parts.user || parts.password || parts.options) {
    return fault("a user name or password does not belong in a server URL");
  }
  if (parts.query) return fault("a query does not belong in a server URL");
  if (parts.fragment) return fault("a fragment does not belong in a server URL");
  if (parts.host.empty()) return fault("a server URL needs a host");
  // The host libcurl connects to must be the text after "//" as written, so that the host
  // shown, the host named and the host contacted are one: a percent-encoded or numeric form
  // that libcurl rewrites is refused with the form to write.
  const std::string_view written = server.substr(host_start);
  const bool same = written.size() >= parts.host.size() &&
                    ascii::iequals(written.substr(0, parts.host.size()), parts.host) &&
                    (written.size() == parts.host.size() || written[parts.host.size()] == ':' ||
                     written[parts.host.size()] == '/');
  if (!same) {
    return fault(
        fmt::format("the HTTP client reads its host as {}: write it so", ov::quoted(parts.host)));
  }
  return std::nullopt;
}

Result<void> check_server_url(std::string_view source, std::string_view server) {
  if (auto fault = server_url_fault(source, server)) return fail_usage(std::move(*fault));
  return {};
}

}  // namespace ov::url
