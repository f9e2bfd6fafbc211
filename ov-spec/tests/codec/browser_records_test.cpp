// The browser settings of a test: start URL, viewport, location, cookies, HTTP authentication.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

using spec::TestBrowser;
using spec::TestCookie;
using spec::Viewport;

// An object with only startUrl equals a default record with that URL set. A one-element array
// reads positionally and gives the same record.
TEST(BrowserRecords, AbsentKeysTakeTheirValues) {
  const auto browser = read_ok<TestBrowser>(R"({"startUrl": "u"})");
  TestBrowser expected;
  expected.start_url = spec::ParamText{"u"};
  EXPECT_EQ(browser, expected);
  EXPECT_EQ(read_ok<TestBrowser>(R"(["u"])"), browser);

  // In the two-element positional cookie, http_only defaults to false while secure stays unset,
  // unlike the explicit false read next.
  const auto cookie = read_ok<TestCookie>(R"(["n", "v"])");
  EXPECT_FALSE(cookie.http_only);
  EXPECT_FALSE(cookie.secure.has_value());
  EXPECT_EQ(read_ok<TestCookie>(R"({"name": "n", "value": "v", "secure": false})").secure, false);
  // An integer read into deviceScaleFactor comes back as the double 10.0.
  EXPECT_EQ(read_ok<Viewport>(R"({"width": 1, "height": 2, "deviceScaleFactor": 10})")
                .device_scale_factor,
            10.0);
  // user accepts a param reference and holds it as the ParamRef alternative. The rows below show
  // that password refuses a table.
  const auto auth = read_ok<spec::TestHttpAuth>(R"({"user": {"param": "u"}, "password": "p"})");
  EXPECT_TRUE(std::holds_alternative<spec::ParamRef>(auth.user.value));
}

// Each row gives a reader, its input, the expected error path ("." for the record itself) and the
// message. Fields are listed in declaration order, keys match case-sensitively ("starturl" fails),
// and the positional form reports the record's full field count.
TEST(BrowserRecords, FailuresWithTheirPaths) {
  const FailRow rows[] = {
      {outcome<TestBrowser>, "{}", ".", "missing field `startUrl`"},
      {outcome<TestBrowser>, "[]", ".",
       "invalid length 0, expected struct TestBrowser with 10 elements"},
      {outcome<TestBrowser>, R"({"starturl": "u"})", "starturl",
       "unknown field `starturl`, expected one of `startUrl`, `allowHosts`, `viewport`, `locale`, "
       "`timezone`, `colorScheme`, `permissions`, `geolocation`, `cookies`, `httpAuth`"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "allowHosts": ["a", 5]})", "allowHosts[1]",
       R"(expected a string or { param = "<name>", format = "…{}…" })"},
      {outcome<Viewport>, "{}", ".", "missing field `width`"},
      {outcome<Viewport>, R"({"width": 1})", ".", "missing field `height`"},
      {outcome<Viewport>, R"({"width": -1, "height": 1})", "width",
       "invalid value: integer `-1`, expected u32"},
      {outcome<Viewport>, R"({"width": 1.0, "height": 1})", "width",
       "invalid type: floating point `1.0`, expected u32"},
      {outcome<spec::Geolocation>, "[1]", ".",
       "invalid length 1, expected struct Geolocation with 3 elements"},
      {outcome<TestCookie>, R"({"value": "v"})", ".", "missing field `name`"},
      {outcome<TestCookie>, R"({"name": "n", "user": "u"})", "user",
       "unknown field `user`, expected one of `name`, `value`, `domain`, `path`, `secure`, "
       "`httpOnly`, `sameSite`"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "cookies": [{"name": "n", "value": 5}]})",
       "cookies[0].value", R"(expected a string or { param = "<name>", format = "…{}…" })"},
      {outcome<TestBrowser>,
       R"({"startUrl": "u", "httpAuth": {"user": "u", "password": {"param": "p"}}})",
       "httpAuth.password", "invalid type: map, expected a string"},
      {outcome<spec::TestHttpAuth>, R"({"user": "u"})", ".", "missing field `password`"},
  };
  // Checks every row's outcome against its path and message.
  run_fail_rows(rows);
}

}  // namespace
}  // namespace ov::spec_codec::testing
