#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "api/fake_transport.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/paging.hpp"
#include "ov/core/error.hpp"

namespace ov::api {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using ov::testing::FakeTransport;

std::vector<std::string> header_values(const ApiRequest& request, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [n, v] : request.headers)
    if (n == name) values.push_back(v);
  return values;
}

TEST(ApiSend, KeyedPostKeepsOneKeyAcrossSends) {
  FakeTransport t;
  t.refuse().answer(201, R"({"id":"cs1"})");
  auto v = post(t, "/api/v1/change-sets", nlohmann::json{{"b", 1}, {"a", 2}});
  ASSERT_TRUE(v.has_value()) << v.error().full_text();
  EXPECT_EQ((*v)["id"], "cs1");
  ASSERT_EQ(t.requests.size(), 2u);
  const auto& first = t.requests[0];
  EXPECT_EQ(first.body, R"({"a":2,"b":1})");
  ASSERT_EQ(first.headers.size(), 2u);
  EXPECT_EQ(first.headers[0],
            (std::pair<std::string, std::string>("content-type", "application/json")));
  EXPECT_EQ(first.headers.back().first, "idempotency-key");
  EXPECT_TRUE(std::regex_match(
      first.headers.back().second,
      std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(t.requests[1].headers, first.headers);
  EXPECT_EQ(t.sleeps->waits, (std::vector<std::chrono::milliseconds>{500ms}));
  EXPECT_NE(new_idempotency_key(), new_idempotency_key());
}

TEST(ApiSend, PostWithItsOwnKeyKeepsIt) {
  FakeTransport t;
  t.answer(503).answer(200);
  auto request = new_request(Method::POST, "/api/v1/rollouts");
  request_add_header(request, "Idempotency-Key", "mine");
  ASSERT_TRUE(send(t, request).has_value());
  ASSERT_EQ(t.requests.size(), 2u);
  for (const auto& r : t.requests) {
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].second, "mine");
  }
}

// Which requests are sent again after a transport error or a 503 answer.
TEST(ApiSend, RetryableRequests) {
  struct Case {
    Method method;
    std::string path;
    bool agent;
    bool retryable;
    bool keyed;
  };
  const Case cases[] = {
      {Method::GET, "/api/v1/hosts", false, true, false},
      {Method::GET, "/agent/v1/check", true, true, false},
      {Method::POST, "/api/v1/change-sets", false, true, true},
      {Method::POST, "/agent/v1/telegraf/enroll", true, false, false},
      {Method::POST, "/api/v1/tokens", false, false, false},
      {Method::POST, "/api/v1/tokens/abc/revoke", false, false, false},
      {Method::POST, "/api/v1/enrollment-tokens", false, false, false},
      {Method::PUT, "/api/v1/x", false, false, false},
      {Method::PATCH, "/api/v1/x", false, false, false},
      {Method::DELETE, "/api/v1/x", false, false, false},
  };
  for (const auto& c : cases) {
    for (const bool by_503 : {false, true}) {
      FakeTransport t;
      for (int i = 0; i < 3; ++i) by_503 ? t.answer(503) : t.refuse();
      auto request = new_request(c.method, c.path);
      if (c.agent) request.agent = AgentTarget{};
      auto r = send(t, request);
      const std::size_t want = c.retryable ? 3 : 1;
      EXPECT_EQ(t.requests.size(), want) << c.path << " 503=" << by_503;
      EXPECT_EQ(r.has_value(), by_503) << c.path;
      if (by_503 && r) {
        EXPECT_EQ(r->status, 503);
      }
      EXPECT_EQ(header_values(t.requests[0], "idempotency-key").size(), c.keyed ? 1u : 0u)
          << c.path;
      if (!by_503 && c.retryable) {
        EXPECT_EQ(t.sleeps->waits, (std::vector<std::chrono::milliseconds>{500ms, 1000ms}));
      }
    }
  }
}

TEST(ApiSend, TooManyRequestsIsRetriedForEveryMethodUpToFiveSends) {
  FakeTransport t;
  for (int i = 0; i < 6; ++i) t.answer(429);
  auto r = send(t, new_request(Method::DELETE, "/api/v1/x"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(t.requests.size(), 5u);
  EXPECT_EQ(t.sleeps->waits.size(), 4u);

  // The send count is shared: after two 429 answers a 503 is no longer retried.
  FakeTransport u;
  u.answer(429).answer(429).answer(503).answer(200);
  auto g = send(u, new_request(Method::GET, "/api/v1/x"));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->status, 503);
  EXPECT_EQ(u.requests.size(), 3u);

  // A checked send turns the final answer into the ApiError.
  FakeTransport w;
  w.answer(503, "busy");
  auto checked = send_checked(w, new_request(Method::PUT, "/api/v1/x"));
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().full_text(), "503 busy");
  EXPECT_EQ(w.requests.size(), 1u);
}

