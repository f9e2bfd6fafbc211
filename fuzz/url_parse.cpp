// URL texts through both readers. Serialising is idempotent (for whole http URLs and for hosts),
// and on plain texts (printable ASCII without "%", "\" and brackets) the general reader and the
// http reader agree on scheme, host, port and path. A text the check of server URLs passes is one
// a browser reads with the same scheme, a host, and no user, password, query or fragment (the
// check itself reads it with libcurl). The shown form of any text holds no login libcurl reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ov/core/curl_url.hpp"
#include "ov/core/server_url.hpp"
#include "ov/core/url.hpp"
#include "property.hpp"

namespace {

bool plain(std::string_view text) {
  for (const char c : text)
    if (c <= ' ' || c >= 0x7f || c == '%' || c == '\\' || c == '[' || c == ']') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);

  const auto http = ov::url::parse_http(text);
  if (http) {
    const std::string once = ov::url::serialize(*http);
    const auto again = ov::url::parse_http(once);
    fuzz::require(again.has_value(), "a serialised http URL reads", once);
    fuzz::require(ov::url::serialize(*again) == once, "serialising an http URL is idempotent",
                  [&] { return once + "\n" + ov::url::serialize(*again); });
  }

  if (const auto host = ov::url::serialize_host(text)) {
    const auto again = ov::url::serialize_host(*host);
    fuzz::require(again == host, "serialising a host is idempotent", *host);
  }

  const auto url = ov::url::parse(text);
  if (url && url->host) (void)ov::url::origin(*url);
  if (http && plain(text)) {
    fuzz::require(url.has_value(), "the general reader reads a plain http URL", text);
    fuzz::require(url->scheme == http->scheme && url->host == http->host && url->port == http->port &&
                      url->path == http->path,
                  "the readers agree on a plain http URL", text);
  }
  if (!ov::url::server_url_fault("S", text)) {
    fuzz::require(http.has_value() || !ov::url::parse(text), "a passed server URL is http(s)",
                  text);
    if (http) {
      fuzz::require(text.starts_with(http->scheme + "://"), "a passed server URL keeps its scheme",
                    text);
      fuzz::require(!http->host.empty() && http->username.empty() && http->password.empty() &&
                        !http->query && !http->fragment,
                    "a passed server URL names one host and nothing else", text);
    }
  }
  // What libcurl reads as a login in the shown form is the mask alone.
  const std::string shown = ov::url::shown_url(text);
  if (const auto read = ov::url::curl_read(shown)) {
    fuzz::require(!read->password && !read->options && (!read->user || *read->user == "***"),
                  "the shown form of a URL holds no login",
                  [&] { return std::string(text) + "\n" + shown; });
  }
  return 0;
}
