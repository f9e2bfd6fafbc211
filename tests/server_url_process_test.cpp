// Every URL a token is sent to is read by the HTTP client's own URL parser before any request:
// one table of texts that name one host while the client would reach another, or that the
// client would reject, through every road a URL comes in by (login, ORVELLECTL_SERVER, a saved
// context, --agent-url and ORVELLECTL_AGENT_URL), against a listener the texts point to.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ov/core/quote.hpp"
#include "platform_process.hpp"

namespace {

namespace fs = std::filesystem;
using ov::testing::FakePlatform;
using ov::testing::json_answer;

constexpr const char* api_token = "ovt_SENTINEL_server_url";
constexpr const char* enrol_token = "ove_SENTINEL_server_url";

class ServerUrlProcess : public ov::testing::PlatformProcessTest {
 protected:
  // The options of a run with no server, token or CA bundle from the environment.
  ov::test::ProcessOptions bare_options(std::vector<std::string> args) const {
    auto o = options(std::move(args));
    o.env.erase("ORVELLECTL_SERVER");
    o.env.erase("ORVELLECTL_TOKEN");
    o.env.erase("ORVELLECTL_CA_CERT");
    return o;
  }

  void save_context(const std::string& server) const {
    const fs::path file = home_ / "config" / "orvellectl" / "config.toml";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "current = \"hand\"\n\n[contexts.hand]\nserver = \"" << escaped(server)
                        << "\"\ntoken = \"" << api_token << "\"\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }

  // The text as a TOML basic string's content; control characters as escapes.
  static std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '\\' || c == '"') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
      } else {
        out += c;
      }
    }
    return out;
  }
};

