/*
 * Resolves parameter texts, either literals or references with an optional format, against
 * parameter values. Builds browser and desktop settings from them, and each failure names the
 * field whose parameter has no value. Also checks the wildcard matcher, which environments a test
 * runs in, and how url_host takes the host out of a URL.
 */
#include "ov/spec/test_settings.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov::objects {
namespace {

spec::ParamText literal(std::string text) { return {std::move(text)}; }
spec::ParamText ref(std::string param, std::optional<std::string> format = std::nullopt) {
  return {spec::ParamRef{std::move(param), std::move(format)}};
}

TEST(ParamTextResolution, LiteralsReferencesAndFormats) {
  const ParamValues values{{"host", "shop"}, {"n", 5}};
  EXPECT_EQ(resolve_param_text(literal("x"), values), "x");
  EXPECT_EQ(resolve_param_text(ref("host"), values), "shop");
  // A format replaces only its first {} and is used as it stands when it has none. A value that is
  // not a string resolves to nothing, the same as a missing one.
  EXPECT_EQ(resolve_param_text(ref("host", "{}/cart"), values), "shop/cart");
  EXPECT_EQ(resolve_param_text(ref("host", "{}-{}"), values), "shop-{}");
  EXPECT_EQ(resolve_param_text(ref("host", "fixed"), values), "fixed");
  EXPECT_EQ(resolve_param_text(ref("n"), values), std::nullopt);
  EXPECT_EQ(resolve_param_text(ref("missing"), values), std::nullopt);
}

TEST(BrowserResolution, DefaultsAndFailures) {
  spec::TestBrowser browser;
  browser.start_url = ref("url");
  // An allowed host whose parameter has no value is dropped without error, and URL entries are cut
  // to their host, losing user, port and path.
  browser.allow_hosts = {ref("missing"), literal("https://user@a.example.com:8443/x"),
                         literal("b.example.com")};
  spec::TestCookie cookie;
  cookie.name = "c";
  cookie.value = literal("v");
  browser.cookies = {cookie};
  browser.http_auth = spec::TestHttpAuth{literal("u"), "p", {}};

  struct Case {
    std::string url;
    bool secure;
  };
  // Cookies default to path / and SameSite Lax and are secure only for an https start URL, in
  // either letter case. The HTTP auth hosts come from the start URL's host.
  for (const auto& c : {Case{"https://shop.example.com/a", true},
                        Case{"HTTPS://shop.example.com/a", true}, Case{"http://shop.example.com", false}}) {
    auto resolved = resolve_browser_settings(browser, {{"url", c.url}});
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(resolved->allow_hosts, (std::vector<std::string>{"a.example.com", "b.example.com"}));
    ASSERT_EQ(resolved->cookies.size(), 1u);
    EXPECT_EQ(resolved->cookies[0].path, "/");
    EXPECT_EQ(resolved->cookies[0].same_site, "Lax");
    EXPECT_EQ(resolved->cookies[0].secure, c.secure) << c.url;
    EXPECT_EQ(resolved->http_auth->hosts, (std::vector<std::string>{"shop.example.com"}));
  }
  EXPECT_EQ(resolve_browser_settings(browser, {{"url", 5}}).error(),
            "startUrl: parameter url has no value");
  // Each later case first removes the earlier failure, by clearing cookies and then resetting
  // locale, so the next check is reached.
  browser.cookies[0].value = ref("cv");
  EXPECT_EQ(resolve_browser_settings(browser, {{"url", "https://a"}}).error(),
            "cookie c: parameter cv has no value");
  browser.cookies.clear();
  browser.locale = ref("loc");
  EXPECT_EQ(resolve_browser_settings(browser, {{"url", "https://a"}}).error(),
            "locale: parameter loc has no value");
  browser.locale.reset();
  browser.http_auth->user = ref("who");
  EXPECT_EQ(resolve_browser_settings(browser, {{"url", "https://a"}}).error(),
            "httpAuth.user: parameter who has no value");
}

// Errors name arguments by index, and the last list is cut to hosts. The app is checked before the
// arguments, so with no values the app's reference is reported.
TEST(DesktopResolution, ArgsByIndex) {
  spec::TestDesktop desktop{literal("app"), {literal("-x"), ref("a")}, {literal("https://h/p")}};
  auto resolved = resolve_desktop_settings(desktop, {{"a", "y"}});
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, (ResolvedDesktop{"app", {"-x", "y"}, {"h"}}));
  EXPECT_EQ(resolve_desktop_settings(desktop, {}).error(), "desktop.args.1: parameter a has no value");
  desktop.app = ref("app");
  EXPECT_EQ(resolve_desktop_settings(desktop, {}).error(), "desktop.app: parameter app has no value");
}

TEST(Matchers, WildcardsAndEnvironments) {
  struct Case {
    std::string_view pattern, text;
    bool want;
  };
  // * matches any run of characters, including none. Matching is case-sensitive and must cover the
  // whole text, so "a*a" needs two a's and "eu-b" lacks the leading dash.
  const Case cases[] = {
      {"prod-*", "prod-", true},     {"prod-*", "prod-eu", true}, {"*-eu-*", "a-eu-b", true},
      {"*-eu-*", "eu-b", false},     {"a*a", "a", false},         {"a*a", "aa", true},
      {"*", "", true},               {"", "", true},              {"", "x", false},
      {"a*b*c", "axbyc", true},      {"a*b*c", "acb", false},     {"x", "X", false},
      {"**", "anything", true},      {"a*b*b", "abb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.want) << c.pattern << " " << c.text;
  spec::Test test;
  // A test with no environments runs everywhere; otherwise one of its entries, each a wildcard
  // pattern, has to match.
  EXPECT_TRUE(test_runs_in_environment(test, "prod"));
  test.environments = {"staging"};
  EXPECT_FALSE(test_runs_in_environment(test, "prod"));
  test.environments = {"staging", "pr*"};
  EXPECT_TRUE(test_runs_in_environment(test, "prod"));
}

TEST(Matchers, UrlHost) {
  struct Case {
    std::string_view url, host;
  };
  // The host keeps its letter case, and IPv6 brackets are dropped even without the closing one.
  // Text with no scheme comes back whole, user info runs to the last @, and a query ends the host.
  const Case cases[] = {
      {"https://user:pw@Shop.Example.com:8443/a?b#c", "Shop.Example.com"},
      {"https://[::1]:8080/x", "::1"},
      {"https://[::1", "::1"},
      {"example.com/path", "example.com/path"},
      {"https://", ""},
      {"http://a@b@c/d", "c"},
      {"ftp://h?x", "h"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_host(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace ov::objects
