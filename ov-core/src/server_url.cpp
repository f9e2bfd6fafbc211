// The URLs the program sends a token to: http(s) URLs of one host, read by libcurl's URL API as
// the transport reads them and by the URL Standard as a browser does. Every such text passes here
// before anything uses it, wherever it came from.
#include "ov/core/server_url.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "ov/core/ascii.hpp"
#include "ov/core/curl_url.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/url.hpp"
#include "ov/core/utf8.hpp"

namespace ov::url {
namespace {

// Whether two hosts as URL readers write them are one: the same name in any letter case, or
// the same IPv6 address however it is spelt (libcurl writes an embedded IPv4 address in dotted
// form, the URL Standard never does).
bool same_host(std::string_view a, std::string_view b) {
  if (ascii::iequals(a, b)) return true;
  const auto address = [](std::string_view host) -> std::optional<in6_addr> {
    if (host.size() < 2 || host.front() != '[' || host.back() != ']') return std::nullopt;
    const std::string inner(host.substr(1, host.size() - 2));
    in6_addr out{};
    if (::inet_pton(AF_INET6, inner.c_str(), &out) != 1) return std::nullopt;
    return out;
  };
  const auto first = address(a);
  const auto second = address(b);
  return first && second && std::memcmp(first->s6_addr, second->s6_addr, 16) == 0;
}

// Where a login can begin at the earliest: past "scheme://" when the text begins with a scheme
// as the URL Standard reads one (a letter, then letters, digits, "+", "-" or "."; libcurl reads
// the same), then ":" and "//" at once, the C0 controls and blanks it drops before a URL and the
// tabs and line feeds it drops anywhere skipped; else the text's start. None of those characters
// is part of a login for any reader. A "//" elsewhere may stand inside one: in a proxy written
// without a scheme ("bob:Xq//Zk9@proxy:3128") it is the password's.
std::size_t login_start(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto scheme_char = [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  std::size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) <= 0x20) ++at;
  bool scheme = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (scheme ? !scheme_char(c) : !letter(c)) break;
    scheme = true;
  }
  if (!scheme || !text.substr(at).starts_with("://")) return 0;
  return at + 3;
}

}  // namespace

bool has_blank_or_control(std::string_view url) {
  bool found = false;
  utf8::for_each(url, [&](char32_t c) { found = found || c == U' ' || utf8::is_control(c); });
  return found;
}

std::string shown_url(std::string_view url) {
  const std::size_t first_at = url.find('@');
  if (first_at == std::string_view::npos) return std::string(url);
  // The login is hidden from where it begins, so the form shown holds the "@" that ends it,
  // right after the mask.
  const auto hidden = [&](std::size_t start, std::size_t at) {
    return fmt::format("{}***{}", url.substr(0, start), url.substr(at));
  };
  const auto hidden_to = [&](std::size_t at) { return hidden(login_start(url), at); };
  // A text the transport's libcurl reads is shown as it reads it, so the host shown is the host
  // contacted: its login ends at the first "@" (the scheme and the slashes before the login hold
  // none, and the host after it none), and an "@" after the host is part of the path, the query
  // or the fragment. A browser reads no login where libcurl reads none (its authority ends
  // where libcurl's does, or sooner, at a backslash); should it ever, the wide mask below holds.
  if (const auto read = curl_read(url)) {
    const bool curl_login = read->user || read->password || read->options;
    if (curl_login) {
      // libcurl holds the login as written: where it begins, the scheme and slashes it read
      // before it end, and they are kept, so the shown form reads as the text does.
      const std::string user = read->user.value_or("");
      const std::size_t length = user.size() + (read->password ? read->password->size() + 1 : 0) +
                                 (read->options ? read->options->size() + 1 : 0);
      if (length > first_at || url.substr(first_at - length, user.size()) != user) {
        return hidden_to(first_at);
      }
      const std::size_t start = first_at - length;
      const std::size_t slashes = url.find("//");
      return hidden(slashes < first_at ? std::min(slashes + 2, start) : start, first_at);
    }
    const auto standard = url::parse(url);
    if (!standard || (standard->username.empty() && standard->password.empty())) {
      return std::string(url);
    }
  }
  // A text libcurl cannot read is sent nowhere, and where its login ends depends on the reader
  // (libcurl ends the authority at "/", "?" or "#", a browser at a backslash too, after dropping
  // tabs and line feeds anywhere), and the person who typed it may read it otherwise again:
  // everything up to the last "@" is hidden.
  return shown_refused_url(url);
}

