// Absolute URLs as the URL Standard reads them: the web-platform-tests conformance tables, and
// the parts and origin form the program reads.
#include "ov/core/url.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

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
      {"sc://[::1]:99/x", "sc://[::1]:99", "/x"},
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

// A user's password as the URL holds it (percent-encoded) and as it was written.
TEST(Url, PercentDecodedParts) {
  const auto url = ov::url::parse("https://u:p%40ss${PW}[x]:y@h.example/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->password, "p%40ss$%7BPW%7D%5Bx%5D%3Ay");
  EXPECT_EQ(ov::url::percent_decode(url->password), "p@ss${PW}[x]:y");
  EXPECT_EQ(ov::url::percent_decode("100%"), "100%");
  EXPECT_EQ(ov::url::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(ov::url::percent_decode("a+b%2Bc%e2%82%AC"), "a+b+c\u20ac");
  EXPECT_EQ(ov::url::percent_decode(""), "");
}

TEST(Url, QueryPairsAsSearchParamsReadThem) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ov::url::query_pairs("user=u&password=a+b%26c&flag&=v&k=x=y&&password=2"),
            (Pairs{{"user", "u"},
                   {"password", "a b&c"},
                   {"flag", ""},
                   {"", "v"},
                   {"k", "x=y"},
                   {"password", "2"}}));
  EXPECT_EQ(ov::url::query_pairs(""), Pairs{});
  const auto url = ov::url::parse("jdbc:postgresql://db:5432/x?user=u&password=%24%7BPW%7D");
  ASSERT_TRUE(url && url->query);
  EXPECT_EQ(ov::url::query_pairs(*url->query), (Pairs{{"user", "u"}, {"password", "${PW}"}}));
}

// A table may hold a lone surrogate ("\ud900"), which a browser's URL object receives as U+FFFD
// and the JSON reader refuses: it is written so before the text is read.
std::string without_lone_surrogates(const std::string& text) {
  const auto unit = [&](std::size_t at) -> int {
    if (at + 6 > text.size() || text.compare(at, 2, "\\u") != 0) return -1;
    return std::stoi(text.substr(at + 2, 4), nullptr, 16);
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const int first = unit(i);
    if (first >= 0xD800 && first <= 0xDBFF && unit(i + 6) >= 0xDC00 && unit(i + 6) <= 0xDFFF) {
      out += text.substr(i, 12);
      i += 11;
    } else if (first >= 0xD800 && first <= 0xDFFF) {
      out += "\\ufffd";
      i += 5;
    } else {
      out += text.substr(i, 2);  // an escape of one character, kept whole
      ++i;
    }
  }
  return out;
}

// One table of the public conformance corpus, or nothing when the corpus is absent.
std::optional<json> table(const char* name) {
  const char* shared = std::getenv("OV_SHARED_DIR");
  const auto path =
      std::filesystem::path(shared ? shared : OV_SHARED_DIR) / "corpus" / "url-wpt" / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return json::parse(without_lone_surrogates(text));
}

// The fields of a URL as the tables (and a browser's URL object) name them.
json fields_of(const ov::url::Url& url) {
  const std::string port = url.port ? std::to_string(*url.port) : "";
  const std::string hostname = url.host.value_or("");
  return {{"href", url.href},
          {"protocol", url.scheme + ":"},
          {"username", url.username},
          {"password", url.password},
          {"host", port.empty() ? hostname : hostname + ":" + port},
          {"hostname", hostname},
          {"port", port},
          {"pathname", url.path},
          {"search", url.query && !url.query->empty() ? "?" + *url.query : ""},
          {"hash", url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""}};
}

// Every row of urltestdata.json that needs no base but "about:blank" is read as the row says:
// refused, or with every field as the row gives it, and the origin the program writes for a URL
// with a host is the Standard's wherever the Standard's is no opaque one.
TEST(Url, TheConformanceTableOfAbsoluteUrls) {
  const auto rows = table("urltestdata.json");
  if (!rows) GTEST_SKIP() << "no url-wpt corpus";
  for (const json& row : *rows) {
    if (!row.is_object()) continue;  // a comment
    const json& base = row["base"];
    if (!base.is_null() && base != "about:blank") continue;
    const std::string input = row["input"];
    const auto url =
        base.is_null() ? ov::url::parse(input) : ov::url::parse(input, base.get<std::string>());
    if (row.contains("failure")) {
      EXPECT_FALSE(url) << input;
      continue;
    }
    ASSERT_TRUE(url) << input;
    const json fields = fields_of(*url);
    for (const auto& [name, value] : fields.items()) {
      EXPECT_EQ(value, row[name]) << input << ": " << name;
    }
    if (row.contains("origin") && row["origin"] != "null" && url->host) {
      EXPECT_EQ(ov::url::origin(*url), row["origin"]) << input;
    }
  }
}

// toascii.json and IdnaTestV2.json: each input as the host of "https://{input}/x" (in
// IdnaTestV2's rows with the code points that end a host percent-encoded, as the
// web-platform-tests do): refused where the output is null, else read with the output as its
// host.
TEST(Url, TheConformanceTablesOfHosts) {
  const auto toascii = table("toascii.json");
  const auto idna = table("IdnaTestV2.json");
  if (!toascii || !idna) GTEST_SKIP() << "no url-wpt corpus";
  const auto encoded = [](const std::string& input) {
    std::string out;
    for (const char c : input) {
      switch (c) {
        case ':': out += "%3A"; break;
        case '/': out += "%2F"; break;
        case '?': out += "%3F"; break;
        case '#': out += "%23"; break;
        case '\\': out += "%5C"; break;
        default: out += c;
      }
    }
    return out;
  };
  for (const auto& [rows, encode] : {std::pair{&*toascii, false}, std::pair{&*idna, true}}) {
    for (const json& row : *rows) {
      if (!row.is_object() || row["input"] == "") continue;
      const std::string input = row["input"];
      const auto url = ov::url::parse("https://" + (encode ? encoded(input) : input) + "/x");
      if (row["output"].is_null()) {
        EXPECT_FALSE(url) << input;
        continue;
      }
      const std::string output = row["output"];
      ASSERT_TRUE(url) << input;
      EXPECT_EQ(url->host.value_or(""), output) << input;
      EXPECT_EQ(url->path, "/x") << input;
      EXPECT_EQ(url->href, "https://" + output + "/x") << input;
    }
  }
}

}  // namespace
