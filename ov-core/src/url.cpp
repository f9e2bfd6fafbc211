// Our own URL reader: URLs must read exactly as a browser reads them (host forms,
// default ports, dot segments, percent-encoding), and no packaged library gives the WHATWG forms.
#include "ov/core/url.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "ov/core/ascii.hpp"

namespace ov::url {
namespace {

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

// The parts of a host split at ".", without one empty last part (a trailing dot).
std::vector<std::string_view> ipv4_parts(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// One part of an IPv4 address: decimal, octal after a leading "0", hexadecimal after "0x".
// Values above 2^32 are held as 2^32 + 1, which every caller refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  constexpr std::uint64_t too_large = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = std::min(value * radix + static_cast<unsigned>(digit), too_large);
  }
  return value;
}

// Whether the host's last part is a number, which makes the whole host an IPv4 address.
bool ends_in_a_number(std::string_view host) {
  const auto parts = ipv4_parts(host);
  const std::string_view last = parts.back();
  if (last.empty()) return false;
  if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

// An IPv4 host in any of the URL forms ("127.1", "0x7f.0.0.1", "2130706433") written in
// dotted decimal; absent when it is not a valid address.
std::optional<std::string> ipv4_host(std::string_view host) {
  const auto parts = ipv4_parts(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const unsigned last_bits = 8 * static_cast<unsigned>(5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << last_bits)) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                     (address >> 8) & 0xFF, address & 0xFF);
}

// An IPv6 address as URLs write it: lower-case hexadecimal pieces without leading zeros, the
// first longest run of two or more zero pieces as "::", never an embedded IPv4 form.
std::string ipv6_text(const in6_addr& addr) {
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i)
    pieces[i] = addr.s6_addr[2 * i] * 256u + addr.s6_addr[2 * i + 1];
  std::size_t best = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    out += fmt::format("{:x}", pieces[i]);
    if (i != 7) out += ':';
  }
  return out;
}

// The text after the host's ":": empty, or a decimal number up to 65535.
bool is_port(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  return true;
}

// The percent-encode sets of the URL standard, beyond the C0 controls and bytes above "~".
constexpr std::string_view path_set = " \"#<>?`{}";
constexpr std::string_view userinfo_set = " \"#<>?`{}/:;=@[\\]^|";
constexpr std::string_view query_set = " \"#<>'";
constexpr std::string_view fragment_set = " \"<>`";

std::string percent_encode(std::string_view text, std::string_view set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E || set.find(ch) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

bool is_dot_segment(std::string_view segment, bool twice) {
  const std::string lower = ascii::to_lower(segment);
  if (!twice) return lower == "." || lower == "%2e";
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A hierarchical path: segments split at "/" (and "\" for special schemes), "." dropped, ".."
// taking the segment before it away, each segment percent-encoded; "/" for an empty path.
std::string serialize_path(std::string_view path, bool special = true) {
  const std::string_view separators = special ? "/\\" : "/";
  if (!path.empty() && separators.find(path.front()) != std::string_view::npos) path.remove_prefix(1);
  std::vector<std::string> segments;
  for (;;) {
    const auto end = path.find_first_of(separators);
    const std::string_view segment = path.substr(0, end);
    const bool last = end == std::string_view::npos;
    if (is_dot_segment(segment, true)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_dot_segment(segment, false)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, path_set));
    }
    if (last) break;
    path.remove_prefix(end + 1);
  }
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  return out;
}


// The host of a non-special URL: forbidden code points (but "%") refuse it; controls, and bytes
// beyond ASCII are percent-encoded.
std::optional<std::string> opaque_host(std::string_view host) {
  if (!host.empty() && host.front() == '[') return serialize_host(host);
  for (const unsigned char c : host) {
    if (c != '%' && (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' ||
                     std::string_view("#/:<>?@[\\]^|").find(static_cast<char>(c)) !=
                         std::string_view::npos)) {
      return std::nullopt;
    }
  }
  return percent_encode(host, "");
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return default_port(scheme).has_value() || scheme == "file";
}

}  // namespace

