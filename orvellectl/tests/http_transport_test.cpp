/*
 * Tests HttpTransport against a TLS FakePlatform whose PKI files each test writes into a fresh
 * temporary directory. A test builds a transport through the fixture helpers, sends
 * api::ApiRequest values, then checks both the returned response or error text and the requests
 * the fake server recorded. Failures that happen before any connection must leave the server's
 * request list empty. Tests that go through api::send install a Sleeper to see whether a retry
 * wait was asked for. ProxyEnv changes process-wide proxy variables for one case and restores them
 * when it is destroyed.
 */
#include "ov/app/http_transport.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <vector>
#include <nlohmann/json.hpp>

#include "fake_platform.hpp"
#include "ov/commands/api.hpp"
#include "raw_answer_server.hpp"

namespace ov::http {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::FakePlatform;
using testing::json_answer;

// Fixture owning one TLS FakePlatform and a per-test directory holding the PKI files written from
// its pki(). platform_ is a member, so it is built before SetUp runs and its url and pki are ready
// there.
class HttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. If it fails,
    // the ASSERT ends SetUp and the test body does not run.
    char pattern[] = "/tmp/ov-http-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    files_ = testing::write_pki(platform_.pki(), dir_);
  }
  // Removes the directory and everything written under it, including the agent PKI subdirectory
  // made by one test.
  void TearDown() override { fs::remove_all(dir_); }

  // Wraps build_transport. On failure it records a non-fatal failure with the error text and
  // returns nullptr; otherwise it returns the built transport.
  std::shared_ptr<HttpTransport> transport(std::optional<std::string> server,
                                           std::optional<std::string> token,
                                           std::optional<fs::path> ca, TransportOptions o = {}) {
    auto t = build_transport(std::move(server), std::move(token), std::move(ca), o);
    EXPECT_TRUE(t) << t.error().full_text();
    return t ? *t : nullptr;
  }
  // The usual setup for a request that should reach the server: the fixture's own CA and the token
  // ovt_secret.
  std::shared_ptr<HttpTransport> trusted() {
    return transport(platform_.url(), "ovt_secret", files_.ca_cert);
  }
  // The ofstream temporary is flushed and closed at the end of the full expression, before the
  // path is returned and read.
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  // Sets only the path. Every other field keeps ApiRequest's defaults, and the recorded requests
  // show the default method goes out as GET.
  static api::ApiRequest get(std::string path) {
    api::ApiRequest r;
    r.path = std::move(path);
    return r;
  }

  FakePlatform platform_;
  fs::path dir_;
  testing::PkiFiles files_;
};

TEST_F(HttpTransportTest, SendsAnAuthorisedRequestAndReturnsTheAnswer) {
  Answer answer = json_answer(R"({"display_name":"Ada"})");
  answer.headers.emplace_back("X-Request-Id", "r-1");
  // A value with escaped high bytes, which the checks below expect to come back as an empty
  // string.
  answer.headers.emplace_back("X-Odd", "caf\xc3\xa9");
  platform_.on("GET", "/api/v1/me", answer);
  // The trailing slashes are dropped from the server URL, as server() returning the bare url
  // shows.
  auto t = transport(platform_.url() + "//", "ovt_secret", files_.ca_cert);
  EXPECT_EQ(t->server(), platform_.url());

  auto request = get("/api/v1/me?x=1");
  // The caller's own authorization header is sent in addition to the transport's bearer token,
  // which comes first.
  request.headers = {{"accept", "application/json"}, {"authorization", "Basic other"}};
  const auto response = t->send(request);
  ASSERT_TRUE(response) << response.error().full_text();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"display_name":"Ada"})");
  // Header names come back in lower case. The map keeps the first value of each name.
  std::map<std::string, std::string> headers(response->headers.begin(), response->headers.end());
  EXPECT_EQ(headers["x-request-id"], "r-1");
  EXPECT_EQ(headers["x-odd"], "");
  EXPECT_EQ(headers["content-type"], "application/json");

  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "GET");
  // The query string goes to the server untouched as part of the target.
  EXPECT_EQ(r.target, "/api/v1/me?x=1");
  EXPECT_EQ(r.header_values("authorization"),
            (std::vector<std::string>{"Bearer ovt_secret", "Basic other"}));
  EXPECT_EQ(r.header("user-agent"), "orvellectl/1.0.0-rc.8");
  EXPECT_EQ(r.header("accept"), "application/json");
  // A GET without a body gets no content-type. A request without an identity presents no client
  // certificate.
  EXPECT_FALSE(r.header("content-type"));
  EXPECT_FALSE(r.client_certificate);
}