TEST(ApiSend, RetryAfterForms) {
  struct Case {
    std::optional<std::string> value;
    std::chrono::milliseconds want;
  };
  const Case cases[] = {
      {"120", 10s},
      {"0", 0s},
      {"3", 3s},
      {"+2", 2s},
      {"-1", 1s},
      {"2.5", 1s},
      {"", 1s},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1s},
      {"1 0", 1s},
      {"++2", 1s},
      {"99999999999999999999", 1s},
      {std::nullopt, 1s},
  };
  for (const auto& c : cases) {
    FakeTransport t;
    Headers h;
    if (c.value) h.emplace_back("Retry-After", *c.value);
    t.answer(429, "", h).answer(200);
    ASSERT_TRUE(send(t, new_request(Method::GET, "/x")).has_value());
    EXPECT_EQ(t.sleeps->waits, (std::vector<std::chrono::milliseconds>{c.want}))
        << c.value.value_or("(none)");
  }
  ApiResponse two{{{"retry-after", "4"}, {"RETRY-AFTER", "7"}}, "", 429};
  EXPECT_EQ(retry_after(two), 4s);
  EXPECT_EQ(header(two, "Retry-After"), "4");
  EXPECT_EQ(header(two, "retry-afte"), std::nullopt);
}

TEST(ApiSend, InterruptedWaitEndsTheSend) {
  FakeTransport t;
  t.refuse().answer(200);
  t.sleeps->interrupt_next = true;
  auto r = send(t, new_request(Method::GET, "/x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().full_text(), "interrupted");
  EXPECT_EQ(t.requests.size(), 1u);
}

TEST(ApiSend, TransportErrorAfterRetriesIsTheLastOne) {
  FakeTransport t;
  t.refuse("one").refuse("two").refuse("three");
  auto r = get(t, "/x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().full_text(), "three");
}

TEST(ApiSend, AFinalSendErrorIsNotRetried) {
  FakeTransport t;
  t.answers.push_back(fail(api::final_send_error(Error::facility("answer body over 1 GiB"))));
  t.refuse("two");
  auto r = get(t, "/x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().full_text(), "answer body over 1 GiB");
  EXPECT_EQ(t.requests.size(), 1u);
  EXPECT_TRUE(t.sleeps->waits.empty());
}

TEST(ApiDecode, BodiesDecodeWithoutFailing) {
  EXPECT_TRUE(decode_body("").is_null());
  EXPECT_EQ(decode_body("OK"), nlohmann::json("OK"));
  EXPECT_EQ(decode_body(" {} \n"), nlohmann::json::object());
  EXPECT_EQ(decode_body("\xff"), nlohmann::json("\xEF\xBF\xBD"));
  EXPECT_EQ(decode_body(std::string(128, '[') + std::string(128, ']')),
            nlohmann::json(std::string(128, '[') + std::string(128, ']')));
}

TEST(ApiDecode, GetOptionalAndBytes) {
  FakeTransport t;
  t.answer(404, R"({"title":"not found"})").answer(403).answer(200, "raw\x01bytes");
  auto absent = get_optional(t, "/x");
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());
  auto forbidden = get_optional(t, "/x");
  ASSERT_FALSE(forbidden.has_value());
  EXPECT_EQ(forbidden.error().api_status(), 403);
  EXPECT_EQ(get_bytes(t, "/x").value(), "raw\x01bytes");
}

// An answer whose members a command reads must be one JSON text: a web page, an empty body or a
// cut one would read as a record without members, so each fails naming the request and what came.
TEST(ApiAnswer, A2xxBodyThatIsNotJsonFailsNamingTheRequestAndWhatCame) {
  const Headers html = {{"content-type", "text/html; charset=utf-8"}};
  const Headers json_type = {{"content-type", "application/json"}};
  struct Case {
    std::uint16_t status;
    std::string body;
    Headers headers;
    std::string message;
  } cases[] = {
      {200, "<!DOCTYPE html>\n<html><title>Console</title>", html,
       "GET /api/v1/me: the answer (200, text/html; charset=utf-8) is a web page: \"<!DOCTYPE "
       "html>\\n<html><title>Console</title>\"; https://api.test may be a web page rather than the "
       "API's address"},
      {200, "", html,
       "GET /api/v1/me: the answer (200, text/html; charset=utf-8) is empty, not JSON; "
       "https://api.test may be a web page rather than the API's address"},
      {200, "", json_type, "GET /api/v1/me: the answer (200, application/json) is empty, not JSON"},
      {204, "", {}, "GET /api/v1/me: the answer (204, no content type) is empty, not JSON"},
      {200, R"({"display_name": "Ad)", json_type,
       "GET /api/v1/me: the answer (200, application/json) is not JSON (EOF while parsing a string "
       "at line 1 column 20): \"{\\\"display_name\\\": \\\"Ad\""},
      {200, "OK\x1b[2J", {{"content-type", "TEXT/HTML"}},
       "GET /api/v1/me: the answer (200, TEXT/HTML) is a web page: \"OK\\u{1b}[2J\"; "
       "https://api.test may be a web page rather than the API's address"},
      {200, "{} {}", {{"content-type", "application/json\tx"}},
       "GET /api/v1/me: the answer (200, \"application/json\\tx\") is not JSON (trailing "
       "characters at line 1 column 4): \"{} {}\""},
  };
  for (const Case& c : cases) {
    FakeTransport t;
    t.answer(c.status, c.body, c.headers);
    auto me = get(t, "/api/v1/me");
    ASSERT_FALSE(me.has_value()) << c.body;
    EXPECT_EQ(me.error().full_text(), c.message);
    EXPECT_EQ(exit_code(me.error()), 1) << c.body;
    EXPECT_NE(me.error().payload<NotJsonAnswer>(), nullptr) << c.body;
  }

  // A long page is cut to its first hundred characters.
  FakeTransport t;
  t.answer(200, "<html>" + std::string(500, 'x'), html);
  auto page = post(t, "/api/v1/hosts/owner", nlohmann::json::object());
  ASSERT_FALSE(page.has_value());
  EXPECT_NE(page.error().full_text().find("POST /api/v1/hosts/owner: the answer (200, text/html"),
            std::string::npos);
  EXPECT_NE(page.error().full_text().find("\"<html>" + std::string(94, 'x') + "\u2026\""),
            std::string::npos)
      << page.error().full_text();

  // A request to an agent names the agent's address.
  FakeTransport agent;
  agent.answer(200, "<p>hi</p>", html);
  ApiRequest to_agent = new_request(Method::POST, "/agent/v1/enroll");
  to_agent.agent = AgentTarget{"https://agent.test:8444", std::nullopt};
  auto enrolled = request_json(agent, std::move(to_agent));
  ASSERT_FALSE(enrolled.has_value());
  EXPECT_NE(enrolled.error().full_text().find(
                "; https://agent.test:8444 may be a web page rather than the API's address"),
            std::string::npos)
      << enrolled.error().full_text();
}

// An answer no one reads the members of stays a success whatever its body but a web page; an
// error answer still takes a text body as its detail.
TEST(ApiAnswer, UnreadAnswersAndErrorsKeepTheirBodies) {
  FakeTransport t;
  t.answer(204)
      .answer(200)
      .answer(200, "OK", {{"content-type", "text/plain"}})
      .answer(204, "", {{"content-type", "text/html; charset=utf-8"}});
  EXPECT_TRUE(delete_(t, "/api/v1/hosts/a", unread).value().is_null());
  EXPECT_TRUE(post(t, "/api/v1/agents/a/approve", nlohmann::json::object(), unread)
                  .value()
                  .is_null());
  EXPECT_EQ(patch(t, "/api/v1/teams/a", nlohmann::json::object(), unread).value(),
            nlohmann::json("OK"));
  // An empty answer holds no page, whatever type it names.
  EXPECT_TRUE(delete_(t, "/api/v1/tokens/tk-1", unread).value().is_null());

  FakeTransport refused;
  refused.answer(502, "Bad Gateway", {{"content-type", "text/plain"}});
  auto error = get(refused, "/api/v1/hosts");
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(error.error().full_text(), "502 Bad Gateway");
  EXPECT_EQ(error.error().payload<NotJsonAnswer>(), nullptr);
}

// One road an answer takes to a command: what is sent, and the request an error names.
struct Road {
  std::string name;
  std::function<Result<void>(Transport&)> run;
  std::string request;
};

// A result of any value as a result of none, its error kept.
Result<void> void_of(auto result) {
  if (!result) return fail(std::move(result.error()));
  return {};
}

// A web page is never the API's answer: on every road an answer takes to a command (a record
// read, a write read for its status alone, a page of a list, a download, an answer whose status
// alone a command looks at, a request to an agent), a 2xx page fails naming the request, and is
// sent once. Only a download whose content is a web page takes it.
TEST(ApiAnswer, AWebPageFailsOnEveryRoadButADownloadOfOne) {
  const std::string page = "<!DOCTYPE html><html>Sign in</html>";
  const Headers html = {{"content-type", "text/html"}};
  const auto hint = "; https://api.test may be a web page rather than the API's address"s;
  const auto told = [&](std::string_view request, std::uint16_t status = 200) {
    return fmt::format("{}: the answer ({}, text/html) is a web page: \"{}\"{}", request, status,
                       page, hint);
  };
  const Road roads[] = {
      {"get", [&](Transport& t) { return void_of(get(t, "/api/v1/hosts/a")); },
       "GET /api/v1/hosts/a"},
      {"get_optional", [&](Transport& t) { return void_of(get_optional(t, "/api/v1/hosts/a")); },
       "GET /api/v1/hosts/a"},
      {"delete unread",
       [&](Transport& t) { return void_of(delete_(t, "/api/v1/tokens/tk-1", unread)); },
       "DELETE /api/v1/tokens/tk-1"},
      {"post unread",
       [&](Transport& t) {
         return void_of(post(t, "/api/v1/secrets/s/disable", nlohmann::json::object(), unread));
       },
       "POST /api/v1/secrets/s/disable"},
      {"put unread",
       [&](Transport& t) {
         return void_of(put(t, "/api/v1/audit/sinks/a", nlohmann::json::object(), unread));
       },
       "PUT /api/v1/audit/sinks/a"},
      {"patch unread",
       [&](Transport& t) {
         return void_of(patch(t, "/api/v1/teams/a", nlohmann::json::object(), unread));
       },
       "PATCH /api/v1/teams/a"},
      {"send_checked",
       [&](Transport& t) { return void_of(send_checked(t, new_request(Method::GET, "/x"))); },
       "GET /x"},
      {"send", [&](Transport& t) { return void_of(send(t, new_request(Method::DELETE, "/y"))); },
       "DELETE /y"},
      {"get_bytes", [&](Transport& t) { return void_of(get_bytes(t, "/archive")); },
       "GET /archive"},
  };
  for (const std::uint16_t status : {200, 201, 202}) {
    for (const Road& road : roads) {
      FakeTransport t;
      t.answer(status, page, html);
      const auto r = road.run(t);
      ASSERT_FALSE(r.has_value()) << road.name;
      EXPECT_EQ(r.error().full_text(), told(road.request, status)) << road.name;
      EXPECT_EQ(exit_code(r.error()), 1) << road.name;
      EXPECT_NE(r.error().payload<NotJsonAnswer>(), nullptr) << road.name;
      EXPECT_EQ(t.requests.size(), 1u) << road.name;
    }
  }

  // A request to an agent names the agent's address.
  FakeTransport agent;
  agent.answer(200, page, html);
  ApiRequest to_agent = new_request(Method::POST, "/agent/v1/telegraf/check");
  to_agent.agent = AgentTarget{"https://agent.test:8444", std::nullopt};
  const auto checked = send(agent, std::move(to_agent));
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().full_text(),
            fmt::format("POST /agent/v1/telegraf/check: the answer (200, text/html) is a web page: "
                        "\"{}\"; https://agent.test:8444 may be a web page rather than the API's "
                        "address",
                        page));

  // A list fails at the page that is one.
  FakeTransport listing;
  listing.answer(200, R"({"items": [1], "next_cursor": "c2"})").answer(200, page, html);
  const auto listed = list_all(listing, "/api/v1/hosts");
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().full_text(), told("GET /api/v1/hosts?limit=1000&cursor=c2"));

  // A download of a web page takes it as it came; an error answer that is a page is a page, and
  // the API's own error answer stays an ApiError.
  FakeTransport report;
  report.answer(200, page, html)
      .answer(502, "<html>Bad gateway</html>", html)
      .answer(502, R"({"title": "Bad gateway"})");
  EXPECT_EQ(get_bytes(report, "/report", html_content).value(), page);
  const auto failed = get_bytes(report, "/report", html_content);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().full_text(),
            "GET /report: the answer (502, text/html) is a web page: \"<html>Bad gateway</html>\"; "
            "https://api.test or a proxy in front of it failed");
  const auto refused = get_bytes(report, "/report", html_content);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().api_status(), 502);
}