std::string shown_refused_url(std::string_view text) {
  const std::size_t last_at = text.rfind('@');
  if (last_at == std::string_view::npos) return std::string(text);
  return fmt::format("{}***{}", text.substr(0, login_start(text)), text.substr(last_at));
}

std::string shown_server_url(std::string_view url) {
  return server_url_fault("", url) ? shown_refused_url(url) : shown_url(url);
}

std::string with_urls_shown(std::string_view text, std::span<const ShownUrl> urls, bool cut_off) {
  std::string out(text);
  for (const auto& [url, shown] : urls) {
    if (shown == url) continue;
    for (std::size_t at = out.find(url); at != std::string::npos;
         at = out.find(url, at + shown.size())) {
      out.replace(at, url.size(), shown);
    }
    if (!cut_off) continue;
    // What the shown form keeps before its mask may stand at the end as it is; a longer
    // beginning holds a hidden character.
    const std::size_t kept = shown.find("***");
    for (std::size_t length = std::min(out.size(), url.size() - 1); length > kept; --length) {
      if (out.ends_with(std::string_view(url).substr(0, length))) {
        out.replace(out.size() - length, length, shown);
        break;
      }
    }
  }
  return out;
}

std::optional<std::string> server_url_fault(std::string_view source, std::string_view server) {
  // Without a scheme the HTTP client would guess one and may send the token in the clear.
  std::string_view trimmed = server;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::size_t scheme_end = trimmed.starts_with("https://")  ? 5
                                 : trimmed.starts_with("http://") ? 4
                                                                  : 0;
  if (scheme_end == 0) return fmt::format("{} must be an http(s) URL", source);
  // Nothing is sent to a refused text, so no reader's reading of it decides what is shown.
  const auto fault = [&](std::string_view reason) {
    return fmt::format("{} {}: {}", source, ov::quoted(shown_refused_url(server)), reason);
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
  // The host libcurl connects to must be the host the URL Standard reads (what a browser and a
  // person read), and the text after "//" as written, so that the host shown, the host named
  // and the host contacted are one: a form that either reader rewrites is refused with the form
  // to write. libcurl looks up a host beyond ASCII as its raw bytes, where the Standard reads
  // its ASCII form, and invisible or full-width characters as they are, where the Standard
  // drops or folds them.
  const auto standard = url::parse(std::string(trimmed) + "/");
  const std::optional<std::string> browser_host = standard ? standard->host : std::nullopt;
  if (browser_host && !same_host(parts.host, *browser_host)) {
    return fault(
        fmt::format("the HTTP client reads its host as {} and a browser as {}: write it so",
                    ov::quoted(parts.host), ov::quoted(*browser_host)));
  }
  const std::string_view written = server.substr(host_start);
  const bool same = written.size() >= parts.host.size() &&
                    ascii::iequals(written.substr(0, parts.host.size()), parts.host) &&
                    (written.size() == parts.host.size() || written[parts.host.size()] == ':' ||
                     written[parts.host.size()] == '/');
  if (!same) {
    return fault(
        fmt::format("the HTTP client reads its host as {}: write it so", ov::quoted(parts.host)));
  }
  if (!browser_host) {
    return fault(
        fmt::format("the HTTP client reads its host as {} and a browser reads no host in it",
                    ov::quoted(parts.host)));
  }
  return std::nullopt;
}

Result<void> check_server_url(std::string_view source, std::string_view server) {
  if (auto fault = server_url_fault(source, server)) return fail_usage(std::move(*fault));
  return {};
}

}  // namespace ov::url