TEST_F(ServerUrlProcess, NoTokenGoesWhereTheTextDoesNotSay) {
  FakePlatform listener(FakePlatform::Options{.tls = false});
  listener.on("GET", "/api/v1/me", json_answer(R"({"display_name":"Ada"})"));
  listener.on("GET", "/api/v1/agents", json_answer(R"({"items":[]})"));
  listener.on("POST", "/agent/v1/orvelle-agent/enroll",
              json_answer(R"({"token":"agent-credential","instance_id":"i-1"})"));
  const std::string port = std::to_string(listener.port());
  const std::string host = "127.0.0.1:" + port;
  struct Case {
    std::string url;
    std::string fault;  // after the source; empty: the URL is used
  };
  const std::string third = ": a third slash after the scheme does not belong in a server URL";
  const std::string reads_as = ": the HTTP client reads its host as \"127.0.0.1\": write it so";
  std::vector<Case> cases = {
      {"http:///platform.example@" + host, "\"http://***@" + host + "\"" + third},
      {"http:///" + host, "\"http:///" + host + "\"" + third},
      {"http://platform.example\\@" + host,
       "\"http://***@" + host + "\": a backslash does not belong in a server URL"},
      {"http://platform.example:pw@" + host,
       "\"http://***@" + host + "\": a user name or password does not belong in a server URL"},
      {"http://@" + host,
       "\"http://***@" + host + "\": a user name or password does not belong in a server URL"},
      {"http://:" + port, "\"http://:" + port + "\": URL rejected: No host present"},
      {"http://::1:" + port, "\"http://::1:" + port + "\": URL rejected: No host present"},
      {"http://[0:0:0:0:0:ffff:7f00:1]:" + port,
       "\"http://[0:0:0:0:0:ffff:7f00:1]:" + port +
           "\": the HTTP client reads its host as \"[::ffff:127.0.0.1]\": write it so"},
      {"http://platform.example," + host,
       "\"http://platform.example," + host + "\": URL rejected: Bad hostname"},
      {"http://127.0.0.1:99999",
       "\"http://127.0.0.1:99999\": URL rejected: Port number was not a decimal number between "
       "0 and 65535"},
      {"http://%31%32%37.0.0.1:" + port, "\"http://%31%32%37.0.0.1:" + port + "\"" + reads_as},
      {"http://2130706433:" + port, "\"http://2130706433:" + port + "\"" + reads_as},
      {"http://" + host + "?", "\"http://" + host + "?\": a query does not belong in a server URL"},
      {"http://" + host, ""},
  };
  // Hosts that libcurl, built without IDN, looks up as their raw bytes, where a browser and a
  // person read localhost or 127.0.0.1 (or, for a blank, no host at all): the form to write is
  // named where there is one.
  struct Unseen {
    std::string written;
    std::string shown;    // quoted
    std::string browser;  // the URL Standard's host; empty: none
  };
  const Unseen unseen[] = {
      {"local\u200Bhost", "local\\u{200b}host", "localhost"},     // zero-width space
      {"local\u200Chost", "local\\u{200c}host", ""},              // zero-width non-joiner
      {"local\u00ADhost", "local\\u{ad}host", "localhost"},       // soft hyphen
      {"local\u2060host", "local\\u{2060}host", "localhost"},     // word joiner
      {"\uFEFFlocalhost", "\\u{feff}localhost", "localhost"},     // byte-order mark
      {"local\u00A0host", "local\\u{a0}host", ""},                // no-break space
      {"local\u3000host", "local\\u{3000}host", ""},              // ideographic space
      {"local\u2028host", "local\\u{2028}host", ""},              // line separator
      {"ｌｏｃａｌｈｏｓｔ", "ｌｏｃａｌｈｏｓｔ", "localhost"},  // full width
      {"１２７.０.０.１", "１２７.０.０.１", "127.0.0.1"},
      {"127。0。0。1", "127。0。0。1", "127.0.0.1"},  // ideographic full stops
      {"127．0．0．1", "127．0．0．1", "127.0.0.1"},  // full-width full stops
      {"bücher.example", "bücher.example", "xn--bcher-kva.example"},
  };
  for (const auto& u : unseen) {
    const std::string url = "http://" + u.written + ":" + port;
    const std::string reads = ": the HTTP client reads its host as \"" + u.shown + "\"";
    cases.push_back(
        {url, "\"http://" + u.shown + ":" + port + "\"" + reads +
                  (u.browser.empty() ? " and a browser reads no host in it"
                                     : " and a browser as \"" + u.browser + "\": write it so")});
  }
  const std::string way_out =
      "; replace it with `orvellectl login --name hand --server URL`, or choose another with "
      "`orvellectl context use NAME`";
  for (const auto& c : cases) {
    const bool passes = c.fault.empty();
    struct Road {
      std::string name;
      ov::test::ProcessOptions options;
      int refused_code;
      std::string err;
      std::string sent_token;
    };
    std::vector<Road> roads;
    auto login = bare_options({"login", "--server", c.url});
    login.input = std::string(api_token) + "\n";
    roads.push_back({"login", login, 2, "error: --server " + c.fault + "\n", api_token});
    auto env = bare_options({"agents"});
    env.env["ORVELLECTL_SERVER"] = c.url;
    env.env["ORVELLECTL_TOKEN"] = api_token;
    roads.push_back(
        {"ORVELLECTL_SERVER", env, 2, "error: ORVELLECTL_SERVER " + c.fault + "\n", api_token});
    roads.push_back({"saved context", bare_options({"agents"}), 1,
                     "error: context hand: server " + c.fault + way_out + "\n", api_token});
    const std::vector<std::string> enroll{"agent",
                                          "enroll",
                                          "orvelle-agent",
                                          "--token",
                                          enrol_token,
                                          "--hostname",
                                          "h1",
                                          "--out",
                                          (work() / "out").string(),
                                          "--root",
                                          (work() / "root").string()};
    auto flag = bare_options(enroll);
    flag.args.insert(flag.args.end(), {"--agent-url", c.url});
    roads.push_back({"--agent-url", flag, 2, "error: --agent-url " + c.fault + "\n", enrol_token});
    auto agent_env = bare_options(enroll);
    agent_env.env["ORVELLECTL_AGENT_URL"] = c.url;
    roads.push_back({"ORVELLECTL_AGENT_URL", agent_env, 2,
                     "error: ORVELLECTL_AGENT_URL " + c.fault + "\n", enrol_token});

    for (const auto& road : roads) {
      const std::string where = road.name + " " + c.url;
      fs::remove_all(home_ / "config");
      fs::remove(work() / "out");
      if (road.name == "saved context") save_context(c.url);
      const auto r = ov::test::run_process(ORVELLECTL_BIN, road.options);
      const auto sent = listener.requests();
      listener.clear_requests();
      if (passes) {
        EXPECT_EQ(r.exit_code, 0) << where << ": " << r.err;
        ASSERT_EQ(sent.size(), 1u) << where;
        EXPECT_EQ(sent[0].header("authorization"), "Bearer " + road.sent_token) << where;
        continue;
      }
      EXPECT_EQ(r.exit_code, road.refused_code) << where << ": " << r.err;
      EXPECT_EQ(r.err, road.err) << where;
      EXPECT_TRUE(sent.empty()) << where;
      EXPECT_EQ(r.out.find("pw"), std::string::npos) << where;
      EXPECT_EQ(r.err.find("pw"), std::string::npos) << where;
      // Nothing was saved for a refused login.
      if (road.name == "login") {
        EXPECT_FALSE(fs::exists(home_ / "config")) << where;
      }
      EXPECT_FALSE(fs::exists(work() / "out")) << where;
    }
  }
  EXPECT_TRUE(take_requests().empty());
}

