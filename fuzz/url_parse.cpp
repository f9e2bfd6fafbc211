// URL texts through the URL Standard's reader, the check of server URLs and the shown form.
// Serialising is idempotent: a URL's text reads back to the same URL, its host (of a special
// scheme) reads back as itself, and its origin form to the same scheme, host and port. A text the
// check of server URLs passes keeps its scheme, has one ASCII host that libcurl and the Standard
// read alike, and no user, password, query or fragment for either. The shown form of a text
// libcurl reads names the host libcurl contacts; that of any other text holds one "@" at most,
// right after the mask; neither holds a login that libcurl or the Standard reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/ascii.hpp"
#include "ov/core/curl_url.hpp"
#include "ov/core/server_url.hpp"
#include "ov/core/url.hpp"
#include "property.hpp"

namespace {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void standard_reading(std::string_view text) {
  const auto url = ov::url::parse(text);
  if (!url) return;
  const auto again = ov::url::parse(url->href);
  fuzz::require(again.has_value(), "a serialised URL reads", url->href);
  fuzz::require(again->href == url->href && again->host == url->host && again->port == url->port &&
                    again->path == url->path,
                "serialising a URL is idempotent", [&] { return url->href + "\n" + again->href; });
  if (!url->host) return;
  if (is_special(url->scheme) && url->scheme != "file") {
    const auto host = ov::url::parse("https://" + *url->host + "/");
    fuzz::require(host && host->host == url->host, "serialising a host is idempotent", *url->host);
  }
  const std::string origin = ov::url::origin(*url);
  const auto read = ov::url::parse(origin);
  fuzz::require(
      read && read->scheme == url->scheme && read->host == url->host && read->port == url->port,
      "the origin form reads back as the URL's origin", [&] { return url->href + "\n" + origin; });
}

void passed_server_url(std::string_view text) {
  if (ov::url::server_url_fault("S", text)) return;
  std::string base(text);
  while (!base.empty() && base.back() == '/') base.pop_back();
  base += "/";
  const auto url = ov::url::parse(base);
  fuzz::require(url && (url->scheme == "http" || url->scheme == "https"),
                "a passed server URL is http(s) for the URL Standard", text);
  fuzz::require(text.starts_with(url->scheme + "://"), "a passed server URL keeps its scheme",
                text);
  fuzz::require(url->host && is_ascii(text.substr(0, text.find('/', url->scheme.size() + 3))) &&
                    url->username.empty() && url->password.empty() && !url->query && !url->fragment,
                "a passed server URL names one ASCII host and nothing else", text);
  const auto curl = ov::url::curl_read(base);
  fuzz::require(curl.has_value(), "libcurl reads a passed server URL", text);
  fuzz::require(ov::ascii::iequals(curl->host, *url->host) ||
                    (curl->host.starts_with('[') && url->host->starts_with('[')),
                "libcurl and the URL Standard read one host",
                [&] { return std::string(text) + "\n" + curl->host + "\n" + *url->host; });
}

void shown_form(std::string_view text) {
  const std::string shown = ov::url::shown_url(text);
  if (const auto read = ov::url::curl_read(text)) {
    // The host shown is the host contacted: the shown form reads as the text does, but for its
    // login.
    const auto again = ov::url::curl_read(shown);
    fuzz::require(again && again->host == read->host && again->port == read->port &&
                      again->query == read->query && again->fragment == read->fragment,
                  "the shown form of a URL libcurl reads names the host libcurl contacts",
                  [&] { return std::string(text) + "\n" + shown; });
  } else if (const auto at = shown.find('@'); at != std::string::npos) {
    fuzz::require(shown.find('@', at + 1) == std::string::npos && at >= 3 &&
                      shown.compare(at - 3, 3, "***") == 0,
                  "the shown form of a text libcurl refuses holds one \"@\", right after the mask",
                  [&] { return std::string(text) + "\n" + shown; });
  }
  if (const auto read = ov::url::curl_read(shown)) {
    fuzz::require(!read->password && !read->options && (!read->user || *read->user == "***"),
                  "the shown form of a URL holds no login for libcurl",
                  [&] { return std::string(text) + "\n" + shown; });
  }
  if (const auto url = ov::url::parse(shown)) {
    fuzz::require(url->password.empty() && (url->username.empty() || url->username == "***"),
                  "the shown form of a URL holds no login for the URL Standard",
                  [&] { return std::string(text) + "\n" + shown; });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  standard_reading(text);
  passed_server_url(text);
  shown_form(text);
  return 0;
}
