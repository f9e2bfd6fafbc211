#pragma once
// A test's browser and desktop settings resolved for one set of parameter values, and the text
// matchers that go with them: environment patterns, wildcards and the host of a URL.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/params.hpp"
#include "ov/spec/records.hpp"

namespace ov::objects {

// A cookie with its parameter value resolved and its defaults applied.
struct ResolvedCookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;
  std::string path;  // "/" by default
  bool secure = false;  // by default, whether the start URL is https
  bool http_only = false;
  std::string same_site;  // "Lax" by default
  bool operator==(const ResolvedCookie&) const = default;
};

// HTTP authentication with its user resolved; `hosts` defaults to the start URL's host.
struct ResolvedHttpAuth {
  std::string user;
  std::string password;
  std::vector<std::string> hosts;
  bool operator==(const ResolvedHttpAuth&) const = default;
};

// Browser settings with every parameter text replaced by its text.
struct ResolvedBrowser {
  std::string start_url;
  std::vector<std::string> allow_hosts;
  std::optional<spec::Viewport> viewport;
  std::optional<std::string> locale;
  std::optional<std::string> timezone;
  std::optional<std::string> color_scheme;
  std::vector<std::string> permissions;
  std::optional<spec::Geolocation> geolocation;
  std::vector<ResolvedCookie> cookies;
  std::optional<ResolvedHttpAuth> http_auth;
  bool operator==(const ResolvedBrowser&) const = default;
};

// Desktop settings with every parameter text replaced by its text.
struct ResolvedDesktop {
  std::string app;
  std::vector<std::string> args;
  std::vector<std::string> allow_hosts;
  bool operator==(const ResolvedDesktop&) const = default;
};

// A literal's text, or the string value of the referenced parameter placed at the format's
// first "{}"; nothing when the parameter has no string value.
std::optional<std::string> resolve_param_text(const spec::ParamText& text,
                                              const ParamValues& values);

// The browser settings for the values, or "{field}: parameter {name} has no value".
std::expected<ResolvedBrowser, std::string> resolve_browser_settings(
    const spec::TestBrowser& browser, const ParamValues& values);

// The desktop settings for the values, or "{field}: parameter {name} has no value".
std::expected<ResolvedDesktop, std::string> resolve_desktop_settings(
    const spec::TestDesktop& desktop, const ParamValues& values);

// True when the test lists no environments or one of its patterns matches the name.
bool test_runs_in_environment(const spec::Test& test, std::string_view environment);

// "*" stands for any run of characters; everything else matches itself, byte for byte.
bool wildcard_match(std::string_view pattern, std::string_view text);

// The host of a URL (no user, port or brackets); a text without "://" as it is.
std::string_view url_host(std::string_view text);

}  // namespace ov::objects
