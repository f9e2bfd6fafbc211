#pragma once
// The browser settings of a test: viewport, location, cookies and HTTP authentication.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// The size of the page.
struct Viewport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> device_scale_factor;
  bool mobile = false;
  bool operator==(const Viewport&) const = default;
};

// The position the browser reports.
struct Geolocation {
  double latitude = 0;
  double longitude = 0;
  std::optional<double> accuracy;
  bool operator==(const Geolocation&) const = default;
};

// One cookie of the browser.
struct TestCookie {
  std::string name;
  ParamText value;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::optional<bool> secure;
  bool http_only = false;
  std::optional<std::string> same_site;
  bool operator==(const TestCookie&) const = default;
};

// HTTP authentication credentials and the hosts they are for.
struct TestHttpAuth {
  ParamText user;
  std::string password;
  std::vector<std::string> hosts;
  bool operator==(const TestHttpAuth&) const = default;
};

// The browser that runs a test.
struct TestBrowser {
  ParamText start_url;
  std::vector<ParamText> allow_hosts;
  std::optional<Viewport> viewport;
  std::optional<ParamText> locale;
  std::optional<ParamText> timezone;
  std::optional<std::string> color_scheme;
  std::vector<std::string> permissions;
  std::optional<Geolocation> geolocation;
  std::vector<TestCookie> cookies;
  std::optional<TestHttpAuth> http_auth;
  bool operator==(const TestBrowser&) const = default;
};

}  // namespace ov::spec
