// Absolute URLs: scheme, host, port, path and origin, as a browser's URL parser gives them.
#include "ov/core/url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Url, PartsOfAbsoluteUrls) {
  struct Case {
    const char* text;
    const char* origin;  // empty: no host
    const char* path;
  };
  const Case cases[] = {
      {"https://Shop.Example.COM/cart?x=1#top", "https://shop.example.com", "/cart"},
      {"https://shop.example:443/a/./b/../c", "https://shop.example", "/a/c"},
      {"http://shop.example:8080", "http://shop.example:8080", "/"},
      {"HTTP://user:pw@127.1/x y", "http://127.0.0.1", "/x%20y"},
      {"https://bücher.example/ä", "https://xn--bcher-kva.example", "/%C3%A4"},
      {"https:\\\\h.example\\a\\b", "https://h.example", "/a/b"},
      {"  https://h.example/\t\n  ", "https://h.example", "/"},
      {"https://[0:0:0:0:0:0:0:1]:9000/", "https://[::1]:9000", "/"},
      {"ws://h.example:80/s", "ws://h.example", "/s"},
      {"chrome-extension://abc/popup.html", "chrome-extension://abc", "/popup.html"},
      {"foo://h:12/p/../q", "foo://h:12", "/q"},
      {"about:blank", "", "blank"},
      {"file:///C:/x", "", "/C:/x"},
  };
  for (const Case& c : cases) {
    auto url = ov::url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->host ? ov::url::origin(*url) : "", c.origin) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
  }
}

TEST(Url, TextsThatAreNoAbsoluteUrl) {
  for (const char* text : {"", "/relative/path", "example.com", "1http://x", "https://",
                           "https://host:port/", "https://host:65536", "https://a b.example",
                           "https://[::1", "http://256.0.0.1", "foo://a<b"}) {
    EXPECT_FALSE(ov::url::parse(text)) << text;
  }
}

}  // namespace
