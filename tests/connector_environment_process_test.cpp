// `connector` and `environment` run as child processes against the fake platform over HTTPS.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform_process.hpp"

namespace {

using ov::testing::json_answer;

class ConnectorProcess : public ov::testing::PlatformProcessTest {};
class EnvironmentProcess : public ov::testing::PlatformProcessTest {};

constexpr const char* kConnectors =
    R"({"items":[{"name":"eu/web","id":"c/1","online":true,"version":"2.1","assurance":"high",)"
    R"("instances":3,"last_seen_at":"2026-05-01T10:00:00.5Z"},{"name":"us/db","id":9}]})";

TEST_F(ConnectorProcess, ListResolveShowAndForget) {
  platform_.on("GET", "/api/v1/connectors", json_answer(kConnectors));
  auto list = run({"connector", "list"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out,
            "NAME    ONLINE  VERSION  ASSURANCE  INSTANCES  LAST SEEN\n"
            "eu/web  yes     2.1      high       3          2026-05-01T10:00:00Z\n"
            "us/db   -       -        -          -          -\n");

  platform_.on(
      "GET", "/api/v1/connectors/c/1",
      json_answer(R"({"name":"eu/web","id":"c/1","online":true,"version":"2.1","platform":"k8s",)"
                  R"("assurance":"high","last_seen_at":"2026-05-01T10:00:00.5Z","conditions":[],)"
                  R"("workloads":[{"name":"w","managed":true,"replicas":2,"ready_replicas":1,)"
                  R"("pods":[{},{}]}],"instance_list":[{"host":"n1","workload":"w",)"
                  R"("health":"ok","sync":"synced","version":"2.1","flags":[]}]})"));
  auto show = run({"connector", "show", "eu/web"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(show.out,
            "name:      eu/web\n"
            "id:        c/1\n"
            "online:    yes\n"
            "version:   2.1\n"
            "platform:  k8s\n"
            "assurance: high\n"
            "last seen: 2026-05-01T10:00:00.5Z\n"
            "\n"
            "workloads:\n"
            "NAME  MANAGED  REPLICAS  READY  PODS\n"
            "w     yes      2         1      2\n"
            "\n"
            "instances:\n"
            "HOST  WORKLOAD  HEALTH  SYNC    VERSION  FLAGS\n"
            "n1    w         ok      synced  2.1      -\n");

  platform_.on("DELETE", "/api/v1/connectors/c/1", json_answer(R"({"removed":1})"));
  auto forgot = run({"connector", "forget", "eu/web"});
  EXPECT_EQ(forgot.out, "forgot eu/web\n");
  platform_.on("DELETE", "/api/v1/connectors/an id", json_answer(""));
  auto forgot_json = run({"-o", "json", "connector", "forget", "an id"});
  EXPECT_EQ(forgot_json.out, "{\n  \"ok\": true\n}\n");

  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[2].target, "/api/v1/connectors/c%2F1");
  EXPECT_EQ(requests[4].method, "DELETE");
  EXPECT_EQ(requests[4].target, "/api/v1/connectors/c%2F1");
  EXPECT_EQ(requests[5].target, "/api/v1/connectors/an%20id");  // no look-up without "/"

  // A name with a number for its id, or one that differs in case: a usage error, nothing more.
  for (const char* typed : {"us/db", "EU/web"}) {
    auto unknown = run({"connector", "show", typed});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.err, std::string("error: no connector ") + typed + "\n");
  }
  requests = take_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v1/connectors");
  EXPECT_EQ(requests[1].target, "/api/v1/connectors");

  auto absent = run({"connector", "show", "gone"});  // the fake platform answers 404
  EXPECT_EQ(absent.exit_code, 1);
}

TEST_F(ConnectorProcess, Workloads) {
  platform_.on("GET", "/api/v1/workloads",
               json_answer(R"({"items":[{"name":"w","state":"applied","version":"no",)"
                           R"("desired":{"spec":{"version":"1.4"}},)"
                           R"("status":{"ready_replicas":2,"replicas":3}},{"name":"bare"}]})"));
  auto workloads = run({"connector", "workloads"});
  EXPECT_EQ(workloads.exit_code, 0) << workloads.err;
  EXPECT_EQ(workloads.out,
            "NAME  STATE    REASON  VERSION  APPLIED  READY  REMOVED\n"
            "w     applied  -       1.4      -        2/3    -\n"
            "bare  -        -       -        -        0/0    -\n");
}

TEST_F(EnvironmentProcess, ListAndShow) {
  platform_.queue("GET", "/api/v1/environments",
                  {json_answer(R"({"items":[{"name":"staging","owner":"qa",)"
                               R"("value_names":["a","b"]}],"next_cursor":"n/2"})"),
                   json_answer(R"({"items":[{"name":"prod","suites":["smoke"]}]})")});
  auto list = run({"environment", "list"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out,
            "NAME     OWNER  SELECTOR  VALUES  SUITES  MONITORS\n"
            "staging  qa     -         a,b     -       -\n"
            "prod     -      -         -       smoke   -\n");

  platform_.on(
      "GET", "/api/v1/environments/stage 2",
      json_answer(R"({"name":"stage 2","owner":"qa","path":"environments/s.toml",)"
                  R"("revision":12,"values":{"url":"https://x","db_password":)"
                  R"({"secretRef":"db-pass"},"retries":3,"hosts":["a","b"]},)"
                  R"("runners":[{"host":"r1","agent_id":"a1","labels":{"zone":"eu"},)"
                  R"("browser":{"product":"chrome","version":"126","available":false}}]})"));
  auto show = run({"environment", "show", "stage 2"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(show.out,
            "name:     stage 2\n"
            "owner:    qa\n"
            "path:     environments/s.toml\n"
            "revision: 12\n"
            "selector: -\n"
            "suites:   -\n"
            "monitors: -\n"
            "tests:    -\n"
            "\n"
            "values:\n"
            "  db_password Secret db-pass\n"
            "  hosts       [\"a\",\"b\"]\n"
            "  retries     3\n"
            "  url         \"https://x\"\n"
            "\n"
            "RUNNER  AGENT  BROWSER                     LABELS\n"
            "r1      a1     chrome 126 (not available)  zone=eu\n");
  auto json = run({"-o", "json", "environment", "show", "stage 2"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["values"]["retries"], 3);

  // No values and no runners: no values section, the empty line stays before the runner line.
  platform_.on("GET", "/api/v1/environments/bare",
               json_answer(R"({"name":"bare","values":{},"runners":[]})"));
  auto bare = run({"environment", "show", "bare"});
  EXPECT_TRUE(bare.out.ends_with("tests:    -\n\nno online runner matches its selector\n"))
      << bare.out;

  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].target, "/api/v1/environments?limit=1000");
  EXPECT_EQ(requests[1].target, "/api/v1/environments?limit=1000&cursor=n%2F2");
  EXPECT_EQ(requests[2].target, "/api/v1/environments/stage%202");
}

}  // namespace