// The transport follows no redirect, and a sign-in page may answer with the status of a refusal:
// neither came from the API. On every road an answer takes, a redirect names the request and
// where it leads, and a 401, 407 or 511 web page is quoted by its head as a 2xx page is, each with
// the web-page hint, sent once, as is a page with any other status. A refusal in JSON, in text
// and an empty one stay the API's refusal.
TEST(ApiAnswer, ARedirectOrASignInPageIsNoAnswerOfTheApis) {
  const std::string page = "<!DOCTYPE html><html><title>Sign in</title>" + std::string(30000, 'x');
  const std::string head = "<!DOCTYPE html><html><title>Sign in</title>" + std::string(57, 'x');
  const auto hint = "; https://api.test may be a web page rather than the API's address"s;
  struct Case {
    std::uint16_t status;
    Headers headers;
    std::string body;
    std::string told;  // after "{request}: the answer "; empty: the API's refusal
    std::string refusal = {};
  } cases[] = {
      {302,
       {{"content-type", "text/html"}, {"Location", "https://sso.example/login?next=%2Fapi"}},
       page,
       "(302, text/html) leads to \"https://sso.example/login?next=%2Fapi\""},
      {301, {{"location", "/login"}}, "", "(301, no content type) leads to \"/login\""},
      {303,
       {{"location", "https://bob:pw@sso.example/"}},
       "",
       "(303, no content type) leads to \"https://***@sso.example/\""},
      {307,
       {{"location", "https://sso.example/\x1b[2J"}},
       "",
       "(307, no content type) leads to \"https://sso.example/\\u{1b}[2J\""},
      {308,
       {{"location", "https://sso.example/" + std::string(200, 'p')}},
       "",
       "(308, no content type) leads to \"https://sso.example/" + std::string(80, 'p') +
           "\u2026\""},
      {302, {{"location", ""}}, "", "(302, no content type) is a redirect without a location"},
      {300, {}, "", "(300, no content type) is a redirect without a location"},
      {401,
       {{"content-type", "text/html; charset=utf-8"}},
       page,
       "(401, text/html; charset=utf-8) is a web page: \"" + head + "\u2026\""},
      {407,
       {{"content-type", "Text/HTML"}},
       page,
       "(407, Text/HTML) is a web page: \"" + head + "\u2026\""},
      {511,
       {{"content-type", "text/html"}},
       "<html>Accept the terms</html>",
       "(511, text/html) is a web page: \"<html>Accept the terms</html>\""},
      // The API's own refusals.
      {401,
       {{"content-type", "application/json"}},
       R"({"title":"Unauthorized","code":"no"})",
       "",
       "401 Unauthorized (no)"},
      {401, {{"content-type", "text/html"}}, "", "", "401 HTTP 401"},
      {401, {{"content-type", "text/plain"}}, "token expired", "", "401 token expired"},
      {403,
       {{"content-type", "text/html"}},
       "<p>no</p>",
       "(403, text/html) is a web page: \"<p>no</p>\""},
  };
  const Road roads[] = {
      {"get", [&](Transport& t) { return void_of(get(t, "/api/v1/me")); }, "GET /api/v1/me"},
      {"get_optional", [&](Transport& t) { return void_of(get_optional(t, "/api/v1/hosts/a")); },
       "GET /api/v1/hosts/a"},
      {"post unread",
       [&](Transport& t) {
         return void_of(post(t, "/api/v1/secrets/s/disable", nlohmann::json::object(), unread));
       },
       "POST /api/v1/secrets/s/disable"},
      {"delete unread",
       [&](Transport& t) { return void_of(delete_(t, "/api/v1/tokens/tk-1", unread)); },
       "DELETE /api/v1/tokens/tk-1"},
      {"send_checked",
       [&](Transport& t) { return void_of(send_checked(t, new_request(Method::GET, "/x"))); },
       "GET /x"},
      {"get_bytes", [&](Transport& t) { return void_of(get_bytes(t, "/archive")); },
       "GET /archive"},
      {"get_bytes of a page",
       [&](Transport& t) { return void_of(get_bytes(t, "/report", html_content)); }, "GET /report"},
      {"list_all", [&](Transport& t) { return void_of(list_all(t, "/api/v1/hosts")); },
       "GET /api/v1/hosts?limit=1000"},
  };
  for (const Case& c : cases) {
    for (const Road& road : roads) {
      const std::string where = road.name + " " + std::to_string(c.status) + " " + c.told;
      FakeTransport t;
      t.answer(c.status, c.body, c.headers);
      const auto r = road.run(t);
      ASSERT_FALSE(r.has_value()) << where;
      EXPECT_EQ(t.requests.size(), 1u) << where;
      EXPECT_EQ(exit_code(r.error()), 1) << where;
      if (c.told.empty()) {
        EXPECT_EQ(r.error().api_status(), c.status) << where;
        EXPECT_EQ(r.error().full_text(), c.refusal) << where;
        EXPECT_EQ(r.error().payload<NotJsonAnswer>(), nullptr) << where;
      } else {
        EXPECT_EQ(r.error().full_text(), road.request + ": the answer " + c.told + hint) << where;
        EXPECT_NE(r.error().payload<NotJsonAnswer>(), nullptr) << where;
      }
    }
  }

  // An answer whose status a command reads itself: a redirect or a sign-in page is no answer to
  // it either, and 304 (not modified) answers a request that asked.
  FakeTransport t;
  t.answer(302, "", {{"location", "https://sso.example/"}})
      .answer(401, page, {{"content-type", "text/html"}})
      .answer(401, "", {{"content-type", "text/html"}})
      .answer(304);
  const auto redirected = send(t, new_request(Method::GET, "/agent/v1/telegraf/config"));
  ASSERT_FALSE(redirected.has_value());
  EXPECT_EQ(redirected.error().full_text(),
            "GET /agent/v1/telegraf/config: the answer (302, no content type) leads to "
            "\"https://sso.example/\"" +
                hint);
  const auto signed_in = send(t, new_request(Method::GET, "/agent/v1/telegraf/config"));
  ASSERT_FALSE(signed_in.has_value());
  EXPECT_EQ(signed_in.error().full_text(),
            "GET /agent/v1/telegraf/config: the answer (401, text/html) is a web page: \"" + head +
                "\u2026\"" + hint);
  EXPECT_EQ(send(t, new_request(Method::GET, "/agent/v1/telegraf/config")).value().status, 401);
  EXPECT_EQ(send(t, new_request(Method::GET, "/api/v1/catalog/x")).value().status, 304);
}

