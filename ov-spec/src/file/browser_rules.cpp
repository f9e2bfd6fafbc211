/*
 * Checks the browser part of a test and appends a Diagnostic for each rule broken; it never stops
 * at the first finding. check_test_browser checks the start URL and each allowHosts reference
 * first, then the session settings, and last the cookies and HTTP authentication. Those last two
 * are judged against a Session built from the literal start URL and allowHosts entries. If
 * startUrl is a reference, the scheme stays unknown. If startUrl or any allowHosts entry is a
 * reference, the allowed hosts stay unknown and the host-scope rules are skipped.
 */
#include <fmt/format.h>

#include <array>
#include <cmath>

#include "ov/core/quote.hpp"
#include "ov/spec/field_rules.hpp"
#include "ov/spec/test_settings.hpp"
#include "catalogue.hpp"
#include "rules.hpp"
#include "text_rules.hpp"

namespace ov::file {

namespace {

// Above this many cookies, one cookie_count diagnostic is reported at spec.browser.cookies, but
// every cookie is still checked. So 51 cookies give that one report plus any findings for each
// cookie.
constexpr std::size_t max_cookies = 50;
// These are the only permissions accepted. The list is also joined with ", " into the
// browser_permission message. clipboard-read is refused too, but it gets its own rule.
constexpr std::array<std::string_view, 3> accepted_permissions = {"geolocation", "notifications",
                                                                  "clipboard-write"};

// The page the session starts on: https, plain http (or anything else), or not known until run
// time because it comes from a parameter.
enum class Scheme { https, plain, undetermined };

// What every cookie and host rule judges against.
struct Session {
  // The literal allowHosts entries and the startUrl's host; absent when any of them is a
  // parameter reference.
  std::optional<std::vector<std::string>> allowed_hosts;
  // Stays undetermined when startUrl is a parameter reference, because session_of returns before
  // setting it.
  Scheme scheme = Scheme::undetermined;
};

// Points at the literal text, or is null when the value holds a parameter reference instead.
const std::string* literal(const spec::ParamText& text) {
  return std::get_if<std::string>(&text.value);
}

// Builds the Session in stages. A referenced startUrl leaves both members unset. A referenced
// allowHosts entry makes it return with the scheme set but no hosts. Only input that is all
// literal produces the host list.
Session session_of(const spec::TestBrowser& browser) {
  Session session;
  const std::string* start = literal(browser.start_url);
  if (!start) return session;
  session.scheme = start->size() >= 8 && start->starts_with("https://") ? Scheme::https
                                                                         : Scheme::plain;
  std::vector<std::string> hosts;
  for (const auto& entry : browser.allow_hosts) {
    const std::string* host = literal(entry);
    if (!host) return session;
    hosts.push_back(*host);
  }
  // The start page's host is added last, so it stays allowed even when there are no allowHosts
  // entries.
  hosts.emplace_back(objects::url_host(*start));
  session.allowed_hosts = std::move(hosts);
  return session;
}

// True for a non-empty name made of printable ASCII bytes 0x21 to 0x7E that are not in the
// separator set. For example, "sid" passes, "my id" fails on the space, and "a=b" fails on the
// equals sign.
bool is_cookie_name(std::string_view name) {
  constexpr std::string_view separators = "()<>[]{}@,;:\\\"/?=";
  return !name.empty() && std::all_of(name.begin(), name.end(), [&](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x21 && c <= 0x7E && separators.find(ch) == std::string_view::npos;
  });
}

// The literal at `path` must be an http(s) URL; a reference must name a string parameter and
// place its value in its format.
void check_start_url(const TestCheck& check, const spec::TestBrowser& browser,
                     std::vector<Diagnostic>& list) {
  constexpr std::string_view path = "spec.browser.startUrl";
  if (const std::string* url = literal(browser.start_url)) {
    if (!url->starts_with("https://") && !url->starts_with("http://"))
      report(list, Rule::test_start_url, check.file, std::string(path));
    return;
  }
  // Reached only when the value is not a literal, which here means it is a parameter reference.
  const auto& ref = std::get<spec::ParamRef>(browser.start_url.value);
  check_param_text(check, ref.param, path, list);
  if (ref.format && ref.format->find("{}") == std::string::npos)
    report(list, Rule::test_start_url_format, check.file, std::string(path));
}

void check_permissions(const TestCheck& check, const spec::TestBrowser& browser,
                       std::vector<Diagnostic>& list) {
  const auto& permissions = browser.permissions;
  for (std::size_t i = 0; i < permissions.size(); ++i) {
    const std::string& permission = permissions[i];
    const std::string path = fmt::format("spec.browser.permissions.{}", i);
    const bool accepted = std::find(accepted_permissions.begin(), accepted_permissions.end(),
                                    permission) != accepted_permissions.end();
    if (accepted) {
      // Only earlier entries are searched, so in ["geolocation", "notifications", "geolocation"]
      // only index 2 is reported as a repeat.
      if (std::find(permissions.begin(), permissions.begin() + i, permission) !=
          permissions.begin() + i)
        report(list, Rule::browser_permission_twice, check.file, path, ov::quoted(permission));
    } else if (permission == "clipboard-read") {
      report(list, Rule::browser_clipboard_read, check.file, path);
    } else {
      report(list, Rule::browser_permission, check.file, path, ov::quoted(permission),
             fmt::join(accepted_permissions, ", "));
    }
  }
}

void check_geolocation(const TestCheck& check, const spec::TestBrowser& browser,
                       std::vector<Diagnostic>& list) {
  if (!browser.geolocation) return;
  const auto& where = *browser.geolocation;
  // Written so that NaN fails each test.
  const bool in_range = std::abs(where.latitude) <= 90 && std::abs(where.longitude) <= 180 &&
                        (!where.accuracy || (*where.accuracy >= 0 && *where.accuracy <= 100000));
  // Bounds are inclusive: latitude -90 and accuracy 100000 pass, latitude 90.5 and accuracy 100001
  // fail, and an absent accuracy always passes.
  if (!in_range) report(list, Rule::browser_geolocation, check.file, "spec.browser.geolocation");
  // The geolocation permission is required whenever a geolocation is set, independently of the
  // range check, so both can be reported.
  if (std::find(browser.permissions.begin(), browser.permissions.end(), "geolocation") ==
      browser.permissions.end())
    report(list, Rule::browser_geolocation_permission, check.file, "spec.browser.geolocation");
}

// Steps 1 to 6: viewport, locale, time zone, colour scheme, permissions, geolocation.
void check_session_settings(const TestCheck& check, const spec::TestBrowser& browser,
                            std::vector<Diagnostic>& list) {
  if (browser.viewport && browser.viewport->device_scale_factor) {
    const double factor = *browser.viewport->device_scale_factor;
    // The range is inclusive, 1 to 4: 0.5 and 4.5 are reported, and a NaN factor fails because the
    // comparison is negated.
    if (!(factor >= 1 && factor <= 4))
      report(list, Rule::browser_scale_factor, check.file,
             "spec.browser.viewport.deviceScaleFactor");
  }
  if (browser.locale)
    check_browser_field(check, "locale", *browser.locale, objects::is_language_tag,
                        "is not a BCP 47 language tag such as en-US or de-DE", list);
  if (browser.timezone)
    check_browser_field(check, "timezone", *browser.timezone, objects::is_known_time_zone,
                        "is not a time zone of the tz database such as UTC or Europe/Berlin",
                        list);
  // Compared case-sensitively, so "Dark" is reported, while an absent colorScheme is not.
  if (browser.color_scheme && *browser.color_scheme != "light" && *browser.color_scheme != "dark")
    report(list, Rule::browser_color_scheme, check.file, "spec.browser.colorScheme",
           ov::quoted(*browser.color_scheme));
  check_permissions(check, browser, list);
  check_geolocation(check, browser, list);
}

bool outside(const Session& session, std::string_view host) {
  // With no allowed host list nothing counts as outside, so the scope rules stay silent whenever a
  // host is a parameter reference.
  return session.allowed_hosts && !objects::host_matches(*session.allowed_hosts, host);
}

void check_cookie(const TestCheck& check, const Session& session, std::size_t i,
                  const spec::TestCookie& cookie, std::vector<Diagnostic>& list) {
  const auto path = [&](std::string_view field) {
    return fmt::format("spec.browser.cookies.{}.{}", i, field);
  };
  const std::string& name = cookie.name;
  if (!is_cookie_name(name)) report(list, Rule::cookie_name, check.file, path("name"), ov::quoted(name));

  check_browser_field(check, fmt::format("cookies.{}.value", i), cookie.value, is_cookie_value,
                      "has characters a cookie cannot carry (space, quote, comma, semicolon, "
                      "backslash, control)",
                      list);

  // A path must start with '/'; an empty path is reported as well.
  if (cookie.path && !cookie.path->starts_with('/'))
    report(list, Rule::cookie_path, check.file, path("path"), name);

  if (cookie.same_site && *cookie.same_site != "Strict" && *cookie.same_site != "Lax" &&
      *cookie.same_site != "None")
    report(list, Rule::cookie_same_site, check.file, path("sameSite"), name,
           ov::quoted(*cookie.same_site));

  // The effective secure flag: the cookie's own, else what the start page's scheme implies.
  std::optional<bool> secure = cookie.secure;
  // The cookie's own flag wins. Otherwise https gives true and plain gives false, while an
  // undetermined scheme leaves the flag unknown.
  if (!secure && session.scheme != Scheme::undetermined) secure = session.scheme == Scheme::https;

  // An unknown flag also fails here, so SameSite=None with no secure flag and a parameter start
  // URL is reported. An absent sameSite never matches "None".
  if (cookie.same_site == "None" && secure != true)
    report(list, Rule::cookie_same_site_none, check.file, path("sameSite"), name);

  const bool host_prefix = name.starts_with("__Host-");
  // Unlike the SameSite rule, the prefix rule reports only a flag known to be false, not an
  // unknown one.
  if ((name.starts_with("__Secure-") || host_prefix) && secure == false)
    report(list, Rule::cookie_prefix, check.file, path("secure"), name);

  // A __Host- cookie may have no domain and only the path "/". A wrong path is also reported at
  // the domain field.
  if (host_prefix && (cookie.domain || (cookie.path && *cookie.path != "/")))
    report(list, Rule::cookie_host_prefix, check.file, path("domain"), name);

  if (cookie.domain) {
    const std::string& domain = *cookie.domain;
    // Leading dots are dropped: ".example.com" is judged as "example.com". "..." becomes empty,
    // because the npos from find_first_not_of is clamped to the size.
    const std::string_view host =
        std::string_view(domain).substr(std::min(domain.find_first_not_of('.'), domain.size()));
    // Only a well-formed domain goes on to the scope check, so a cookie gets at most one domain
    // report.
    if (host.empty() || host.find_first_of("*:/ ") != std::string_view::npos)
      report(list, Rule::cookie_domain, check.file, path("domain"), name, ov::quoted(domain));
    else if (outside(session, host))
      report(list, Rule::cookie_domain_scope, check.file, path("domain"), name, domain);
  }
}

void check_http_auth(const TestCheck& check, const Session& session,
                     const spec::TestHttpAuth& auth, std::vector<Diagnostic>& list) {
  // Only a literal user is judged here: an empty name, a colon or a control character is reported.
  if (const std::string* user = literal(auth.user);
      user && (user->empty() || user->find(':') != std::string::npos || has_control(*user)))
    report(list, Rule::http_auth_user, check.file, "spec.browser.httpAuth.user");
  // The predicate accepts every literal, so anything this call reports comes from
  // check_browser_field's other checks on the field, not from the value.
  check_browser_field(
      check, "httpAuth.user", auth.user, [](std::string_view) { return true; }, "", list);

  // The password is looked up as a key in the test's secrets; for example, "db" is reported when
  // secrets has no "db" entry.
  if (!check.test.secrets.contains(auth.password))
    report(list, Rule::http_auth_password, check.file, "spec.browser.httpAuth.password",
           ov::quoted(auth.password));

  for (std::size_t i = 0; i < auth.hosts.size(); ++i) {
    const std::string& host = auth.hosts[i];
    const std::string path = fmt::format("spec.browser.httpAuth.hosts.{}", i);
    // Empty hosts and hosts with a space, '/' or ':' are reported, so "a.example:443" is refused.
    // Only well-formed hosts go on to the scope check.
    if (host.empty() || host.find_first_of(" /:") != std::string::npos)
      report(list, Rule::http_auth_host, check.file, path, ov::quoted(host));
    else if (outside(session, host))
      report(list, Rule::http_auth_host_scope, check.file, path, host);
  }
}

// Steps 1 to 10 of a browser session's settings; 7 to 10 judge cookies and HTTP
// authentication against the allowed hosts and the start page's scheme.
void check_browser_settings(const TestCheck& check, const spec::TestBrowser& browser,
                            std::vector<Diagnostic>& list) {
  check_session_settings(check, browser, list);
  // Built after the session settings are checked, so their diagnostics come first in the list.
  const Session session = session_of(browser);
  if (browser.cookies.size() > max_cookies)
    report(list, Rule::cookie_count, check.file, "spec.browser.cookies", max_cookies);
  for (std::size_t i = 0; i < browser.cookies.size(); ++i)
    check_cookie(check, session, i, browser.cookies[i], list);
  if (browser.http_auth) check_http_auth(check, session, *browser.http_auth, list);
}

}  // namespace

void check_allow_host_reference(const TestCheck& check, const spec::ParamText& entry,
                                std::string_view path, std::vector<Diagnostic>& list) {
  const auto* ref = std::get_if<spec::ParamRef>(&entry.value);
  if (!ref) return;
  check_param_text(check, ref->param, path, list);
  // Any format on an allowHosts reference is reported, whether or not it contains {}.
  if (ref->format) report(list, Rule::test_allow_hosts, check.file, std::string(path));
}

void check_test_browser(std::string_view file, const spec::Test& test,
                        const spec::TestBrowser& browser, std::vector<Diagnostic>& list) {
  const TestCheck check{test, file};
  // The call order fixes the order of diagnostics: start URL first, then allowHosts references,
  // then the remaining settings.
  check_start_url(check, browser, list);
  for (std::size_t i = 0; i < browser.allow_hosts.size(); ++i)
    check_allow_host_reference(check, browser.allow_hosts[i],
                               fmt::format("spec.browser.allowHosts.{}", i), list);
  check_browser_settings(check, browser, list);
}

}  // namespace ov::file
