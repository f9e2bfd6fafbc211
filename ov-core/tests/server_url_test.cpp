// The one check of the URLs a token is sent to.
#include "ov/core/server_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::url {
namespace {

using namespace std::string_literals;

TEST(ServerUrl, OnlyPlainHttpUrlsOfOneHostPass) {
  struct Case {
    std::string text;
    std::string fault;  // empty: it passes
  };
  const Case cases[] = {
      {"https://api.example.com", ""},
      {"https://api.example.com:8443/base/", ""},
      {"http://127.0.0.1:18099", ""},
      {"https://[::1]:9000", ""},
      {"https://bücher.example", ""},
      // No scheme, or one written otherwise: an HTTP client would guess or fold it.
      {"", "S must be an http(s) URL"},
      {"///", "S must be an http(s) URL"},
      {"127.0.0.1:18099", "S must be an http(s) URL"},
      {"localhost:18099", "S must be an http(s) URL"},
      {"HTTP://127.0.0.1:18099", "S must be an http(s) URL"},
      {"Https://h", "S must be an http(s) URL"},
      {"ftp://h", "S must be an http(s) URL"},
      {" https://h", "S must be an http(s) URL"},
      // Parts that readers split differently; a password is never shown.
      {"https://u:pw@host",
       R"(S "https://***@host": a user name or password does not belong in a server URL)"},
      {"http://user@host:1/x",
       R"(S "http://***@host:1/x": a user name or password does not belong in a server URL)"},
      {"https://host/?tenant=a", R"(S "https://host/?tenant=a": a query does not belong in a server URL)"},
      {"https://host/#x", R"(S "https://host/#x": a fragment does not belong in a server URL)"},
      {"http://evil.example\\@127.0.0.1:9",
       R"(S "http://evil.example\\@127.0.0.1:9": a backslash does not belong in a server URL)"},
      {"https://u:pw@h\\x",
       R"(S "https://***@h\\x": a backslash does not belong in a server URL)"},
      // Blanks and control characters, shown in the quoted form: nothing raw reaches a terminal.
      {"https://host\tx",
       R"(S "https://host\tx": a blank or a control character does not belong in a server URL)"},
      {"https://host\r\nerror: fake",
       R"(S "https://host\r\nerror: fake": a blank or a control character does not belong in a server URL)"},
      {"https://host\0x"s,
       R"(S "https://host\0x": a blank or a control character does not belong in a server URL)"},
      {"https://host x",
       R"(S "https://host x": a blank or a control character does not belong in a server URL)"},
      {"https://host\x7f",
       R"(S "https://host\u{7f}": a blank or a control character does not belong in a server URL)"},
      {"https://host\n",
       R"(S "https://host\n": a blank or a control character does not belong in a server URL)"},
      {"https://u:p\tw@host",
       R"(S "https://***@host": a blank or a control character does not belong in a server URL)"},
  };
  for (const auto& c : cases) {
    const auto fault = server_url_fault("S", c.text);
    EXPECT_EQ(fault.value_or(""), c.fault) << c.text;
    const auto checked = check_server_url("S", c.text);
    EXPECT_EQ(checked.has_value(), c.fault.empty()) << c.text;
    if (!checked) {
      EXPECT_EQ(checked.error().kind(), ErrorKind::usage);
      EXPECT_EQ(checked.error().full_text(), c.fault);
    }
    if (fault) {
      EXPECT_EQ(fault->find("pw"), std::string::npos) << *fault;
    }
  }
}

}  // namespace
}  // namespace ov::url
