/*
 * Checks the findings that browser and desktop test settings produce, each shown as "code |
 * message | field" in the order the checker reports them. Bodies are TOML built around a fixed
 * [spec] that declares the parameters host (string) and n (integer) and the secret pw, so
 * parameter references and secret names have something to match or miss. expect_findings takes the
 * kind and a list of body and wanted-findings pairs. One case builds the settings structs in code
 * and calls file::check_test_browser directly, because a TOML file cannot put NaN into these
 * fields.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

// A browser test whose [spec.browser] table holds `browser`; parameters `host` (string) and `n`
// (integer), and the secret `pw`.
std::string browser(std::string_view browser) {
  // pw is declared in secrets, so httpAuth.password = "pw" names a real entry while "missing" does
  // not. The caller's keys land inside [spec.browser], and the caller must supply startUrl itself.
  return "[spec]\ntimeout = \"1m\"\nscript = \"x\"\n"
         "params = { host = { type = \"string\" }, n = { type = \"integer\" } }\n"
         "secrets = { pw = { required = true } }\n[spec.browser]\n" +
         std::string(browser);
}

// An https start page means a __Host- or __Secure- cookie without secure = true draws no finding.
// The cookie rows with plain http show that this is the difference.
std::string https(std::string_view rest) {
  return browser("startUrl = \"https://app.example.org/\"\n" + std::string(rest));
}

// Builds one expected finding with the field always under spec.browser. For example, b("x", "m",
// "startUrl") gives "x | m | spec.browser.startUrl".
std::string b(std::string code, std::string message, std::string field) {
  return code + " | " + message + " | spec.browser." + field;
}

TEST(BrowserRules, StartUrlAndAllowHosts) {
  const std::string start = b("test.start_url", "startUrl must be an http(s) URL", "startUrl");
  const std::string allow =
      "an allowHosts entry is a host or { param = \"<name>\" }, without format";
  expect_findings(
      "Test",
      {
          {browser("startUrl = \"https://\"\n"), {}},
          {browser("startUrl = \"http://\"\n"), {}},
          {browser("startUrl = \"HTTPS://a.example\"\n"), {start}},
          {browser("startUrl = \"ftp://a.example\"\n"), {start}},
          {browser("startUrl = \"a.example\"\n"), {start}},
          {browser("startUrl = { param = \"host\", format = \"https://{}/\" }\n"), {}},
          {browser("startUrl = { param = \"host\" }\n"), {}},
          {browser("startUrl = { param = \"host\", format = \"https://x/\" }\n"),
           {b("test.start_url", "startUrl's format places the value at {}", "startUrl")}},
          {browser("startUrl = { param = \"nope\", format = \"x\" }\n"),
           {b("test.param_ref", "nope is not a parameter of the test", "startUrl"),
            b("test.start_url", "startUrl's format places the value at {}", "startUrl")}},
          {https("allowHosts = [\"a.example\", { param = \"host\" }, { param = \"host\", format = "
                 "\"{}.example\" }, { param = \"n\" }]\n"),
           {b("test.allow_hosts", allow, "allowHosts.2"),
            b("test.param_ref", "n is not a string parameter", "allowHosts.3")}},
      });
}

// Ranges are inclusive: deviceScaleFactor 1 and 4 pass while 0.5 and 4.01 fail, and latitude -90,
// longitude 180 and accuracy 100000 pass while accuracy 100000.5 fails. A geolocation with
// "geolocation" missing from permissions draws geo_permission in addition to any range finding.
TEST(BrowserRules, SessionSettings) {
  const std::string scale =
      b("test.browser", "viewport.deviceScaleFactor is 1 to 4", "viewport.deviceScaleFactor");
  const std::string geo = b("test.browser",
                            "geolocation is latitude \u221290 to 90, longitude \u2212180 to 180, "
                            "accuracy 0 to 100000 metres",
                            "geolocation");
  const std::string geo_permission =
      b("test.browser", "geolocation needs \"geolocation\" in permissions", "geolocation");
  const auto viewport = [](std::string factor) {
    return "viewport = { width = 1, height = 1, deviceScaleFactor = " + factor + " }\n";
  };
  // Builds the finding for a permission outside the accepted three, with i the index of that entry
  // in the permissions array.
  const auto not_one_of = [](std::string permission, int i) {
    return b("test.browser",
             "permission \"" + permission +
                 "\" is not one of geolocation, notifications, clipboard-write",
             "permissions." + std::to_string(i));
  };
  // Among the permissions, "geolocation" at indexes 1 and 3 repeats index 0, and "camera" reports
  // at both 2 and 4. "clipboard-read" has its own message, and "notifications" at index 6 passes.
  expect_findings(
      "Test",
      {
          {https(viewport("1")), {}},
          {https(viewport("2.5")), {}},
          {https(viewport("4")), {}},
          {https(viewport("0.5")), {scale}},
          {https(viewport("4.01")), {scale}},
          {https("viewport = { width = 1, height = 1 }\n"), {}},
          {https("locale = \"en-US\"\ntimezone = \"Europe/Berlin\"\ncolorScheme = \"dark\"\n"), {}},
          {https("locale = \"english please\"\ntimezone = \"Mars/Base\"\ncolorScheme = \"Dark\"\n"),
           {b("test.browser",
              "locale: \"english please\" is not a BCP 47 language tag such as en-US or de-DE",
              "locale"),
            b("test.browser",
              "timezone: \"Mars/Base\" is not a time zone of the tz database such as UTC or "
              "Europe/Berlin",
              "timezone"),
            b("test.browser", "colorScheme \"Dark\" is not \"light\" or \"dark\"", "colorScheme")}},
          {https("locale = { param = \"gone\" }\n"),
           {b("test.param_ref", "gone is not a parameter of the test", "locale")}},
          // "listed twice" only for accepted permissions; others report at every occurrence.
          {https("permissions = [\"geolocation\", \"geolocation\", \"camera\", \"geolocation\", "
                 "\"camera\", \"clipboard-read\", \"notifications\"]\n"),
           {b("test.browser", "permission \"geolocation\" is listed twice", "permissions.1"),
            not_one_of("camera", 2),
            b("test.browser", "permission \"geolocation\" is listed twice", "permissions.3"),
            not_one_of("camera", 4),
            b("test.browser",
              "permission \"clipboard-read\" is not granted: the runner's browser and its "
              "clipboard are shared by concurrent runs",
              "permissions.5")}},
          {https("permissions = [\"geolocation\"]\ngeolocation = { latitude = -90.0, longitude = "
                 "180.0 }\n"),
           {}},
          {https("permissions = [\"geolocation\"]\ngeolocation = { latitude = 0.0, longitude = "
                 "0.0, accuracy = 100000.0 }\n"),
           {}},
          {https("geolocation = { latitude = 0.0, longitude = 0.0, accuracy = 100000.5 }\n"),
           {geo, geo_permission}},
          {https("permissions = [\"geolocation\"]\ngeolocation = { latitude = 90.5, longitude = "
                 "0.0 }\n"),
           {geo}},
      });
  // A value that is not a number fails the range tests (TOML files cannot carry one here).
  spec::Test test;
  // Set up in code so that deviceScaleFactor and longitude can hold NaN, a value each range check
  // must reject.
  spec::TestBrowser settings;
  settings.start_url = {std::string("https://a.example")};
  settings.viewport = spec::Viewport{.device_scale_factor = std::nan("")};
  // With "geolocation" granted, the geolocation finding expected below is the range one alone, not
  // geo_permission.
  settings.permissions = {"geolocation"};
  // Only longitude is made NaN here; the other members keep the struct's defaults, and the
  // expected list still holds a single geo finding.
  settings.geolocation = spec::Geolocation{};
  settings.geolocation->longitude = std::nan("");
  std::vector<Diagnostic> list;
  // Checked against an empty Test, with the findings appended to list. show renders only code,
  // message and field, so the file path given here does not appear in got.
  file::check_test_browser("tests/a.toml", test, settings, list);
  Findings got;
  for (const auto& d : list) got.push_back(show(d));
  // scale comes before geo because the checker reports the viewport before the geolocation.
  EXPECT_EQ(got, (Findings{scale, geo}));
  // Pins the message length in bytes: it has 85 characters, and each of its two U+2212 minus signs
  // takes three bytes in UTF-8, giving 85 + 4 = 89.
  EXPECT_EQ(std::string_view("geolocation is latitude \u221290 to 90, longitude \u2212180 to 180, "
                             "accuracy 0 to 100000 metres")
                .size(),
            89u);
}

// A __Host- cookie passes with no path given but fails with /app; with secure = false it also
// draws the prefix finding, listed first. Domains are checked for form before scope.
// ".example.org" lies outside "*.example.org" while "a.example.org" is inside, "app.example.org"
// is the start page's host, and a value of "." is accepted.
TEST(BrowserRules, Cookies) {
  // Builds a finding under cookies.<i>.<field>; for example, c(0, "domain", m) gives field
  // spec.browser.cookies.0.domain.
  const auto c = [](int i, std::string field, std::string message) {
    return b("test.browser", message, "cookies." + std::to_string(i) + "." + field);
  };
  // The value message is quoted after the field path, so the cookie's index appears twice in the
  // finding.
  const std::string value_words =
      "has characters a cookie cannot carry (space, quote, comma, semicolon, backslash, control)";
  // Names must be tokens, so "a b", "café=" and "" all fail. Values may be empty, but with a space
  // or quote they fail. A path must start with /, an empty path included, and sameSite must match
  // its capitalised spelling exactly, so "lax" fails. When an allowHosts entry comes from a
  // parameter, scope is not checked for cookie domains or httpAuth hosts.
  expect_findings(
      "Test",
      {
          {https("cookies = [{ name = \"__Host-id\", value = \"abc\" }]\n"), {}},
          {https("cookies = [{ name = \"__Host-id\", value = \"abc\", path = \"/app\" }]\n"),
           {c(0, "domain", "cookie __Host-id: a __Host- cookie has no domain and path /")}},
          // 9f and 9g on one cookie.
          {https("cookies = [{ name = \"__Host-id\", value = \"abc\", path = \"/app\", secure = "
                 "false }]\n"),
           {c(0, "secure", "cookie __Host-id: its prefix needs secure"),
            c(0, "domain", "cookie __Host-id: a __Host- cookie has no domain and path /")}},
          // Plain http: the prefix and sameSite None need secure; secure = true silences both.
          {browser("startUrl = \"http://a.example/\"\ncookies = [{ name = \"__Secure-x\", value = "
                   "\"v\", sameSite = \"None\" }, { name = \"__Secure-y\", value = \"v\", sameSite "
                   "= \"None\", secure = true }]\n"),
           {c(0, "sameSite", "cookie __Secure-x: sameSite \"None\" needs secure"),
            c(0, "secure", "cookie __Secure-x: its prefix needs secure")}},
          // A start page from a parameter leaves the scheme undetermined.
          {browser("startUrl = { param = \"host\" }\ncookies = [{ name = \"__Secure-x\", value = "
                   "\"v\", sameSite = \"None\" }]\n"),
           {c(0, "sameSite", "cookie __Secure-x: sameSite \"None\" needs secure")}},
          {https(
               "cookies = [{ name = \"a b\", value = \"x y\", path = \"rel\", sameSite = \"lax\" "
               "}, { name = \"!#$%&'*+-.^_`|~\", value = { param = \"host\", format = \"x\" } }, "
               "{ name = \"caf\u00e9=\", value = { param = \"n\" }, path = \"\" }, { name = \"\", "
               "value = \"\" }]\n"),
           {c(0, "name",
              "cookie name \"a b\" is not a token (letters, digits and !#$%&'*+-.^_`|~)"),
            c(0, "value", "cookies.0.value: \"x y\" " + value_words),
            c(0, "path", "cookie a b: path starts with /"),
            c(0, "sameSite", "cookie a b: sameSite \"lax\" is not \"Strict\", \"Lax\" or \"None\""),
            c(1, "value", "cookies.1.value's format places the value at {}"),
            c(2, "name",
              "cookie name \"caf\u00e9=\" is not a token (letters, digits and !#$%&'*+-.^_`|~)"),
            b("test.param_ref", "n is not a string parameter", "cookies.2.value"),
            c(2, "path", "cookie caf\u00e9=: path starts with /"),
            c(3, "name", "cookie name \"\" is not a token (letters, digits and !#$%&'*+-.^_`|~)")}},
          // Domains: the form first, then the scope against allowHosts and the start page.
          {https(
               "allowHosts = [\"*.example.org\"]\ncookies = [{ name = \"a\", value = \"v\", "
               "domain = \".example.org\" }, { name = \"b\", value = \"v\", domain = "
               "\"a.example.org\" }, { name = \"c\", value = \"v\", domain = \"a*b\" }, { name = "
               "\"d\", value = \"v\", domain = \"\" }, { name = \"e\", value = \"v\", domain = "
               "\"..\" }, { name = \"f\", value = \".\", domain = \"app.example.org\" }, { name = "
               "\"g\", value = \"v\", domain = \"other.net\" }]\n"),
           {c(0, "domain", "cookie a: domain .example.org is outside allowHosts"),
            c(2, "domain", "cookie c: domain \"a*b\" is not a host name"),
            c(3, "domain", "cookie d: domain \"\" is not a host name"),
            c(4, "domain", "cookie e: domain \"..\" is not a host name"),
            c(6, "domain", "cookie g: domain other.net is outside allowHosts")}},
          // With any allowHosts entry from a parameter, nothing is outside.
          {https("allowHosts = [{ param = \"host\" }]\ncookies = [{ name = \"g\", value = \"v\", "
                 "domain = \"other.net\" }]\nhttpAuth = { user = \"u\", password = \"pw\", hosts = "
                 "[\"other.net\"] }\n"),
           {}},
      });

  // 51 cookies, one over the limit of 50, with only the last (index 50) carrying a space. The
  // count finding comes first, and each cookie is still checked after it.
  std::string many = "cookies = [";
  for (int i = 0; i < 51; ++i)
    many += "{ name = \"c\", value = \"" + std::string(i == 50 ? " " : "v") + "\" },";
  many += "]\n";
  EXPECT_EQ(findings_of("Test", https(many)),
            (Findings{b("test.browser", "at most 50 cookies", "cookies"),
                      c(50, "value", "cookies.50.value: \" \" " + value_words)}));
}

// A user that is empty, holds a colon, or holds U+0085 (written as the TOML escape) fails, while a
// string parameter without a format passes. Host patterns reject a port and the empty string, and
// must lie within allowHosts: evil.net is outside, while "*.example.org" itself and hosts under it
// are inside.
TEST(BrowserRules, HttpAuthentication) {
  const std::string user =
      b("test.browser", "httpAuth.user is empty or has a colon or control character",
        "httpAuth.user");
  // Builds a finding for httpAuth.hosts.<i>, the i-th host pattern.
  const auto host = [](int i, std::string message) {
    return b("test.browser", message, "httpAuth.hosts." + std::to_string(i));
  };
  expect_findings(
      "Test",
      {
          {https("allowHosts = [\"*.example.org\"]\nhttpAuth = { user = \"u\", password = \"pw\", "
                 "hosts = [\"*.example.org\", \"api.example.org\", \"app.example.org\"] }\n"),
           {}},
          {https("httpAuth = { user = \"a:b\", password = \"missing\", hosts = "
                 "[\"example.org:8443\", "
                 "\"\", \"evil.net\"] }\n"),
           {user,
            b("test.browser", "httpAuth.password names an entry of secrets; \"missing\" is none",
              "httpAuth.password"),
            host(0, "httpAuth.hosts: \"example.org:8443\" is not a host pattern"),
            host(1, "httpAuth.hosts: \"\" is not a host pattern"),
            host(2, "httpAuth.hosts: evil.net is outside allowHosts")}},
          {https("httpAuth = { user = \"\", password = \"pw\" }\n"), {user}},
          {https("httpAuth = { user = \"a\\u0085\", password = \"pw\" }\n"), {user}},
          {https("httpAuth = { user = { param = \"host\" }, password = \"pw\" }\n"), {}},
          {https("httpAuth = { user = { param = \"n\", format = \"u\" }, password = \"pw\" }\n"),
           {b("test.param_ref", "n is not a string parameter", "httpAuth.user"),
            b("test.browser", "httpAuth.user's format places the value at {}", "httpAuth.user")}},
      });
}

// desktop.app is rejected when it is blank or holds a newline or NUL, yet " notepad " with
// surrounding spaces passes. args accept empty strings and newlines but not NUL, and an args
// format must contain {}. An allowHosts entry with any format, even "{}", fails. Findings for app
// use the code test.app, while those for args use test.desktop.
TEST(DesktopRules, AppArgumentsAndHosts) {
  // Declares no secrets table; only the parameters app (string) and n (integer) exist for
  // references to name.
  const auto desktop = [](std::string rest) {
    return "[spec]\ntimeout = \"1m\"\nscript = \"x\"\n"
           "params = { app = { type = \"string\" }, n = { type = \"integer\" } }\n"
           "[spec.desktop]\n" +
           rest;
  };
  // Like b but under spec.desktop, for example d("x", "m", "app") gives "x | m |
  // spec.desktop.app".
  const auto d = [](std::string code, std::string message, std::string field) {
    return code + " | " + message + " | spec.desktop." + field;
  };
  const std::string app = d("test.app", "desktop.app names the app to start", "app");
  const std::string allow =
      "an allowHosts entry is a host or { param = \"<name>\" }, without format";
  expect_findings(
      "Test",
      {
          {desktop("app = \" notepad \"\nargs = [\"\", \"a\\nb\"]\nallowHosts = [\"x\", { param = "
                   "\"app\" }]\n"),
           {}},
          {desktop("app = \" \\t \"\n"), {app}},
          {desktop("app = \"notepad\\n\"\n"), {app}},
          {desktop("app = \"a\\u0000b\"\n"), {app}},
          {desktop("app = { param = \"n\" }\n"),
           {d("test.param_ref", "n is not a string parameter", "app")}},
          {desktop("app = { param = \"app\", format = \"x\" }\n"),
           {d("test.app", "desktop.app's format places the value at {}", "app")}},
          {desktop(
               "app = \"a\"\nargs = [\"a\", { param = \"app\", format = \"--x\" }, \"a\\u0000\"]\n"
               "allowHosts = [{ param = \"app\", format = \"{}\" }]\n"),
           {d("test.desktop", "desktop.args.1's format places the value at {}", "args.1"),
            d("test.desktop", "desktop.args cannot contain null bytes", "args.2"),
            d("test.allow_hosts", allow, "allowHosts.0")}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
