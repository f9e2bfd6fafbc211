// The default context name: the host of the server URL, serialised as a WHATWG URL parser
// serialises the host of an http(s) URL.
#include <arpa/inet.h>
#include <unicode/uidna.h>

#include <cctype>
#include <string>

#include "ov/app/config.hpp"

namespace ov::config {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Domain to ASCII with the WHATWG settings of UTS 46 (non-transitional, no hyphen checks).
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(
      UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) return std::nullopt;
  char buffer[512];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length =
      uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), buffer,
                             sizeof buffer, &info, &status);
  uidna_close(idna);
  const uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                           UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                           UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  if (U_FAILURE(status) || (info.errors & ~ignored) != 0 || length <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

bool has_forbidden_code_point(std::string_view host) {
  for (const unsigned char c : host) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
      case '#':
      case '%':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '@':
      case '[':
      case '\\':
      case ']':
      case '^':
      case '|': return true;
      default: break;
    }
  }
  return false;
}

// A host whose last label is a decimal number is an IPv4 address in WHATWG terms; only
// the plain dotted-decimal form is taken, written back without leading zeros.
std::optional<std::string> dotted_ipv4(std::string_view host) {
  in_addr addr{};
  const std::string text(host);
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  char out[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &addr, out, sizeof out);
  return std::string(out);
}

std::optional<std::string> url_host(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::string_view authority = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    in6_addr addr{};
    const std::string inner(host.substr(1, host.size() - 2));
    if (inet_pton(AF_INET6, inner.c_str(), &addr) != 1) return std::nullopt;
    char out[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &addr, out, sizeof out);
    return "[" + std::string(out) + "]";
  }
  if (const auto port = authority.rfind(':'); port != std::string_view::npos) {
    for (const char c : authority.substr(port + 1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    host = authority.substr(0, port);
  }
  if (host.empty()) return std::nullopt;
  auto ascii = domain_to_ascii(percent_decode(host));
  if (!ascii || ascii->empty() || has_forbidden_code_point(*ascii)) return std::nullopt;
  if (auto v4 = dotted_ipv4(*ascii)) return v4;
  return ascii;
}

}  // namespace

std::string default_context_name(std::string_view server) {
  if (auto host = url_host(server)) return *host;
  return std::string(server);
}

}  // namespace ov::config