TEST_F(HttpTransportTest, BodiesMethodsAndDefaultHeaders) {
  auto t = trusted();
  api::ApiRequest post = get("/api/v1/things");
  post.method = api::Method::POST;
  // The recorded request must carry the whole 5000-byte body and, as checked below, no expect
  // header.
  post.body = std::string(5000, 'x');
  post.headers = {{"content-type", "application/json"}};
  ASSERT_TRUE(t->send(post));
  // A POST with no body must still send content-length 0 and no content-type.
  api::ApiRequest bare = get("/api/v1/things/1");
  bare.method = api::Method::POST;
  ASSERT_TRUE(t->send(bare));
  // Reusing bare changes only the method. A DELETE without a body reaches the server with an empty
  // body.
  bare.method = api::Method::DELETE;
  ASSERT_TRUE(t->send(bare));

  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, std::string(5000, 'x'));
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_FALSE(requests[0].header("expect"));
  EXPECT_EQ(requests[0].header("accept"), "*/*");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].header("content-length"), "0");
  EXPECT_FALSE(requests[1].header("content-type"));
  EXPECT_EQ(requests[2].method, "DELETE");
  EXPECT_EQ(requests[2].body, "");
}

TEST_F(HttpTransportTest, AnyStatusIsAResponseAndRedirectsAreNotFollowed) {
  Answer moved;
  moved.status = 302;
  // The redirect points back at the same server, so following it would show up as a third recorded
  // request.
  moved.headers = {{"location", platform_.url() + "/elsewhere"}};
  platform_.on("GET", "/api/v1/moved", moved);
  // A 500 answer is still a successful send; its status and body are returned as data.
  platform_.on("GET", "/api/v1/broken", json_answer(R"({"title":"boom"})", 500));
  auto t = trusted();
  auto r = t->send(get("/api/v1/moved"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  r = t->send(get("/api/v1/broken"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body, R"({"title":"boom"})");
  EXPECT_EQ(platform_.requests().size(), 2u);  // nothing went to /elsewhere
}

TEST_F(HttpTransportTest, DotSegmentsReachTheServerAsSent) {
  auto t = trusted();
  // The path holds . and .. segments, and the test expects them to reach the server without being
  // normalised.
  ASSERT_TRUE(t->send(get("/api/v1/specs/./a/../b")));
  EXPECT_EQ(platform_.requests().at(0).target, "/api/v1/specs/./a/../b");
}

TEST_F(HttpTransportTest, MissingServerOrTokenFailsBeforeSending) {
  struct Case {
    std::optional<std::string> server, token;
    const char* message;
  };
  // A missing server is reported before a missing token: the second case has a token and still
  // gets the server message.
  const Case cases[] = {
      {std::nullopt, std::nullopt,
       "no server: run `orvellectl login --server URL`, or set ORVELLECTL_SERVER"},
      {std::nullopt, "ovt_x",
       "no server: run `orvellectl login --server URL`, or set ORVELLECTL_SERVER"},
      {platform_.url(), std::nullopt,
       "no API token: run `orvellectl login`, or set ORVELLECTL_TOKEN"},
  };
  for (const auto& c : cases) {
    // Building succeeds with these gaps. The failure is expected only when sending.
    auto t = transport(c.server, c.token, files_.ca_cert);
    const auto r = t->send(get("/api/v1/me"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full_text(), c.message);
  }
  // An agent request with an empty AgentTarget and no server has nowhere to go.
  auto t = transport(std::nullopt, std::nullopt, std::nullopt);
  api::ApiRequest agent = get("/agent/v1/x");
  agent.agent = api::AgentTarget{};
  EXPECT_EQ(t->send(agent).error().full_text(), "no agent URL");
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(HttpTransportTest, InvalidHeadersFailWithTheRequestContextAndSendNothing) {
  auto t = trusted();
  // A CR LF inside a value, a space in a name, an empty name, and a NUL byte kept by the length-3
  // string constructor.
  const std::pair<std::string, std::string> bad[] = {
      {"x-a", "v\r\nx-injected: 1"}, {"x a", "v"}, {"", "v"}, {"x-a", std::string("v\0w", 3)}};
  for (const auto& header : bad) {
    auto request = get("/api/v1/me");
    request.headers = {header};
    const auto r = t->send(request);
    ASSERT_FALSE(r);
    const std::string text = r.error().full_text();
    // The error starts with the method and full URL. It must not echo the text that followed the
    // CR LF.
    EXPECT_TRUE(text.starts_with("GET " + platform_.url() + "/api/v1/me: invalid ")) << text;
    EXPECT_EQ(text.find("x-injected"), std::string::npos);
  }
  // A space in the path is refused as well. Because no case sent anything, the server's list stays
  // empty.
  auto request = get("/api/v1/me two");
  EXPECT_FALSE(t->send(request));
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(HttpTransportTest, UntrustedServerFailsWithTheRequestContext) {
  // No CA, and a CA from another chain; both are expected to fail certificate verification.
  for (const std::optional<fs::path>& ca :
       {std::optional<fs::path>(), std::optional<fs::path>(files_.other_ca_cert)}) {
    auto t = transport(platform_.url(), "ovt_secret", ca);
    const auto r = t->send(get("/api/v1/me"));
    ASSERT_FALSE(r);
    const std::string text = r.error().full_text();
    EXPECT_TRUE(text.starts_with("GET " + platform_.url() + "/api/v1/me: ")) << text;
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
    // The bearer token must not leak into the TLS error text.
    EXPECT_EQ(text.find("ovt_secret"), std::string::npos);
  }
}

TEST_F(HttpTransportTest, CaBundleAndIdentityFilesAreCheckedBeforeAnyConnection) {
  const fs::path key_only = write("key-only.pem", platform_.pki().client_key);
  const fs::path garbage = write("garbage.pem",
                                 "-----BEGIN CERTIFICATE-----\n!!!\n"
                                 "-----END CERTIFICATE-----\n");
  const fs::path missing = dir_ / "missing.pem";

  // A file holding only a key has no certificate block, so it is refused while building, before
  // any send.
  auto r = build_transport(platform_.url(), "ovt_x", key_only);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), key_only.string() + " holds no PEM certificate");
  r = build_transport(platform_.url(), "ovt_x", garbage);
  ASSERT_FALSE(r);
  // A certificate block whose content cannot be parsed gets the same message, with the parser's
  // detail after the colon.
  EXPECT_TRUE(r.error().full_text().starts_with(garbage.string() + " holds no PEM certificate: "));
  r = build_transport(platform_.url(), "ovt_x", missing);
  ASSERT_FALSE(r);
  // A missing file is reported with the OS error text and number.
  EXPECT_EQ(r.error().full_text(),
            "reading " + missing.string() + ": No such file or directory (os error 2)");

  // The arguments are CA, certificate and key. Either half of a client identity given alone is
  // refused.
  EXPECT_EQ(tls_client_builder(std::nullopt, files_.client_cert, std::nullopt).error().full_text(),
            "a client certificate needs both the certificate and the key");
  EXPECT_EQ(tls_client_builder(std::nullopt, std::nullopt, files_.client_key).error().full_text(),
            "a client certificate needs both the certificate and the key");
  // The server's key does not belong to the client's certificate.
  const auto mismatch = tls_client_builder(std::nullopt, files_.client_cert, files_.server_key);
  ASSERT_FALSE(mismatch);
  EXPECT_TRUE(mismatch.error().full_text().starts_with("the client certificate and key: "));
  // A consistent CA, certificate and key builds.
  EXPECT_TRUE(tls_client_builder(files_.ca_cert, files_.client_cert, files_.client_key));
}

TEST_F(HttpTransportTest, AgentRequestsCarryNoTokenAndPresentTheirIdentity) {
  // A second platform that demands a client certificate on agent paths and has its own PKI. The
  // transport trusts that CA, not the main platform's.
  FakePlatform agent_platform(
      FakePlatform::Options{.tls = true, .require_client_cert_on_agent = true});
  const auto agent_files = testing::write_pki(agent_platform.pki(), dir_ / "agent");
  agent_platform.on("POST", "/agent/v1/enroll", json_answer(R"({"ok":true})"));
  auto t = transport(platform_.url(), "ovt_secret", agent_files.ca_cert);

  api::ApiRequest request = get("/agent/v1/enroll");
  request.method = api::Method::POST;
  request.body = "{}";
  // The agent URL replaces the server for this request, and its trailing slashes are dropped like
  // the server's. There is no identity yet.
  request.agent = api::AgentTarget{agent_platform.url() + "///", std::nullopt};
  auto r = t->send(request);
  ASSERT_TRUE(r) << r.error().full_text();
  // Without a certificate the agent platform answers 401, and that is still a successful send.
  EXPECT_EQ(r->status, 401);

  // The identity pair is the certificate path, then the key path.
  request.agent->identity =
      std::make_pair(agent_files.client_cert.string(), agent_files.client_key.string());
  r = t->send(request);
  ASSERT_TRUE(r) << r.error().full_text();
  EXPECT_EQ(r->status, 200);

  const auto requests = agent_platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Neither agent request carries the bearer token.
  for (const auto& rec : requests) {
    EXPECT_EQ(rec.target, "/agent/v1/enroll");
    EXPECT_FALSE(rec.header("authorization"));
  }
  EXPECT_FALSE(requests[0].client_certificate);
  EXPECT_TRUE(requests[1].client_certificate);
  // The subject comes from the client certificate in the agent platform's PKI.
  EXPECT_EQ(requests[1].client_subject, "orvelle-agent-test");

  // Without a URL the target is the server; an unreadable identity fails the send.
  api::ApiRequest to_server = get("/agent/v1/ping");
  to_server.agent = api::AgentTarget{};
  // A fresh transport trusting the main CA, because this agent request goes to the main server.
  ASSERT_TRUE(transport(platform_.url(), "ovt_secret", files_.ca_cert)->send(to_server));
  EXPECT_EQ(platform_.requests().back().target, "/agent/v1/ping");
  EXPECT_FALSE(platform_.requests().back().header("authorization"));
  // The identity file does not exist, so the send fails with a reading error.
  to_server.agent->identity = std::make_pair((dir_ / "nope.pem").string(), "k");
  EXPECT_TRUE(t->send(to_server).error().full_text().starts_with("reading "));
}

TEST_F(HttpTransportTest, PlainHttpAndTheWholeExchangeTimeOut) {
  FakePlatform plain(FakePlatform::Options{.tls = false});
  Answer slow;
  slow.delay = std::chrono::milliseconds(1500);
  plain.on("GET", "/api/v1/slow", slow);
  // The whole exchange gets 300 ms, while the slow answer is held for 1500 ms.
  auto t = transport(plain.url(), "ovt_x", std::nullopt,
                     TransportOptions{std::chrono::milliseconds(300)});
  // An unregistered path on the plain server answers 404. This shows plain http works within the
  // same budget.
  ASSERT_EQ(t->send(get("/api/v1/fast")).value().status, 404);
  const auto r = t->send(get("/api/v1/slow"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().full_text().starts_with("GET " + plain.url() + "/api/v1/slow: "))
      << r.error().full_text();
}

TEST_F(HttpTransportTest, AnAbandonedExchangeFailsWithTheRequestContext) {
  Answer slow = json_answer("{}");
  slow.delay = std::chrono::milliseconds(1500);
  platform_.on("GET", "/api/v1/operations/1", slow);
  // A sleeper that reports Ctrl-C from its second question on.
  struct CountingSleeper : Sleeper {
    int asked = 0;
    // Returns at once, so no real time passes.
    bool sleep_for(std::chrono::milliseconds) override { return true; }
    // The first call answers false and later calls answer true, so the test sees whether the
    // transport keeps asking during a long exchange.
    bool interrupted() override { return ++asked > 1; }
  };
  auto sleeper = std::make_shared<CountingSleeper>();
  // A reference to the counter is taken before the sleeper is handed over, so it can still be read
  // after send.
  const int& asked = sleeper->asked;
  auto t = transport(platform_.url(), "ovt_x", files_.ca_cert);
  t->set_sleeper(sleeper);
  const auto r = t->send(get("/api/v1/operations/1"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(
      r.error().full_text().starts_with("GET " + platform_.url() + "/api/v1/operations/1: "))
      << r.error().full_text();
  // More than one question shows the exchange was abandoned while running, not before it started.
  EXPECT_GT(asked, 1);
}

// A send that fails before any connection fails the same way however often it is sent: the API
// layer gives up at once instead of waiting to try again. The CA bundle of a context is read
// once for every request, an agent request with a client identity too, and its failure names
// the context.
TEST_F(HttpTransportTest, ALocalFailureIsNotSentAgain) {
  // Records each requested wait and returns at once, so a retry would show up as a recorded span
  // rather than a real pause.
  struct Waits : Sleeper {
    std::vector<std::chrono::milliseconds> spans;
    bool sleep_for(std::chrono::milliseconds span) override {
      spans.push_back(span);
      return true;
    }
  };
  // Context-naming wrapper handed to explain_trust_failure. The expected text shows it wraps the
  // CA read failure.
  const auto explained = [](Error cause) {
    return Error::plain("context hand: ca_cert: " + cause.full_text());
  };
  const fs::path missing = dir_ / "gone.pem";
  const std::string gone =
      "reading " + missing.string() + ": No such file or directory (os error 2)";
  api::ApiRequest with_identity = get("/agent/v1/x");
  with_identity.agent = api::AgentTarget{
      platform_.url(), std::make_pair(files_.client_cert.string(), files_.client_key.string())};
  api::ApiRequest bad_header = get("/api/v1/me");
  bad_header.headers = {{"x-a", "1\r\nx-b: 2"}};
  struct Case {
    std::string what;
    std::shared_ptr<HttpTransport> transport;
    api::ApiRequest request;
    std::string error;
  };
  std::vector<Case> cases;
  // Unlike build_transport, deferred_transport accepts gaps and an unreadable CA, and reports them
  // when sending.
  cases.push_back({"no server", deferred_transport(std::nullopt, "ovt_x", std::nullopt),
                   get("/api/v1/me"),
                   "no server: run `orvellectl login --server URL`, or set ORVELLECTL_SERVER"});
  auto refused = deferred_transport(std::nullopt, "ovt_x", std::nullopt);
  // A refused server fails every send with exactly the text given here.
  refused->refuse_server("context hand: server refused");
  cases.push_back({"refused server", refused, get("/api/v1/me"), "context hand: server refused"});
  cases.push_back({"no token", deferred_transport(platform_.url(), std::nullopt, std::nullopt),
                   get("/api/v1/me"),
                   "no API token: run `orvellectl login`, or set ORVELLECTL_TOKEN"});
  // The same unreadable CA is tried with a plain request and with an agent request carrying an
  // identity; both get the explained error.
  for (const auto& [what, request] : {std::pair{"CA bundle", get("/api/v1/me")},
                                      std::pair{"CA bundle, identity", with_identity}}) {
    auto unreadable = deferred_transport(platform_.url(), "ovt_x", missing);
    unreadable->explain_trust_failure(explained);
    cases.push_back({what, unreadable, request, "context hand: ca_cert: " + gone});
  }
  api::ApiRequest no_key = with_identity;
  // The identity's key path is missing. This transport has no explainer, so the bare reading error
  // is expected.
  no_key.agent->identity->second = missing.string();
  cases.push_back(
      {"identity", deferred_transport(platform_.url(), "ovt_x", files_.ca_cert), no_key, gone});
  cases.push_back({"header", deferred_transport(platform_.url(), "ovt_x", files_.ca_cert),
                   bad_header,
                   "GET " + platform_.url() + "/api/v1/me: invalid value of HTTP header \"x-a\""});
  for (auto& c : cases) {
    auto waits = std::make_shared<Waits>();
    c.transport->set_sleeper(waits);
    // api::send is the retrying layer. Every case must fail with no wait recorded.
    const auto r = api::send(*c.transport, c.request);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().full_text(), c.error) << c.what;
    EXPECT_TRUE(waits->spans.empty()) << c.what;
  }
  EXPECT_TRUE(platform_.requests().empty());
}

// Sets the proxy variables of one case for the life of the guard, every other one unset.
class ProxyEnv {
 public:
  // Saves each of the eight variables that is set, unsets all eight, then sets the given one. A
  // name outside the eight would not be cleared by the destructor.
  ProxyEnv(const std::string& name, const std::string& value) {
    for (const char* each : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      if (const char* old = std::getenv(each)) saved_.emplace_back(each, old);
      ::unsetenv(each);
      unset_.emplace_back(each);
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Unsets all eight before restoring the saved ones, so a variable that was unset before stays
  // unset.
  ~ProxyEnv() {
    for (const std::string& name : unset_) ::unsetenv(name.c_str());
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ProxyEnv(const ProxyEnv&) = delete;
  ProxyEnv& operator=(const ProxyEnv&) = delete;

 private:
  std::vector<std::string> unset_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// libcurl quotes a proxy URL it cannot read or use whole in its message: the message shows it
// as every message shows a URL, whichever variable it came from and whatever the password
// holds, and the failure, which no send reached, is not sent again. A proxy that libcurl reads
// and cannot reach is a failure of the network, sent again as any other.
TEST_F(HttpTransportTest, AProxyPasswordIsNeverShownAndAnUnusableProxyIsNotTriedAgain) {
  struct Waits : Sleeper {
    std::vector<std::chrono::milliseconds> spans;
    bool sleep_for(std::chrono::milliseconds span) override {
      spans.push_back(span);
      return true;
    }
  };
  FakePlatform plain(FakePlatform::Options{.tls = false});
  const std::string secret = "s3cret";
  // The start of the message with the user part masked. Each form appends the host part it expects
  // after it.
  const std::string syntax = "Unsupported proxy syntax in 'http://***@";
  struct Form {
    std::string proxy;
    std::string shown;  // a part of the message
  };
  // Each form breaks the proxy URL with a character after the password, a bad port, a bad host, a
  // missing host, a bad scheme, or no scheme.
  const std::vector<Form> forms = {
      {"http://bob:" + secret + "#1@proxy.example:3128", syntax + "proxy.example:3128': "},
      {"http://bob:" + secret + "/1@proxy.example:3128", syntax + "proxy.example:3128': "},
      {"http://bob:" + secret + "?1@proxy.example:3128", syntax + "proxy.example:3128': "},
      {"http://bob:" + secret + "@1@proxy.example:3128", syntax + "proxy.example:3128': "},
      {"http://bob:" + secret + " 1@proxy.example:3128", syntax + "proxy.example:3128': "},
      {"http://bob:" + secret + "@proxy.example:99999", syntax + "proxy.example:99999': "},
      {"http://bob:" + secret + "@[proxy.example]:3128", syntax + "[proxy.example]:3128': "},
      {"http://bob:" + secret + "@:3128", syntax + ":3128': "},
      {"http://bob:" + secret + "@", "Unsupported proxy syntax in 'http://***@': "},
      {"htp://bob:" + secret + "@proxy.example:3128",
       "Unsupported proxy scheme for 'htp://***@proxy.example:3128'"},
      {"socks9://bob:" + secret + "@proxy.example:3128",
       "Unsupported proxy scheme for 'socks9://***@proxy.example:3128'"},
      {"bob:" + secret + "#1@proxy.example:3128",
       "Unsupported proxy syntax in '***@proxy.example:3128': "},
      // libcurl's message holds 255 bytes: a URL cut short in it is hidden all the same.
      {"http://bob:" + secret + std::string(300, 'x') + "#1@proxy.example:3128", syntax},
  };
  struct Variable {
    const char* name;
    bool tls;  // the scheme of the server it is read for
  };
  // The variable read depends on the server's scheme: http_proxy for the plain server, https_proxy
  // forms for the TLS one, and all_proxy forms for either.
  const Variable variables[] = {{"http_proxy", false}, {"https_proxy", true},
                                {"HTTPS_PROXY", true}, {"all_proxy", false},
                                {"ALL_PROXY", true}};
  for (const auto& [name, tls] : variables) {
    for (const auto& [proxy, shown] : forms) {
      const std::string what = std::string(name) + "=" + proxy;
      // The guard is destroyed at the end of each iteration, so only one variable is set per case.
      ProxyEnv env(name, proxy);
      auto t = tls ? trusted() : transport(plain.url(), "ovt_x", std::nullopt);
      auto waits = std::make_shared<Waits>();
      t->set_sleeper(waits);
      const auto r = api::send(*t, get("/api/v1/me"));
      ASSERT_FALSE(r) << what;
      const std::string text = r.error().full_text();
      EXPECT_EQ(text.find(secret), std::string::npos) << what << "\n" << text;
      // The run of x's that follows the password must not show either, even when the message cuts
      // the URL short.
      EXPECT_EQ(text.find("xxxxxxxxxx"), std::string::npos) << what << "\n" << text;
      EXPECT_NE(text.find(shown), std::string::npos) << what << "\n" << text;
      // No wait means the failure is treated as local and is not sent again.
      EXPECT_TRUE(waits->spans.empty()) << what << "\n" << text;
    }
  }
  EXPECT_TRUE(platform_.requests().empty());
  EXPECT_TRUE(plain.requests().empty());

  // A proxy on a loopback port where nothing listens: libcurl connects, fails, and the send is
  // tried again; its message names the proxy's host, never its password.
  ProxyEnv env("http_proxy", "http://bob:" + secret + "@127.0.0.1:1");
  auto t = transport(plain.url(), "ovt_x", std::nullopt);
  auto waits = std::make_shared<Waits>();
  t->set_sleeper(waits);
  const auto r = api::send(*t, get("/api/v1/me"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text().find(secret), std::string::npos) << r.error().full_text();
  // Two waits, 500 ms and then 1000 ms, mean api::send tried three times and doubled the wait each
  // time.
  EXPECT_EQ(waits->spans, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500),
                                                                   std::chrono::milliseconds(1000)}))
      << r.error().full_text();
}

TEST_F(HttpTransportTest, AnAnswerOverTheLimitEndsTheExchangeAndIsNotSentAgain) {
  // A raw server whose answer body never ends.
  testing::RawAnswerServer endless(/*endless=*/true);
  TransportOptions small;
  // The limit is 1 << 20 = 1048576 bytes, shown as 1 MiB in the message.
  small.max_body = std::size_t{1} << 20;
  auto t = transport(endless.url(), "ovt_x", std::nullopt, small);
  const auto r = api::get(*t, "/api/v1/agents");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(),
            "GET " + endless.url() + "/api/v1/agents: answer body over 1 MiB");
  // Exactly one request: going over the limit is not retried.
  EXPECT_EQ(endless.requests(), 1);

  // Up to the limit an answer is whole.
  const std::string body(small.max_body, 'x');
  testing::RawAnswerServer exact(/*endless=*/false, body);
  auto fits = transport(exact.url(), "ovt_x", std::nullopt, small)->send(get("/x"));
  ASSERT_TRUE(fits) << fits.error().full_text();
  EXPECT_EQ(fits->body.size(), body.size());
}

}  // namespace
}  // namespace ov::http
