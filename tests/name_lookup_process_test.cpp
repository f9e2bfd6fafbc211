// Commands against a server by a name whose IPv4 address the system's resolver gives at once while
// its IPv6 look-up is never answered (support/unanswered_lookup.hpp): libcurl sends the request to
// the IPv4 address as soon as it has it, and the command ends once its output is written, with no
// wait for the look-up still pending, whether it sends one request or several, over one
// connection or a new one each time, with a client certificate or without.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform_process.hpp"
#include "unanswered_lookup.hpp"

namespace {

using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::json_answer;
using ov::testing::UnansweredIpv6Name;

class NameLookUpProcess : public ov::testing::PlatformProcessTest {};

TEST_F(NameLookUpProcess, ACommandEndsOnceItsOutputIsWrittenThoughAnIpv6LookUpIsPending) {
  auto name = UnansweredIpv6Name::make(home_ / "resolver");
  if (!name) GTEST_SKIP() << name.error();
  const std::string by_name = platform_.url_by_name();
  // An answer after which libcurl closes the connection: the next request connects again, and
  // looks the name up again.
  const auto closing = [](const char* body) {
    Answer answer = json_answer(body);
    answer.headers.emplace_back("connection", "close");
    return answer;
  };
  const auto one_page = [&] {
    platform_.on("GET", "/api/v1/hosts",
                 json_answer(R"({"items":[{"name":"web-1","kind":"server"}]})"));
  };
  const struct {
    const char* what;
    std::vector<std::string> args;  // ending with "--agent-url" where the server's URL follows
    std::function<void()> serve;
  } rows[] = {
      {"hosts", {"hosts"}, one_page},
      {"hosts -o json", {"-o", "json", "hosts"}, one_page},
      {"hosts over three pages, each on a connection of its own",
       {"hosts"},
       [&] {
         platform_.queue("GET", "/api/v1/hosts",
                         {closing(R"({"items":[{"name":"a"}],"next_cursor":"2"})"),
                          closing(R"({"items":[{"name":"b"}],"next_cursor":"3"})"),
                          closing(R"({"items":[{"name":"c"}]})")});
       }},
      {"enrolment with a client certificate into --out",
       {"agent", "enroll", "vector", "--out", "vector.toml", "--cert", files_.client_cert.string(),
        "--key", files_.client_key.string(), "--token", "ove_e", "--hostname", "h1", "--agent-url"},
       [&] {
         platform_.on("POST", "/agent/v1/vector/enroll",
                      json_answer(R"({"bootstrap":"[sources.o]\n","instance_id":"v-1"})"));
       }},
  };
  const auto args = [](std::vector<std::string> args, const std::string& url) {
    if (args.back() == "--agent-url") args.push_back(url);
    return args;
  };
  for (const auto& row : rows) {
    // What the command writes and sends where libcurl gives the address itself ("localhost").
    row.serve();
    platform_.clear_requests();
    const ProcessResult expected = run(args(row.args, platform_.url()));
    ASSERT_EQ(expected.exit_code, 0) << row.what << ": " << expected.err;
    const auto expected_requests = ov::testing::request_lines(platform_.requests());

    row.serve();
    platform_.clear_requests();
    auto o = options(args(row.args, by_name));
    o.env["ORVELLECTL_SERVER"] = by_name;
    name->enter(o);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 0) << row.what << ": " << r.err;
    EXPECT_EQ(r.out, expected.out) << row.what;
    EXPECT_EQ(r.err, expected.err) << row.what;
    EXPECT_EQ(ov::testing::request_lines(platform_.requests()), expected_requests) << row.what;
    EXPECT_LT(took, UnansweredIpv6Name::lookup_timeout / 3)
        << row.what << ": ended after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
  if (!name->ipv6_asked()) GTEST_SKIP() << UnansweredIpv6Name::not_asked;
}

}  // namespace