// A web filter's block page, a wrong server's 404 page, a failed proxy's 502 or 504 page: an
// error answer whose body is a web page did not come from the API, whatever its status. On every
// road an answer takes (a record read, a write read for its status alone, a list at its first or
// a later page, a download, a download of a page, an answer whose status a command reads itself,
// a request to an agent) it fails naming the request, quoting the page's head alone, with the
// hint its status fits: a page where the API's answer belongs, or the server or a proxy failed.
// It is no ApiError, so a conflict page exits 1 and JSON mode prints no body. The API's own
// error answers at the same statuses (JSON, text, an empty page) stay its refusals, as before.
TEST(ApiAnswer, AnErrorPageAtAnyStatusIsToldByItsHeadOnEveryRoad) {
  std::string page = "<!DOCTYPE html>\n<html><title>Blocked</title>";
  while (page.size() < 30000) page += "<p>denied</p>\n";
  // The first hundred characters: the doctype, the title and four lines.
  const std::string head = "<!DOCTYPE html>\\n<html><title>Blocked</title><p>denied</p>\\n"
                           "<p>denied</p>\\n<p>denied</p>\\n<p>denied</p>\\n\u2026";
  const Headers html = {{"content-type", "text/html; charset=utf-8"}};
  struct PageRoad {
    Road road;
    std::string base = "https://api.test";
    std::size_t sends = 1;  // the page answers the last of them
  };
  const auto at_agent = [](Method method, std::string path) {
    ApiRequest request = new_request(method, std::move(path));
    request.agent = AgentTarget{"https://agent.test:8444", std::nullopt};
    return request;
  };
  const PageRoad roads[] = {
      {{"get", [&](Transport& t) { return void_of(get(t, "/api/v1/me")); }, "GET /api/v1/me"}},
      {{"get_optional",
        [&](Transport& t) { return void_of(get_optional(t, "/api/v1/hosts/a")); },
        "GET /api/v1/hosts/a"}},
      {{"post",
        [&](Transport& t) {
          return void_of(post(t, "/api/v1/change-sets", nlohmann::json::object()));
        },
        "POST /api/v1/change-sets"}},
      {{"post unread",
        [&](Transport& t) {
          return void_of(post(t, "/api/v1/secrets/s/disable", nlohmann::json::object(), unread));
        },
        "POST /api/v1/secrets/s/disable"}},
      {{"put unread",
        [&](Transport& t) {
          return void_of(put(t, "/api/v1/audit/sinks/a", nlohmann::json::object(), unread));
        },
        "PUT /api/v1/audit/sinks/a"}},
      {{"patch",
        [&](Transport& t) {
          return void_of(patch(t, "/api/v1/teams/a", nlohmann::json::object()));
        },
        "PATCH /api/v1/teams/a"}},
      {{"delete unread",
        [&](Transport& t) { return void_of(delete_(t, "/api/v1/tokens/tk-1", unread)); },
        "DELETE /api/v1/tokens/tk-1"}},
      {{"send_checked",
        [&](Transport& t) {
          return void_of(send_checked(t, new_request(Method::POST, "/api/v1/suite-runs")));
        },
        "POST /api/v1/suite-runs"}},
      // A command that reads the status itself (a restore, a module fetch, a kept credential's
      // check) and hands any other answer on as the API's refusal.
      {{"send",
        [&](Transport& t) -> Result<void> {
          TRY_ASSIGN(const ApiResponse r, send(t, new_request(Method::GET, "/api/v1/spec/x")));
          if (!is_success(r)) return fail(error_from_response(r));
          return {};
        },
        "GET /api/v1/spec/x"}},
      {{"get_bytes", [&](Transport& t) { return void_of(get_bytes(t, "/archive")); },
        "GET /archive"}},
      {{"get_bytes of a page",
        [&](Transport& t) { return void_of(get_bytes(t, "/report", html_content)); },
        "GET /report"}},
      {{"list_all", [&](Transport& t) { return void_of(list_all(t, "/api/v1/hosts")); },
        "GET /api/v1/hosts?limit=1000"}},
      {{"list_all's second page",
        [&](Transport& t) { return void_of(list_all(t, "/api/v1/hosts")); },
        "GET /api/v1/hosts?limit=1000&cursor=c2"},
       "https://api.test",
       2},
      {{"request_json to an agent",
        [&](Transport& t) {
          return void_of(request_json(t, at_agent(Method::POST, "/agent/v1/telegraf/enroll")));
        },
        "POST /agent/v1/telegraf/enroll"},
       "https://agent.test:8444"},
      {{"send to an agent",
        [&](Transport& t) {
          return void_of(send(t, at_agent(Method::GET, "/agent/v1/telegraf/config")));
        },
        "GET /agent/v1/telegraf/config"},
       "https://agent.test:8444"},
  };
  const auto script = [](FakeTransport& t, const PageRoad& road) {
    if (road.sends == 2) t.answer(200, R"({"items": [1], "next_cursor": "c2"})");
  };
  for (const std::uint16_t status : {403, 404, 409, 412, 422, 500, 502, 504}) {
    const std::string hint = status >= 500 ? " or a proxy in front of it failed"
                                           : " may be a web page rather than the API's address";
    for (const PageRoad& road : roads) {
      const std::string where = road.road.name + " " + std::to_string(status);
      FakeTransport t;
      script(t, road);
      t.answer(status, page, html);
      const auto r = road.road.run(t);
      ASSERT_FALSE(r.has_value()) << where;
      EXPECT_EQ(r.error().full_text(),
                fmt::format("{}: the answer ({}, text/html; charset=utf-8) is a web page: "
                            "\"{}\"; {}{}",
                            road.road.request, status, head, road.base, hint))
          << where;
      EXPECT_EQ(exit_code(r.error()), 1) << where;
      EXPECT_EQ(as_api_error(r.error()), nullptr) << where;
      EXPECT_NE(r.error().payload<NotJsonAnswer>(), nullptr) << where;
      EXPECT_EQ(t.requests.size(), road.sends) << where;
    }
  }

  // The API's own error answers at the same statuses, on the same roads: its refusal, printed as
  // before, 409, 412 and 422 with exit code 3.
  struct Refusal {
    Headers headers;
    std::string body;
    std::string told;  // after "{status} "
  } refusals[] = {
      {{{"content-type", "application/json"}},
       R"({"title": "Refused", "detail": "not allowed", "code": "denied"})",
       "not allowed (denied)"},
      {{{"content-type", "application/problem+json"}}, R"({"title": "Refused"})", "Refused"},
      {{{"content-type", "text/plain"}}, "upstream timed out", "upstream timed out"},
      {{}, "Bad Gateway", "Bad Gateway"},
      {html, "", "HTTP {}"},
  };
  for (const std::uint16_t status : {403, 404, 409, 412, 422, 500, 502, 504}) {
    for (const Refusal& refusal : refusals) {
      for (const PageRoad& road : roads) {
        const std::string where =
            road.road.name + " " + std::to_string(status) + " " + refusal.body;
        FakeTransport t;
        script(t, road);
        t.answer(status, refusal.body, refusal.headers);
        const auto r = road.road.run(t);
        if (road.road.name == "send to an agent") {
          ASSERT_TRUE(r.has_value()) << where << ": " << r.error().full_text();
          continue;
        }
        if (status == 404 && road.road.name == "get_optional") {
          EXPECT_TRUE(r.has_value()) << where;
          continue;
        }
        ASSERT_FALSE(r.has_value()) << where;
        EXPECT_EQ(r.error().full_text(),
                  fmt::format("{} {}", status, fmt::format(fmt::runtime(refusal.told), status)))
            << where;
        EXPECT_EQ(r.error().api_status(), status) << where;
        ASSERT_NE(as_api_error(r.error()), nullptr) << where;
        EXPECT_EQ(exit_code(r.error()), status == 409 || status == 412 || status == 422 ? 3 : 1)
            << where;
        EXPECT_EQ(r.error().payload<NotJsonAnswer>(), nullptr) << where;
        EXPECT_EQ(t.requests.size(), road.sends) << where;
      }
    }
  }
}

