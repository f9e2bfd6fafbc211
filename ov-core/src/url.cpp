// The adapter over ada's C API, and its C++ header for the percent-decoder the C API lacks.
#include "ov/core/url.hpp"

// ada's C header declares its functions without C linkage for C++.
extern "C" {
#include <ada_c.h>
}
// As the crate compiles ada's source.
#define ADA_INCLUDE_URL_PATTERN 0
#include <ada.h>

#include <charconv>
#include <memory>

namespace ov::url {
namespace {

// Deleter for the owning pointer in parse, so ada_free runs on every return, including the early
// return for an invalid URL.
struct UrlFree {
  void operator()(void* url) const { ada_free(url); }
};

struct SearchParamsFree {
  void operator()(void* params) const { ada_free_search_params(params); }
};

struct EntriesFree {
  void operator()(void* entries) const { ada_free_search_params_entries_iter(entries); }
};

// An ada_string is a pointer and a length with no terminating NUL, and a null pointer gives an
// empty string instead of a construction from null.
std::string text_of(ada_string part) {
  return part.data == nullptr ? std::string() : std::string(part.data, part.length);
}

// A part that begins with its delimiter ("?" or "#") when present, without it.
std::optional<std::string> delimited(bool present, ada_string part) {
  if (!present) return std::nullopt;
  std::string text = text_of(part);
  // For example "?a=1" becomes "a=1". A part that is present but holds only its delimiter gives
  // "", which stays distinct from nullopt for an absent part.
  if (!text.empty()) text.erase(0, 1);
  return text;
}

}  // namespace

std::optional<Url> parse(std::string_view text, std::optional<std::string_view> base) {
  const std::string input(text);
  // base_text is read only when base is set; otherwise the ternary below calls ada_parse and
  // ignores it.
  const std::string base_text(base.value_or(""));
  const std::unique_ptr<void, UrlFree> parsed(
      base ? ada_parse_with_base(input.c_str(), input.size(), base_text.c_str(), base_text.size())
           : ada_parse(input.c_str(), input.size()));
  if (!parsed || !ada_is_valid(parsed.get())) return std::nullopt;
  ada_url url = parsed.get();
  Url out;
  out.href = text_of(ada_get_href(url));
  out.scheme = text_of(ada_get_protocol(url));
  // The protocol ends in its colon, so "https:" becomes "https".
  if (!out.scheme.empty()) out.scheme.pop_back();  // the ":"
  out.username = text_of(ada_get_username(url));
  out.password = text_of(ada_get_password(url));
  // An empty hostname leaves host as nullopt, so origin writes nothing between "://" and the port.
  if (std::string host = text_of(ada_get_hostname(url)); !host.empty()) out.host = std::move(host);
  const std::string port = text_of(ada_get_port(url));
  std::uint16_t number = 0;
  // An empty port or a value above 65535 (from_chars fails as out of range) leaves port unset.
  if (!port.empty() &&
      std::from_chars(port.data(), port.data() + port.size(), number).ec == std::errc()) {
    out.port = number;
  }
  out.path = text_of(ada_get_pathname(url));
  out.query = delimited(ada_has_search(url), ada_get_search(url));
  out.fragment = delimited(ada_has_hash(url), ada_get_hash(url));
  return out;
}

std::string origin(const Url& url) {
  std::string out = url.scheme + "://" + url.host.value_or("");
  if (url.port) out += ":" + std::to_string(*url.port);
  return out;
}

std::string percent_decode(std::string_view text) {
  // Passes the index of the first '%' (npos when there is none) as the place where decoding
  // starts.
  return ada::unicode::percent_decode(text, text.find('%'));
}

std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::unique_ptr<void, SearchParamsFree> params(
      ada_parse_search_params(query.data(), query.size()));
  // If ada gives no parameter list, the result is an empty vector.
  if (!params) return out;
  const std::unique_ptr<void, EntriesFree> entries(ada_search_params_get_entries(params.get()));
  // A null entries iterator ends the loop at once, so the result is empty.
  while (entries && ada_search_params_entries_iter_has_next(entries.get())) {
    const ada_string_pair pair = ada_search_params_entries_iter_next(entries.get());
    out.emplace_back(text_of(pair.key), text_of(pair.value));
  }
  return out;
}

}  // namespace ov::url
