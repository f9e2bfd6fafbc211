#include "ov/core/curl_url.hpp"

#include <curl/curl.h>

#include <memory>
#include <new>

namespace ov::url {
namespace {

// The flags libcurl's easy interface itself uses when it reads CURLOPT_URL, for the options the
// transport sets (CURLOPT_PATH_AS_IS on, no CURLOPT_DISALLOW_USERNAME_IN_URL).
constexpr unsigned int transport_flags =
    CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// One part, or absent when libcurl reports it missing; empty parts are kept.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, CURLU_GET_EMPTY) != CURLUE_OK || text == nullptr) {
    return std::nullopt;
  }
  std::string out(text);
  curl_free(text);
  return out;
}

// libcurl's reason for a failed call; running out of memory is thrown, as everywhere.
std::unexpected<std::string> refusal(CURLUcode code) {
  if (code == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
  return std::unexpected(std::string(curl_url_strerror(code)));
}

// The URL read with the transport's flags.
std::expected<std::unique_ptr<CURLU, UrlFree>, std::string> read(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return refusal(CURLUE_MALFORMED_INPUT);
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) throw std::bad_alloc();
  const std::string terminated(text);
  if (const CURLUcode code =
          curl_url_set(url.get(), CURLUPART_URL, terminated.c_str(), transport_flags);
      code != CURLUE_OK) {
    return refusal(code);
  }
  return url;
}

}  // namespace

std::expected<CurlParts, std::string> curl_read(std::string_view text) {
  auto read_url = read(text);
  if (!read_url) return std::unexpected(std::move(read_url.error()));
  const std::unique_ptr<CURLU, UrlFree>& url = *read_url;
  CurlParts parts;
  parts.user = part(url.get(), CURLUPART_USER);
  parts.password = part(url.get(), CURLUPART_PASSWORD);
  parts.options = part(url.get(), CURLUPART_OPTIONS);
  parts.host = part(url.get(), CURLUPART_HOST).value_or("");
  parts.port = part(url.get(), CURLUPART_PORT);
  parts.query = part(url.get(), CURLUPART_QUERY);
  parts.fragment = part(url.get(), CURLUPART_FRAGMENT);
  return parts;
}

std::expected<std::string, std::string> curl_with_port(std::string_view text, std::uint16_t port) {
  auto read_url = read(text);
  if (!read_url) return std::unexpected(std::move(read_url.error()));
  const std::unique_ptr<CURLU, UrlFree>& url = *read_url;
  const std::string number = std::to_string(port);
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_PORT, number.c_str(), 0);
      code != CURLUE_OK) {
    return refusal(code);
  }
  char* written = nullptr;
  if (const CURLUcode code = curl_url_get(url.get(), CURLUPART_URL, &written, 0);
      code != CURLUE_OK) {
    return refusal(code);
  }
  std::string out(written);
  curl_free(written);
  return out;
}

}  // namespace ov::url