// A JSON answer that begins with a byte order mark is read as a browser reads it: without it.
TEST(ApiAnswer, AByteOrderMarkBeforeJsonIsDropped) {
  FakeTransport t;
  t.answer(200, "\xEF\xBB\xBF{\"id\": \"h1\"}", {{"content-type", "application/json"}})
      .answer(200, "\xEF\xBB\xBF\xEF\xBB\xBF{}", {{"content-type", "application/json"}})
      .answer(409, "\xEF\xBB\xBF{\"title\": \"Conflict\", \"code\": \"stale\"}");
  const auto host = get(t, "/api/v1/hosts/h1");
  ASSERT_TRUE(host.has_value()) << host.error().full_text();
  EXPECT_EQ((*host)["id"], "h1");
  // One mark is the encoding's; a second is a character before the JSON text.
  EXPECT_FALSE(get(t, "/api/v1/hosts/h2").has_value());
  const auto conflict = get(t, "/api/v1/hosts/h3");
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().full_text(), "409 Conflict (stale)");
  EXPECT_EQ(body_json("\xEF\xBB\xBF[1]").value(), nlohmann::json::array({1}));
  EXPECT_EQ(decode_body("\xEF\xBB\xBF\"x\""), nlohmann::json("x"));
}

// A byte that is not UTF-8 is read as U+FFFD, as a browser reads it: the answer keeps its members.
TEST(ApiAnswer, BytesThatAreNotUtf8AreReadAsReplacementCharacters) {
  FakeTransport t;
  t.answer(200, "{\"name\": \"caf\xe9\", \"id\": \"h1\"}")
      .answer(500, "{\"title\": \"Internal\", \"detail\": \"d\xe9j\xe0 vu\"}");
  auto host = get(t, "/api/v1/hosts/h1");
  ASSERT_TRUE(host.has_value()) << host.error().full_text();
  EXPECT_EQ((*host)["name"], "caf\uFFFD");
  EXPECT_EQ((*host)["id"], "h1");
  auto refused = get(t, "/api/v1/hosts/h1");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().full_text(), "500 d\uFFFDj\uFFFD vu");
  // Outside a text such a byte is no JSON at all.
  FakeTransport outside;
  outside.answer(200, "{\"a\": 1\xe9}");
  auto broken = get(outside, "/x");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().full_text().starts_with(
      "GET /x: the answer (200, no content type) is not JSON"))
      << broken.error().full_text();
}