// A password is never shown, wherever a server or agent URL text is shown: whatever reads the
// text (libcurl ends the login at "/", "?" or "#", a browser drops tabs and line feeds and the
// blanks and C0 characters around it, and the person typed what they typed), the refusal on every
// road, `context list` of a saved context and a help page's [env: …] hide everything up to the
// last "@".
TEST_F(ServerUrlProcess, NoPasswordIsShownOnAnyRoad) {
  FakePlatform listener(FakePlatform::Options{.tls = false});
  const std::string host = "127.0.0.1:" + std::to_string(listener.port());
  const std::string secret = "hunter2";
  const std::vector<std::string> texts = {
      "http://alice:pa/" + secret + "@" + host, "http://alice:pa?" + secret + "@" + host,
      "http://alice:" + secret + "#x@" + host,  "http://\t/alice:" + secret + "@" + host,
      "http://\n/alice:" + secret + "@" + host, "http://\r/alice:" + secret + "@" + host,
      "http:/\t/alice:" + secret + "@" + host,  " http://alice:" + secret + "@" + host,
      "\thttp://alice:" + secret + "@" + host,  "\x01http://alice:" + secret + "@" + host,
      "ht\ttp://alice:" + secret + "@" + host,  "ht\ntp://alice:" + secret + "@" + host,
      "http:\\/alice:" + secret + "@" + host,   "http:alice:" + secret + "@" + host,
      "http://alice:" + secret + "@" + host,
      // Read by libcurl as the host bob on port 1234, a fragment or a query after it: refused,
      // and shown masked all the same.
      "http://bob:1234#" + secret + "@" + host, "http://bob:1234?" + secret + "@" + host,
      // A "//" inside the login, with no scheme or a scheme written otherwise before it.
      "alice:" + secret + "//x@" + host, "http:/alice:" + secret + "//x@" + host,
      "http:alice:" + secret + "//x@" + host,
  };
  const std::vector<std::string> enroll{"agent",   "enroll",    "orvelle-agent",
                                        "--token", enrol_token, "--hostname",
                                        "h1",      "--out",     (work() / "out").string()};
  for (const auto& text : texts) {
    struct Road {
      std::string name;
      ov::test::ProcessOptions options;
      int exit_code;
    };
    std::vector<Road> roads;
    auto login = bare_options({"login", "--server", text});
    login.input = std::string(api_token) + "\n";
    roads.push_back({"login", login, 2});
    auto env = bare_options({"agents"});
    env.env["ORVELLECTL_SERVER"] = text;
    env.env["ORVELLECTL_TOKEN"] = api_token;
    roads.push_back({"ORVELLECTL_SERVER", env, 2});
    roads.push_back({"saved context", bare_options({"agents"}), 1});
    roads.push_back({"context list", bare_options({"context", "list"}), 0});
    roads.push_back({"context list json", bare_options({"context", "list", "-o", "json"}), 0});
    roads.push_back({"enrolment from the saved context", bare_options(enroll), 1});
    auto flag = bare_options(enroll);
    flag.args.insert(flag.args.end(), {"--agent-url", text});
    roads.push_back({"--agent-url", flag, 2});
    auto agent_env = bare_options(enroll);
    agent_env.env["ORVELLECTL_AGENT_URL"] = text;
    roads.push_back({"ORVELLECTL_AGENT_URL", agent_env, 2});
    auto help = bare_options({"agent", "enroll", "--help"});
    help.env["ORVELLECTL_AGENT_URL"] = text;
    roads.push_back({"help", help, 0});
    for (const auto& road : roads) {
      const std::string where = road.name + " " + ov::quoted(text);
      fs::remove_all(home_ / "config");
      save_context(text);
      const auto r = ov::test::run_process(ORVELLECTL_BIN, road.options);
      EXPECT_EQ(r.exit_code, road.exit_code) << where << ": " << r.err;
      EXPECT_EQ(r.out.find(secret), std::string::npos) << where << ": " << r.out;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << where << ": " << r.err;
      EXPECT_FALSE(fs::exists(work() / "out")) << where;
    }
    EXPECT_TRUE(listener.requests().empty()) << ov::quoted(text);
    listener.clear_requests();
  }
}

