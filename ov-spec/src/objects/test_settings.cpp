/*
 * Resolves a test's browser and desktop settings into concrete values by filling parameter
 * references from a map of JSON values, and decides whether a test runs in a given environment.
 * Text fields go through resolve_param_text. Required fields fail with a message naming the field
 * and parameter, while host lists drop unresolved entries. The resolved start URL is computed
 * first because cookie and HTTP-auth defaults depend on it. wildcard_match and url_host are plain
 * string helpers that return views into their inputs.
 */
#include "ov/spec/test_settings.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/ascii.hpp"

namespace ov::objects {

namespace {

using Fail = std::unexpected<std::string>;

// The parameter a text refers to, for the no-value message.
std::string_view param_name(const spec::ParamText& text) {
  if (const auto* ref = std::get_if<spec::ParamRef>(&text.value)) return ref->param;
  return {};
}

// A literal always resolves, so this fails only for a parameter reference whose value is missing
// or not a string.
std::expected<std::string, std::string> resolve_field(const spec::ParamText& text,
                                                      const ParamValues& values,
                                                      std::string_view field) {
  auto resolved = resolve_param_text(text, values);
  if (!resolved)
    return Fail(fmt::format("{}: parameter {} has no value", field, param_name(text)));
  return std::move(*resolved);
}

// Unlike required fields, an entry whose parameter has no string value is skipped, not reported.
// Each kept entry is reduced to its host.
std::vector<std::string> host_list(const std::vector<spec::ParamText>& entries,
                                   const ParamValues& values) {
  std::vector<std::string> hosts;
  for (const auto& entry : entries) {
    if (auto text = resolve_param_text(entry, values)) hosts.emplace_back(url_host(*text));
  }
  return hosts;
}

// URI schemes ignore letter case, so "HTTPS://" is as secure as "https://".
bool is_https(std::string_view url) {
  // The size check keeps the eight-byte prefix in range for shorter text.
  return url.size() >= 8 && ascii::iequals(url.substr(0, 8), "https://");
}

}  // namespace

std::optional<std::string> resolve_param_text(const spec::ParamText& text,
                                              const ParamValues& values) {
  if (const auto* literal = std::get_if<std::string>(&text.value)) return *literal;
  const auto& ref = std::get<spec::ParamRef>(text.value);
  const auto it = values.find(ref.param);
  if (it == values.end() || !it->second.is_string()) return std::nullopt;
  const auto& value = it->second.get_ref<const std::string&>();
  if (!ref.format) return value;
  std::string out = *ref.format;
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

std::expected<ResolvedBrowser, std::string> resolve_browser_settings(
    const spec::TestBrowser& browser, const ParamValues& values) {
  ResolvedBrowser out;
  // Resolved before cookies and HTTP auth, whose secure flag and default hosts are derived from
  // it.
  auto start_url = resolve_field(browser.start_url, values, "startUrl");
  if (!start_url) return Fail(std::move(start_url.error()));
  out.start_url = std::move(*start_url);
  out.allow_hosts = host_list(browser.allow_hosts, values);
  out.viewport = browser.viewport;
  out.geolocation = browser.geolocation;
  out.color_scheme = browser.color_scheme;
  out.permissions = browser.permissions;
  // Locale and timezone are optional. An absent one stays unset, while a present one that cannot
  // resolve fails the whole call.
  for (const auto& [field, name, target] :
       {std::tuple{&browser.locale, "locale", &out.locale},
        std::tuple{&browser.timezone, "timezone", &out.timezone}}) {
    if (!*field) continue;
    auto text = resolve_field(**field, values, name);
    if (!text) return Fail(std::move(text.error()));
    *target = std::move(*text);
  }
  for (const auto& cookie : browser.cookies) {
    auto value = resolve_field(cookie.value, values, fmt::format("cookie {}", cookie.name));
    if (!value) return Fail(std::move(value.error()));
    // Unset cookie fields default to path "/", SameSite "Lax" and a secure flag that follows the
    // start URL's scheme.
    out.cookies.push_back(ResolvedCookie{
        cookie.name, std::move(*value), cookie.domain, cookie.path.value_or("/"),
        cookie.secure.value_or(is_https(out.start_url)), cookie.http_only,
        cookie.same_site.value_or("Lax")});
  }
  if (browser.http_auth) {
    auto user = resolve_field(browser.http_auth->user, values, "httpAuth.user");
    if (!user) return Fail(std::move(user.error()));
    ResolvedHttpAuth auth{std::move(*user), browser.http_auth->password, browser.http_auth->hosts};
    if (auth.hosts.empty()) auth.hosts.emplace_back(url_host(out.start_url));
    out.http_auth = std::move(auth);
  }
  return out;
}

std::expected<ResolvedDesktop, std::string> resolve_desktop_settings(
    const spec::TestDesktop& desktop, const ParamValues& values) {
  ResolvedDesktop out;
  auto app = resolve_field(desktop.app, values, "desktop.app");
  if (!app) return Fail(std::move(app.error()));
  out.app = std::move(*app);
  for (std::size_t i = 0; i < desktop.args.size(); ++i) {
    // The error names the argument's index, such as "desktop.args.2".
    auto arg = resolve_field(desktop.args[i], values, fmt::format("desktop.args.{}", i));
    if (!arg) return Fail(std::move(arg.error()));
    out.args.push_back(std::move(*arg));
  }
  out.allow_hosts = host_list(desktop.allow_hosts, values);
  return out;
}

bool test_runs_in_environment(const spec::Test& test, std::string_view environment) {
  // A test with no environments listed runs everywhere.
  if (test.environments.empty()) return true;
  return std::any_of(test.environments.begin(), test.environments.end(),
                     [&](const std::string& pattern) { return wildcard_match(pattern, environment); });
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  const std::size_t first_star = pattern.find('*');
  if (first_star == std::string_view::npos) return pattern == text;
  const std::size_t last_star = pattern.rfind('*');
  const std::string_view first = pattern.substr(0, first_star);
  const std::string_view last = pattern.substr(last_star + 1);
  // Keeps prefix and suffix from overlapping: "ab*ba" against "aba" needs at least four bytes and
  // fails.
  if (text.size() < first.size() + last.size()) return false;
  if (!text.starts_with(first) || !text.ends_with(last)) return false;
  std::string_view middle = text.substr(first.size(), text.size() - first.size() - last.size());
  // With one star, the star absorbs the whole middle.
  if (last_star == first_star) return true;
  // The pieces between the first and the last star, each at its first place after the last.
  const std::string_view inner = pattern.substr(first_star + 1, last_star - first_star - 1);
  for (std::size_t start = 0;;) {
    const std::size_t star = inner.find('*', start);
    const std::string_view piece = inner.substr(start, star - start);
    // Taking each piece's leftmost match is enough, because stars absorb whatever lies between.
    // For "a*b*c" against "axxbyyc", the middle is "xxbyy", and "b" is found at 2, leaving "yy".
    // An empty piece from "**" matches at once.
    const std::size_t at = middle.find(piece);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + piece.size());
    if (star == std::string_view::npos) break;
    start = star + 1;
  }
  return true;
}

std::string_view url_host(std::string_view text) {
  const std::size_t scheme = text.find("://");
  // Text with no scheme, such as a bare host entry, is returned whole.
  if (scheme == std::string_view::npos) return text;
  std::string_view rest = text.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    rest.remove_prefix(1);
    return rest.substr(0, rest.find(']'));
  }
  // Drops a port: "h1:8080" gives "h1".
  return rest.substr(0, rest.find(':'));
}

}  // namespace ov::objects