TEST(ApiEncode, ComponentsAndQueries) {
  EXPECT_EQ(encode_component("a b/c+d*-._~é"), "a%20b%2Fc%2Bd*-._%7E%C3%A9");
  EXPECT_EQ(encode_component("."), "%2E");
  EXPECT_EQ(encode_component(".."), "%2E%2E");
  EXPECT_EQ(encode_component("..."), "...");
  EXPECT_EQ(encode_component(""), "");
  EXPECT_EQ(with_query("/api/v1/hosts", {{"q", "a b"}, {"none", std::nullopt}}),
            "/api/v1/hosts?q=a+b");
  EXPECT_EQ(with_query("/api/v1/hosts", {{"q", std::nullopt}}), "/api/v1/hosts");
  EXPECT_EQ(with_query("/p", {{"kind", "vector,telegraf"}, {"k y", "&="}}),
            "/p?kind=vector%2Ctelegraf&k+y=%26%3D");
}

TEST(TestRuns, ExitCodeForResult) {
  EXPECT_EQ(test::exit_code_for_result({{"result", "passed"}}), 0);
  EXPECT_EQ(test::exit_code_for_result({{"result", "failed"}}), 3);
  EXPECT_EQ(test::exit_code_for_result({{"result", 1}}), 3);
  EXPECT_EQ(test::exit_code_for_result(nlohmann::json::object()), 3);
}

}  // namespace
}  // namespace ov::api
