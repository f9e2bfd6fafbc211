// The one check of the URLs a token is sent to.
#include "ov/core/server_url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/core/url.hpp"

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
      {"https://[::ffff:127.0.0.1]:9", ""},
      {"https://[::ffff:7f00:1]:9", ""},
      {"https://xn--bcher-kva.example", ""},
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
      {"https://host/?tenant=a",
       R"(S "https://host/?tenant=a": a query does not belong in a server URL)"},
      {"https://host/#x", R"(S "https://host/#x": a fragment does not belong in a server URL)"},
      // A backslash ends the authority for a browser and not for libcurl; whatever either
      // reads as a login is hidden.
      {"http://evil.example\\@127.0.0.1:9",
       R"(S "http://***@127.0.0.1:9": a backslash does not belong in a server URL)"},
      {"https://u:pw@h\\x", R"(S "https://***@h\\x": a backslash does not belong in a server URL)"},
      {"https://u:pw\\@host",
       R"(S "https://***@host": a backslash does not belong in a server URL)"},
      // libcurl skips a third slash: the host would be the text after it, or after "@".
      {"http:///platform.example@127.0.0.1:9",
       R"(S "http://***@127.0.0.1:9": a third slash after the scheme does not belong in a server URL)"},
      {"https:///127.0.0.1:9",
       R"(S "https:///127.0.0.1:9": a third slash after the scheme does not belong in a server URL)"},
      {"http:///user:pw@host/",
       R"(S "http://***@host/": a third slash after the scheme does not belong in a server URL)"},
      {"http:////httms:ple@126https:/;",
       R"(S "http://***@126https:/;": a third slash after the scheme does not belong in a server URL)"},
      // libcurl's own reading: what it reads as a login, a query or a fragment, however empty.
      {"http://@host",
       R"(S "http://***@host": a user name or password does not belong in a server URL)"},
      {"http://u;opt@host",
       R"(S "http://***@host": a user name or password does not belong in a server URL)"},
      {"http://host?", R"(S "http://host?": a query does not belong in a server URL)"},
      {"http://host#", R"(S "http://host#": a fragment does not belong in a server URL)"},
      {"http://host/a#b?c", R"(S "http://host/a#b?c": a fragment does not belong in a server URL)"},
      // What the HTTP client would reject is refused before any request.
      {"http://:8443", R"(S "http://:8443": URL rejected: No host present)"},
      {"http://a.example,b.example",
       R"(S "http://a.example,b.example": URL rejected: Bad hostname)"},
      {"http://host:99999",
       R"(S "http://host:99999": URL rejected: Port number was not a decimal number between 0 and 65535)"},
      {"http://::1:8443", R"(S "http://::1:8443": URL rejected: No host present)"},
      {"http://fe80::1",
       R"(S "http://fe80::1": URL rejected: Port number was not a decimal number between 0 and 65535)"},
      {"http://[::1", R"(S "http://[::1": URL rejected: Bad IPv6 address)"},
      // A host libcurl rewrites is not the host the text shows.
      {"http://0x7f.1:9",
       R"(S "http://0x7f.1:9": the HTTP client reads its host as "127.0.0.1": write it so)"},
      {"http://127.1",
       R"(S "http://127.1": the HTTP client reads its host as "127.0.0.1": write it so)"},
      {"http://%31%32%37.0.0.1:9",
       R"(S "http://%31%32%37.0.0.1:9": the HTTP client reads its host as "127.0.0.1": write it so)"},
      {"http://[0:0::1]:9",
       R"(S "http://[0:0::1]:9": the HTTP client reads its host as "[::1]": write it so)"},
      {"http://[fe80::1%25eth0]:9",
       R"(S "http://[fe80::1%25eth0]:9": the HTTP client reads its host as "[fe80::1]": write it so)"},
      // A host that libcurl looks up as its raw bytes where the URL Standard (a browser, and the
      // person who reads it) reads another, or none: beyond ASCII, invisible, full-width.
      {"https://bücher.example",
       R"(S "https://bücher.example": the HTTP client reads its host as "bücher.example" and a browser as "xn--bcher-kva.example": write it so)"},
      {"https://b%C3%BCcher.example",
       R"(S "https://b%C3%BCcher.example": the HTTP client reads its host as "bücher.example" and a browser as "xn--bcher-kva.example": write it so)"},
      {"http://FAẞ.de",
       R"(S "http://FAẞ.de": the HTTP client reads its host as "FAẞ.de" and a browser as "xn--fa-hia.de": write it so)"},
      {"http://local\u200bhost:9",
       R"(S "http://local\u{200b}host:9": the HTTP client reads its host as "local\u{200b}host" and a browser as "localhost": write it so)"},
      {"http://１２７.０.０.１:9",
       R"(S "http://１２７.０.０.１:9": the HTTP client reads its host as "１２７.０.０.１" and a browser as "127.0.0.1": write it so)"},
      {"http://local\u00a0host:9",
       R"(S "http://local\u{a0}host:9": the HTTP client reads its host as "local\u{a0}host" and a browser reads no host in it)"},
      {"http://1.2.3.4.5",
       R"(S "http://1.2.3.4.5": the HTTP client reads its host as "1.2.3.4.5" and a browser reads no host in it)"},
      {"HTTP://host", "S must be an http(s) URL"},
      {"http://Host.Example:8443/", ""},
      {"http://host:", ""},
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
      {"https://host\u0085x",
       R"(S "https://host\u{85}x": a blank or a control character does not belong in a server URL)"},
      {"https://host/\u009b31m",
       R"(S "https://host/\u{9b}31m": a blank or a control character does not belong in a server URL)"},
      // libcurl reads "bob:1234" as a host and a port, the person who typed it a user name and a
      // password: nothing is sent to the text, and all up to its last "@" is hidden.
      {"http://bob:1234#pw@orvelle.example:8443",
       R"(S "http://***@orvelle.example:8443": a fragment does not belong in a server URL)"},
      {"http://bob:1234?pw@orvelle.example:8443",
       R"(S "http://***@orvelle.example:8443": a query does not belong in a server URL)"},
      {"https://host/?x=pw@y", R"(S "https://***@y": a query does not belong in a server URL)"},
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

// A text the transport's libcurl reads is shown as it reads it: its login hidden, and the host
// shown is the host contacted, also where an "@" stands after it. Of any other text, whatever a
// browser or the person who typed it could read as a login is hidden: all from the first "//" to
// the last "@", or from the start; a text without "@" is shown as it is.
TEST(ServerUrl, TheShownFormHidesEveryLogin) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://api.example.com:8443/base", "https://api.example.com:8443/base"},
      {"http://olduser:PW@host", "http://***@host"},
      {"http://u:PW\\@host/", "http://***@host/"},
      {"http:///u:PW@host", "http://***@host"},
      {"u:PW@host:8443", "***@host:8443"},
      // The scheme and the one slash libcurl read stay: without them it would read no port.
      {"http:/u:PW@h:/x//y", "http:/***@h:/x//y"},
      // An "@" after the host is the path's, the query's or the fragment's: the host shown is the
      // one libcurl contacts.
      {"http://[::1]:9/@decoy.example", "http://[::1]:9/@decoy.example"},
      {"http://alice:PW@[::1]:9/@decoy.example", "http://***@[::1]:9/@decoy.example"},
      {"https://alice:PW@host/p@q?x@y#z@w", "https://***@host/p@q?x@y#z@w"},
      {"http://host/?u:PW@x", "http://host/?u:PW@x"},
      {"host:8443/x@y", "host:8443/x@y"},
      {"x:PW@h//y@z", "***@h//y@z"},
      // libcurl ends the login at "/", "?" or "#", the person who typed it did not: libcurl
      // refuses these, and all up to the last "@" is hidden.
      {"http://a@b@host:1/p@q", "http://***@q"},
      {"http://user:pa/ss@host:8443", "http://***@host:8443"},
      {"http://user:pa?ss@host:8443", "http://***@host:8443"},
      {"http://user:s3cr3t#x@host:8443", "http://***@host:8443"},
      {"http://bob:s3cret#1@proxy.example:3128", "http://***@proxy.example:3128"},
      {"http://bob:s3 cret@proxy.example:3128", "http://***@proxy.example:3128"},
      {"http://bob:s3@cret@proxy.example:3128", "http://***@proxy.example:3128"},
      {"htp://bob:s3cret@proxy.example:3128", "htp://***@proxy.example:3128"},
      {"http://bob:s3cret@[proxy.example]:3128", "http://***@[proxy.example]:3128"},
      {"http://bob:s3cret@:3128", "http://***@:3128"},
      // A browser drops a tab or line feed anywhere, and blanks and C0 characters around the URL.
      {"http://\t/alice:PW@127.0.0.1:9", "http://***@127.0.0.1:9"},
      {"http:/\t/alice:PW@127.0.0.1:9", "***@127.0.0.1:9"},
      {" http://alice:PW@host", " http://***@host"},
      {"\x01http://alice:PW@host", "\x01http://***@host"},
      {"ht\ntp://alice:PW@host", "ht\ntp://***@host"},
      {"http:\\/alice:PW@host", "***@host"},
      {"http:alice:PW@host", "***@host"},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(shown_url(text), shown) << text;
}

// A reader's message shows each URL it quotes in its shown form, also one the reader cut short
// at the end of its message; URLs with nothing to hide, and texts that merely begin like one,
// are left as they stand.
TEST(ServerUrl, AReadersMessageShowsEveryUrlInItsShownForm) {
  const std::vector<std::string> texts = {"https://platform.example:8443/api",
                                          "http://bob:s3cret#1@proxy.example:3128",
                                          "htp://ann:PW@proxy.example",
                                          "htp://bob:1234#PW@proxy.example:3128"};
  std::vector<ShownUrl> urls;
  for (const auto& text : texts) urls.push_back({text, shown_refused_url(text)});
  const std::string syntax = "Unsupported proxy syntax in '";
  struct Case {
    std::string text;
    bool cut_off;
    std::string shown;
  };
  const Case cases[] = {
      {syntax + texts[1] + "': Port number was not a decimal number between 0 and 65535", false,
       syntax + "http://***@proxy.example:3128': Port number was not a decimal number between 0 "
                "and 65535"},
      {"Unsupported proxy scheme for '" + texts[2] + "'", false,
       "Unsupported proxy scheme for 'htp://***@proxy.example'"},
      {"Unsupported proxy scheme for '" + texts[3] + "'", false,
       "Unsupported proxy scheme for 'htp://***@proxy.example:3128'"},
      {texts[1] + " and " + texts[1], false,
       "http://***@proxy.example:3128 and http://***@proxy.example:3128"},
      {"Failed to connect to platform.example port 8443", false,
       "Failed to connect to platform.example port 8443"},
      // Cut short in the password, or just after the scheme's slashes.
      {syntax + "http://bob:s3c", true, syntax + "http://***@proxy.example:3128"},
      {syntax + "http://", true, syntax + "http://"},
      {syntax + "http://b", true, syntax + "http://***@proxy.example:3128"},
      // Not cut: the end stands as it is.
      {syntax + "http://bob:s3c", false, syntax + "http://bob:s3c"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_urls_shown(c.text, urls, c.cut_off), c.shown) << c.text;
}

// A text the program refuses or cannot use is sent nowhere: whatever any reader could take for a
// login is hidden, up to the last "@", also where libcurl would read a host and port before it.
// A server listing shows a text it would send to as shown_url does, any other as refused.
TEST(ServerUrl, ARefusedTextIsShownMaskedToItsLastAt) {
  const std::pair<std::string, std::string> refused[] = {
      {"http://bob:1234#hunter2@orvelle.example:8443", "http://***@orvelle.example:8443"},
      {"htp://bob:1234#hunter2@proxy.example:3128", "htp://***@proxy.example:3128"},
      {"http://a@b@host:1/p@q", "http://***@q"},
      {"x:PW@h//y@z", "***@z"},
      {"bob:PW@proxy:3128", "***@proxy:3128"},
      {"https://host/no-login", "https://host/no-login"},
      {"", ""},
  };
  for (const auto& [text, shown] : refused) EXPECT_EQ(shown_refused_url(text), shown) << text;

  const std::pair<std::string, std::string> servers[] = {
      {"http://bob:1234#hunter2@orvelle.example:8443", "http://***@orvelle.example:8443"},
      {"http://bob:1234?hunter2@orvelle.example:8443", "http://***@orvelle.example:8443"},
      {"http://user:hunter2@orvelle.example", "http://***@orvelle.example"},
      // Sent to: the host shown is the host contacted.
      {"http://127.0.0.1:9/@decoy.example", "http://127.0.0.1:9/@decoy.example"},
      {"https://orvelle.example:8443", "https://orvelle.example:8443"},
  };
  for (const auto& [text, shown] : servers) EXPECT_EQ(shown_server_url(text), shown) << text;
}

// A "//" ends a scheme only right after one: a proxy written without a scheme, whose password
// holds "//" (as random Base64 ones do), or a scheme written otherwise before the login, keeps
// nothing of its login in view on any road a text is shown by. Only a scheme as the URL Standard
// reads one, then "://", stands before the mask, and a browser reads it as that scheme.
TEST(ServerUrl, ALoginHoldingTwoSlashesIsHiddenWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"bob:Xq//Zk9@proxy.example:3128", "***@proxy.example:3128"},
      {"bob:Xq//Zk9@proxy.example:3128/p@q", "***@q"},
      {"bob:Xq//Zk9@", "***@"},
      {"http:/bob:Xq//Zk9@proxy.example:3128", "***@proxy.example:3128"},
      {"http:bob:Xq//Zk9@proxy.example:3128", "***@proxy.example:3128"},
      {"http:\t//bob:Xq//Zk9@proxy.example:3128", "***@proxy.example:3128"},
      {"1http://bob:Xq//Zk9@proxy.example:3128", "***@proxy.example:3128"},
      {"bob:x://Zk9@proxy.example:3128", "***@proxy.example:3128"},
      {"b_b://Zk9@proxy.example:3128", "***@proxy.example:3128"},
      {"http://bob:Xq//Zk9@proxy.example:3128", "http://***@proxy.example:3128"},
      {"HTTP://bob:Xq//Zk9@proxy.example:3128", "HTTP://***@proxy.example:3128"},
      {"socks5h://bob:Xq//Zk9@proxy.example:1080", "socks5h://***@proxy.example:1080"},
      {"svn+ssh.x-y://bob:Xq//Zk9@h", "svn+ssh.x-y://***@h"},
      {" \x01http://bob:Xq//Zk9@h", " \x01http://***@h"},
      {"ht\ttp://bob:Xq//Zk9@h", "ht\ttp://***@h"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(shown_refused_url(text), shown) << text;
    // Every form a text is shown in: a message, a listing or help, a reader's own message, also
    // one cut short.
    const std::vector<ShownUrl> urls = {{text, shown_refused_url(text)}};
    const std::string quoted = "Unsupported proxy syntax in '" + text + "'";
    for (const std::string& form :
         {shown_url(text), shown_server_url(text), server_url_fault("S", text).value_or(""),
          with_urls_shown(quoted, urls, false),
          with_urls_shown(quoted.substr(0, quoted.size() - 20), urls, true)}) {
      for (const std::string part : {"bob", "Xq", "Zk9"}) {
        EXPECT_EQ(form.find(part), std::string::npos) << part << " of " << text << ": " << form;
      }
    }
    // What stands before the mask is a scheme for a browser: it reads a host right after it.
    const std::string kept = shown.substr(0, shown.find("***"));
    if (!kept.empty()) {
      const auto read = url::parse(kept + "h/");
      ASSERT_TRUE(read) << kept;
      EXPECT_EQ(read->host, "h") << kept;
    }
  }
}

}  // namespace
}  // namespace ov::url