std::optional<std::string> serialize_host(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return std::nullopt;
    in6_addr addr{};
    const std::string inner(host.substr(1, host.size() - 2));
    if (inet_pton(AF_INET6, inner.c_str(), &addr) != 1) return std::nullopt;
    return "[" + ipv6_text(addr) + "]";
  }
  if (host.empty()) return std::nullopt;
  auto ascii = domain_to_ascii(percent_decode(host));
  if (!ascii || ascii->empty() || has_forbidden_code_point(*ascii)) return std::nullopt;
  if (ends_in_a_number(*ascii)) return ipv4_host(*ascii);
  return ascii;
}

std::optional<HttpUrl> parse_http(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  HttpUrl url;
  url.scheme = ascii::to_lower(text.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const auto authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto split = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, split), userinfo_set);
    if (split != std::string_view::npos) {
      url.password = percent_encode(userinfo.substr(split + 1), userinfo_set);
    }
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
  } else if (const auto sep = authority.rfind(':'); sep != std::string_view::npos) {
    host = authority.substr(0, sep);
    port = authority.substr(sep + 1);
  }
  if (!is_port(port)) return std::nullopt;
  auto serialized = serialize_host(host);
  if (!serialized) return std::nullopt;
  url.host = std::move(*serialized);
  if (!port.empty()) {
    std::uint16_t number = 0;
    for (const char c : port) number = static_cast<std::uint16_t>(number * 10 + (c - '0'));
    if (number != (url.scheme == "https" ? 443 : 80)) url.port = number;
  }
  const auto fragment_at = rest.find('#');
  if (fragment_at != std::string_view::npos) {
    url.fragment = percent_encode(rest.substr(fragment_at + 1), fragment_set);
    rest = rest.substr(0, fragment_at);
  }
  const auto query_at = rest.find('?');
  if (query_at != std::string_view::npos) {
    url.query = percent_encode(rest.substr(query_at + 1), query_set);
    rest = rest.substr(0, query_at);
  }
  url.path = serialize_path(rest);
  return url;
}

std::string serialize(const HttpUrl& url) {
  std::string out = url.scheme + "://";
  if (!url.username.empty() || !url.password.empty()) {
    out += url.username;
    if (!url.password.empty()) out += ":" + url.password;
    out += "@";
  }
  out += url.host;
  if (url.port) out += ":" + std::to_string(*url.port);
  out += url.path;
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

std::optional<Url> parse(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks anywhere go.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input += c;

  const auto colon = input.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(input[0]))) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = input[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  Url url;
  url.scheme = ascii::to_lower(std::string_view(input).substr(0, colon));
  const bool special = is_special(url.scheme);
  std::string_view rest = std::string_view(input).substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));

  const bool has_authority =
      special ? url.scheme != "file" || rest.starts_with("//") || rest.starts_with("\\\\") || rest.starts_with("/\\") || rest.starts_with("\\/")
              : rest.starts_with("//");
  if (!has_authority) {
    url.path = special ? serialize_path(rest, true) : std::string(rest);
    return url;
  }
  if (url.scheme == "file") {
    rest.remove_prefix(2);
  } else if (special) {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  } else {
    rest.remove_prefix(2);
  }
  const std::size_t authority_end = rest.find_first_of(special ? "/\\" : "/");
  std::string_view authority = rest.substr(0, authority_end);
  const std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  const auto close = authority.rfind(']');
  const auto port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos && (close == std::string_view::npos || port_colon > close)) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
    if (!is_port(port)) return std::nullopt;
  }
  if (!port.empty()) {
    unsigned value = 0;
    for (const char c : port) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value != default_port(url.scheme)) url.port = static_cast<std::uint16_t>(value);
  }
  if (url.scheme == "file") {
    if (!host.empty()) {
      auto serialised = serialize_host(host);
      if (!serialised) return std::nullopt;
      if (*serialised != "localhost") url.host = std::move(*serialised);
    }
  } else if (special) {
    auto serialised = serialize_host(host);
    if (!serialised) return std::nullopt;
    url.host = std::move(*serialised);
  } else {
    auto serialised = opaque_host(host);
    if (!serialised) return std::nullopt;
    if (!serialised->empty()) url.host = std::move(*serialised);
  }
  url.path = special || !path.empty() ? serialize_path(path, special) : std::string();
  return url;
}

std::string origin(const Url& url) {
  std::string out = url.scheme + "://" + url.host.value_or("");
  if (url.port) out += fmt::format(":{}", *url.port);
  return out;
}

std::optional<std::string> http_host(std::string_view text) {
  auto url = parse(text);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  return url->host;
}

}  // namespace ov::url