// An "@" after the host is the path's: the URL holds no login, and every message, `login`'s
// line and `context list` show it whole, so the host shown is the host the token goes to.
TEST_F(ServerUrlProcess, TheHostShownIsTheHostContacted) {
  FakePlatform listener(FakePlatform::Options{.tls = false});
  listener.on("GET", "/@decoy.example/api/v1/me", json_answer(R"({"display_name":"Ada"})"));
  const std::string server = listener.url() + "/@decoy.example";

  auto login = bare_options({"login", "--server", server});
  login.input = std::string(api_token) + "\n";
  auto r = ov::test::run_process(ORVELLECTL_BIN, login);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "logged in to " + server + " as Ada; context 127.0.0.1\n");
  auto sent = listener.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/@decoy.example/api/v1/me");
  EXPECT_EQ(sent[0].header("authorization"), std::string("Bearer ") + api_token);

  r = ov::test::run_process(ORVELLECTL_BIN, bare_options({"context", "list"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(server), std::string::npos) << r.out;
  r = ov::test::run_process(ORVELLECTL_BIN, bare_options({"context", "list", "-o", "json"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\"" + server + "\""), std::string::npos) << r.out;

  // Refused by the platform, and unreachable: both messages name the host contacted.
  listener.on("GET", "/@decoy.example/api/v1/me", json_answer(R"({"error":"unauthorized"})", 401));
  r = ov::test::run_process(ORVELLECTL_BIN, login);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("error: " + server + " did not accept the token: ")) << r.err;
  const std::string closed = "http://127.0.0.1:1/@decoy.example";
  auto env = bare_options({"agents"});
  env.env["ORVELLECTL_SERVER"] = closed;
  env.env["ORVELLECTL_TOKEN"] = api_token;
  r = ov::test::run_process(ORVELLECTL_BIN, env);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("error: GET " + closed + "/api/v1/agents")) << r.err;
  for (const auto& text : {r.out, r.err}) EXPECT_EQ(text.find("***"), std::string::npos) << text;
}

// A proxy URL from the environment that the HTTP client cannot use is quoted in its message:
// on every road a request takes (login, a command, an enrolment), the message shows it without
// its password, and nothing is sent.
TEST_F(ServerUrlProcess, NoProxyPasswordIsShownOnAnyRoad) {
  FakePlatform listener(FakePlatform::Options{.tls = false});
  const std::string secret = "hunter2";
  const std::vector<std::pair<std::string, std::string>> proxies = {
      {"http://bob:" + secret + "#1@proxy.example:3128",
       "Unsupported proxy syntax in 'http://***@proxy.example:3128'"},
      {"http://bob:" + secret + " 1@proxy.example:3128",
       "Unsupported proxy syntax in 'http://***@proxy.example:3128'"},
      {"htp://bob:" + secret + "@proxy.example:3128",
       "Unsupported proxy scheme for 'htp://***@proxy.example:3128'"},
      {"htp://bob:1234#" + secret + "@proxy.example:3128",
       "Unsupported proxy scheme for 'htp://***@proxy.example:3128'"},
      // Written without a scheme, or with one written otherwise, a password holding "//".
      {"bob:" + secret + "//x@proxy.example:3128",
       "Unsupported proxy syntax in '***@proxy.example:3128'"},
      {"http:/bob:" + secret + "//x@proxy.example:3128",
       "Unsupported proxy syntax in '***@proxy.example:3128'"},
  };
  for (const char* variable : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
    for (const auto& [proxy, shown] : proxies) {
      std::vector<std::pair<std::string, ov::test::ProcessOptions>> roads;
      auto login = bare_options({"login", "--server", listener.url()});
      login.input = std::string(api_token) + "\n";
      roads.emplace_back("login", login);
      auto command = bare_options({"agents"});
      command.env["ORVELLECTL_SERVER"] = listener.url();
      command.env["ORVELLECTL_TOKEN"] = api_token;
      roads.emplace_back("command", command);
      roads.emplace_back("enrolment",
                         bare_options({"agent", "enroll", "orvelle-agent", "--token", enrol_token,
                                       "--hostname", "h1", "--agent-url", listener.url(), "--out",
                                       (work() / "out").string()}));
      for (auto& [road, o] : roads) {
        const std::string where = road + " " + variable + "=" + proxy;
        o.env[variable] = proxy;
        const auto r = ov::test::run_process(ORVELLECTL_BIN, o);
        EXPECT_EQ(r.exit_code, 1) << where << ": " << r.err;
        EXPECT_NE(r.err.find(shown), std::string::npos) << where << ": " << r.err;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << where << ": " << r.err;
        EXPECT_EQ(r.out.find(secret), std::string::npos) << where << ": " << r.out;
        EXPECT_FALSE(fs::exists(work() / "out")) << where;
      }
    }
  }
  EXPECT_TRUE(listener.requests().empty());
}

}  // namespace
