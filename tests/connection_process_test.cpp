// `connection` and `inventory` run as child processes against the fake platform over HTTPS:
// the requests as sent, what is printed and the exit codes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform_process.hpp"

namespace {

using ov::testing::json_answer;

// Adds write_file, which writes the bytes unchanged into the test's work directory and returns the
// path for use as a command argument.
class ConnectionProcess : public ov::testing::PlatformProcessTest {
 protected:
  std::filesystem::path write_file(const std::string& name, const std::string& content) const {
    const auto path = work() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

// A run held for exceeding max_hosts, with approver ops and a timestamp in milliseconds; tests use
// it as a single run, inside run lists and as the answer to apply and push.
constexpr const char* kHeldRun =
    R"({"id":"r 2","state":"held","exceeded":["max_hosts"],"approver":"ops",)"
    R"("created_at":"2026-05-01T10:00:00.123Z","effect":{"records":3,"hosts_changed":2}})";

TEST_F(ConnectionProcess, ListShowAndRuns) {
  platform_.on("GET", "/api/v1/connections", json_answer(R"({"items":[]})"));
  auto list = run({"connection", "list"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  // An empty list still prints the header row.
  EXPECT_EQ(list.out, "NAME  KIND  KEYS  ENABLED  LAST RUN  HELD\n");

  // Handlers take the name as typed; the checks at the end see it percent-encoded in the request
  // target, space as %20 and slash as %2F.
  platform_.on("GET", "/api/v1/connections/a b",
               json_answer(std::string(R"({"name":"a b","kind":"cmdb","enabled":true,)") +
                           R"("credential_set":true,"held_run":)" + kHeldRun + R"(,"last_run":)" +
                           kHeldRun + "}"));
  auto show = run({"connection", "show", "a b"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("held run:\n"), std::string::npos) << show.out;
  // Here last_run is the same run as held_run, and show prints a held-run block but no last-run
  // block.
  EXPECT_EQ(show.out.find("last run:"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("credential: set\n"), std::string::npos) << show.out;

  platform_.on("GET", "/api/v1/connections/a/b/runs",
               json_answer(std::string(R"({"items":[)") + kHeldRun + "]}"));
  auto runs = run({"connection", "runs", "a/b"});
  EXPECT_EQ(runs.exit_code, 0) << runs.err;
  // A missing trigger and agent count print as "-", the id keeps its space, and the time drops its
  // milliseconds.
  EXPECT_EQ(runs.out,
            "ID   TRIGGER  STATE  HOSTS  AGENTS  EXCEEDED   CREATED\n"
            "r 2  -        held   2      -       max_hosts  2026-05-01T10:00:00Z\n");
  auto json = run({"-o", "json", "connection", "runs", "a/b"});
  EXPECT_EQ(nlohmann::json::parse(json.out)["items"][0]["id"], "r 2");

  const auto requests = take_requests();
  // Four runs give four requests; the JSON run's target is not checked.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/api/v1/connections");
  EXPECT_EQ(requests[1].target, "/api/v1/connections/a%20b");
  EXPECT_EQ(requests[2].target, "/api/v1/connections/a%2Fb/runs");
}

TEST_F(ConnectionProcess, CreateUpdateAndDeleteFromFiles) {
  // The file's spacing is not kept: the POST body is compact JSON with sorted keys, and the PATCH
  // sends the same body.
  write_file("crm.json", "{ \"name\": \"crm\",\n  \"kind\": \"cmdb\", \"limits\": {} }\n");
  platform_.on("POST", "/api/v1/connections", json_answer(R"({"name":"crm-1","kind":"cmdb"})"));
  auto created = run({"connection", "create", (work() / "crm.json").string()});
  EXPECT_EQ(created.exit_code, 0) << created.err;
  EXPECT_EQ(created.out, "created connection crm-1\n");

  platform_.on("PATCH", "/api/v1/connections/a/b", json_answer(R"({"kind":"cmdb"})"));
  // A relative FILE is read from the current directory.
  auto updated = run({"connection", "update", "a/b", "crm.json"});
  EXPECT_EQ(updated.exit_code, 0) << updated.err;
  // The PATCH answer has no name, so "-" takes its place.
  EXPECT_EQ(updated.out, "updated connection -\n");

  platform_.on("DELETE", "/api/v1/connections/crm", json_answer(R"({"deleted":true})"));
  auto deleted = run({"-o", "json", "connection", "delete", "crm"});
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "{\n  \"ok\": true\n}\n");

  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, R"({"kind":"cmdb","limits":{},"name":"crm"})");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // Only the create carries an idempotency key; the update has none.
  EXPECT_TRUE(requests[0].header("idempotency-key").has_value());
  EXPECT_EQ(requests[1].method, "PATCH");
  EXPECT_EQ(requests[1].target, "/api/v1/connections/a%2Fb");
  EXPECT_EQ(requests[1].body, requests[0].body);
  EXPECT_FALSE(requests[1].header("idempotency-key").has_value());
  EXPECT_EQ(requests[2].method, "DELETE");
  EXPECT_EQ(requests[2].target, "/api/v1/connections/crm");
}

TEST_F(ConnectionProcess, FailuresSendNothingOrKeepTheApiExitCode) {
  // bad.json holds two JSON values, which update refuses with exit 1 and the file's path in the
  // error.
  write_file("bad.json", "{\"name\": \"x\"} {}");
  const auto missing = work() / "missing.json";
  auto unreadable = run({"connection", "create", missing.string()});
  EXPECT_EQ(unreadable.exit_code, 1);
  // The error names the path followed by the operating system's message and code.
  EXPECT_EQ(unreadable.err,
            "error: " + missing.string() + ": No such file or directory (os error 2)\n");
  auto two_values = run({"connection", "update", "x", (work() / "bad.json").string()});
  EXPECT_EQ(two_values.exit_code, 1);
  EXPECT_TRUE(two_values.err.starts_with("error: " + (work() / "bad.json").string() + ": "))
      << two_values.err;
  EXPECT_TRUE(take_requests().empty());

  auto absent = run({"connection", "show", "nope"});  // the fake platform answers 404
  EXPECT_EQ(absent.exit_code, 1);
  EXPECT_EQ(absent.out, "");
  // A 422 answer ends with exit code 3 and an error made of the status and the answer's detail,
  // while the 404 above ends with exit code 1.
  platform_.on("POST", "/api/v1/connections/c/runs/r/apply",
               json_answer(R"({"title":"Unprocessable","detail":"run is not held"})", 422));
  auto refused = run({"connection", "apply", "c", "r"});
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_EQ(refused.err, "error: 422 run is not held\n");
}

TEST_F(ConnectionProcess, RunFollowsTheOperationToTheLatestRun) {
  // The operation starts with 202 and running, one poll finds it failed, and the command then
  // fetches the latest run with limit=1, prints it and exits 3.
  platform_.on("POST", "/api/v1/connections/crm/run",
               json_answer(R"({"id":"op 1","kind":"connection-run","state":"running"})", 202));
  platform_.on("GET", "/api/v1/operations/op 1",
               json_answer(R"({"id":"op 1","kind":"connection-run","state":"failed"})"));
  platform_.on("GET", "/api/v1/connections/crm/runs",
               json_answer(std::string(R"({"items":[)") + kHeldRun + "]}"));
  auto failed = run({"connection", "run", "crm"});
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(failed.err, "connection-run running\n");
  EXPECT_TRUE(failed.out.starts_with("run:"));
  EXPECT_NE(failed.out.find("r 2"), std::string::npos) << failed.out;
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].body, "{}");
  EXPECT_TRUE(requests[0].header("idempotency-key").has_value());
  // The operation id's space is encoded as %20 in the poll target.
  EXPECT_EQ(requests[1].target, "/api/v1/operations/op%201");
  EXPECT_EQ(requests[2].target, "/api/v1/connections/crm/runs?limit=1");

  // Finished at once: no poll. No runs: a block of "-", or null in JSON mode.
  platform_.on("POST", "/api/v1/connections/crm/run",
               json_answer(R"({"id":"op 2","state":"succeeded"})"));
  platform_.on("GET", "/api/v1/connections/crm/runs", json_answer(R"({"items":[]})"));
  auto none = run({"connection", "run", "crm"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_TRUE(none.out.starts_with("run:      -\nstate:    -\n")) << none.out;
  auto none_json = run({"-o", "json", "connection", "run", "crm"});
  EXPECT_EQ(none_json.out, "null\n");
  // Two runs of two requests each: the run POST and the runs GET, with no poll since the first
  // answer is already succeeded.
  EXPECT_EQ(take_requests().size(), 4u);

  // --no-wait sends only the run POST and prints the operation id.
  auto no_wait = run({"--no-wait", "connection", "run", "crm"});
  EXPECT_EQ(no_wait.exit_code, 0);
  EXPECT_EQ(no_wait.out, "op 2\n");
  EXPECT_EQ(take_requests().size(), 1u);
}

TEST_F(ConnectionProcess, ApplyAndDiscardSettleAHeldRun) {
  platform_.on("POST", "/api/v1/connections/a b/runs/r 2/apply", json_answer(kHeldRun));
  auto applied = run({"connection", "apply", "a b", "r 2"});
  EXPECT_EQ(applied.exit_code, 0) << applied.err;  // whatever the run's state
  EXPECT_TRUE(applied.out.starts_with("run:")) << applied.out;
  // An empty discard answer prints a confirmation, or {"ok": true} in JSON mode.
  platform_.on("POST", "/api/v1/connections/a b/runs/r 2/discard", json_answer(""));
  auto discarded = run({"connection", "discard", "a b", "r 2"});
  EXPECT_EQ(discarded.out, "discarded run r 2\n");
  auto discarded_json = run({"-o", "json", "connection", "discard", "a b", "r 2"});
  EXPECT_EQ(discarded_json.out, "{\n  \"ok\": true\n}\n");
  // Every settle request goes to the encoded connection and run names and carries the body {}.
  for (const auto& request : take_requests()) {
    EXPECT_TRUE(request.target.starts_with("/api/v1/connections/a%20b/runs/r%202/"))
        << request.target;
    EXPECT_EQ(request.body, "{}");
  }
}

TEST_F(ConnectionProcess, GrafanaCloudSubcommands) {
  // cloud-setup prints the answer as indented JSON in table mode too.
  platform_.on("GET", "/api/v1/connections/gc/grafana-cloud", json_answer(R"({"stack":"s1"})"));
  const auto table = run({"connection", "cloud-setup", "gc"});
  const auto json = run({"-o", "json", "connection", "cloud-setup", "gc"});
  EXPECT_EQ(table.out, "{\n  \"stack\": \"s1\"\n}\n");
  EXPECT_EQ(json.out, table.out);

  platform_.on("POST", "/api/v1/connections/grafana-cloud/discover",
               json_answer(R"({"endpoints":[]})"));
  // With "-" the JSON comes from standard input, surrounding spaces included, and is sent compact.
  auto piped = run({"connection", "cloud-discover", "-"}, " {\"token\": \"t\"}\n");
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, "{\n  \"endpoints\": []\n}\n");
  write_file("-", "[1]");
  // A file literally named "-", given by its path, is read as a file and standard input is not
  // read; its [1] is sent unchanged.
  auto file = run({"connection", "cloud-discover", (work() / "-").string()}, "not read");
  EXPECT_EQ(file.exit_code, 0) << file.err;

  platform_.on("POST", "/api/v1/connections/gc/grafana-cloud/manage", json_answer(""));
  auto manage = run({"-o", "json", "connection", "cloud-manage", "gc", "check"});
  EXPECT_EQ(manage.out, "{\n  \"ok\": true\n}\n");
  // In table mode cloud-manage prints the action followed by done.
  EXPECT_EQ(run({"connection", "cloud-manage", "gc", "renew"}).out, "renew: done\n");

  platform_.on("POST", "/api/v1/connections/gc/grafana-cloud/export",
               json_answer(R"({"step":"writer","secret":"gc-writer","change_set_id":"cs-9"})"));
  // Each --label splits at its first "=", so a=b=c gives a: "b=c" and =x gives an empty key;
  // change_set_id and measurements go out as null and [].
  auto exported = run({"connection", "cloud-export", "gc", "layers/web.toml", "logs", "--label",
                       "a=b=c", "--label", "=x", "--input", "in.1", "--min-assurance", "high"});
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  // The answer's step, secret and change set id make up the message.
  EXPECT_EQ(exported.out,
            "drafted the writer Secret gc-writer in change set cs-9; merge it, then run "
            "cloud-export again for the next step\n");

  const auto requests = take_requests();
  // Seven requests: setup twice, discover twice, manage twice and export, so indexes 2 to 6 are
  // the piped discover, the file discover, the check, the renew and the export.
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[2].body, R"({"token":"t"})");
  EXPECT_EQ(requests[3].body, "[1]");
  EXPECT_EQ(requests[4].body, R"({"action":"check"})");
  EXPECT_EQ(requests[6].body,
            R"({"change_set_id":null,"inputs":["in.1"],"labels":{"":"x","a":"b=c"},)"
            R"("layer_path":"layers/web.toml","measurements":[],"min_assurance":"high",)"
            R"("signal":"logs"})");
  EXPECT_TRUE(requests[6].header("idempotency-key").has_value());

  // Refused before any request: empty standard input, a label without "=".
  auto empty = run({"connection", "cloud-discover", "-"});
  // Empty standard input and "{} x" end with exit code 1, a label without "=" with exit code 2,
  // all before any request.
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.err, "error: expected Cloud discovery JSON on stdin\n");
  EXPECT_EQ(run({"connection", "cloud-discover", "-"}, "{} x").exit_code, 1);
  auto label = run({"connection", "cloud-export", "gc", "l", "metrics", "--label", "a"});
  EXPECT_EQ(label.exit_code, 2);
  EXPECT_EQ(label.err, "error: --label a: expected KEY=VALUE\n");
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(ConnectionProcess, InventoryPushSendsTheFileAsItIs) {
  // The CSV has CRLF line ends, a quoted comma and a two-byte UTF-8 character; the body must match
  // it byte for byte.
  const std::string csv = "key,host\r\nk1,web-1\r\n\"k,2\",\xc3\xa9\n";
  write_file("hosts.CSV", csv);
  write_file("hosts.csv.json", "not json at all");
  write_file(".csv", "x");
  write_file("hosts", "[]");
  write_file("latin1.csv", "caf\xe9\n");
  platform_.on("POST", "/api/v1/connections/a b/push",
               json_answer(R"({"id":"p1","state":"applied","effect":{"records":2}})"));

  auto pushed = run({"inventory", "push", "a b", (work() / "hosts.CSV").string()});
  EXPECT_EQ(pushed.exit_code, 0) << pushed.err;
  EXPECT_TRUE(pushed.out.starts_with("run:      p1\nstate:    applied\n")) << pushed.out;
  for (const char* name : {"hosts.csv.json", ".csv", "hosts"}) {
    EXPECT_EQ(run({"inventory", "push", "a b", (work() / name).string()}).exit_code, 0) << name;
  }
  // A byte that is not valid UTF-8 stops the push before sending, so five runs give four requests.
  auto latin1 = run({"inventory", "push", "a b", (work() / "latin1.csv").string()});
  EXPECT_EQ(latin1.exit_code, 1);
  EXPECT_EQ(latin1.err,
            "error: " + (work() / "latin1.csv").string() + ": stream did not contain valid UTF-8\n");

  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/api/v1/connections/a%20b/push");
  EXPECT_EQ(requests[0].body, csv);
  EXPECT_EQ(requests[0].header("content-type"), "text/csv");
  EXPECT_TRUE(requests[0].header("idempotency-key").has_value());
  EXPECT_EQ(requests[1].body, "not json at all");
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(requests[i].header("content-type"), "application/json") << i;
  }
}

TEST_F(ConnectionProcess, InventoryHeldPushesAndDryRuns) {
  write_file("hosts.csv", "key,host\n");
  const auto file = (work() / "hosts.csv").string();
  platform_.on("POST", "/api/v1/connections/c/push", json_answer(kHeldRun));
  // A held push exits 3 in both modes; in JSON mode standard error stays empty and the run prints
  // on standard output.
  EXPECT_EQ(run({"inventory", "push", "c", file}).exit_code, 3);
  auto held_json = run({"-o", "json", "inventory", "push", "c", file});
  EXPECT_EQ(held_json.exit_code, 3);
  EXPECT_EQ(held_json.err, "");
  EXPECT_EQ(nlohmann::json::parse(held_json.out)["state"], "held");

  platform_.on("POST", "/api/v1/connections/c/push",
               json_answer(R"({"exceeded":[],"effect":{"records":1}})"));
  // A dry run exits 0 when nothing is exceeded and 3 when something is, naming the limits and "-"
  // for the approver the answer lacks; it adds dry_run=true to the target.
  auto fits = run({"inventory", "push", "c", file, "--dry-run"});
  EXPECT_EQ(fits.exit_code, 0) << fits.err;
  EXPECT_EQ(fits.out.find("would be held"), std::string::npos) << fits.out;
  platform_.on("POST", "/api/v1/connections/c/push",
               json_answer(R"({"exceeded":["x"],"effect":{"records":1}})"));
  auto would = run({"inventory", "push", "c", file, "--dry-run"});
  EXPECT_EQ(would.exit_code, 3);
  EXPECT_TRUE(would.out.ends_with("would be held: exceeds x (decided by -)\n")) << would.out;
  EXPECT_EQ(run({"-o", "json", "inventory", "push", "c", file, "--dry-run"}).exit_code, 3);
  const auto requests = take_requests();
  // Five requests: the two held pushes and the three dry runs.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[4].target, "/api/v1/connections/c/push?dry_run=true");

  // Accepted but not one JSON value: the push happened, the command still fails.
  platform_.on("POST", "/api/v1/connections/c/push", json_answer("accepted"));
  auto not_json = run({"inventory", "push", "c", file});
  EXPECT_EQ(not_json.exit_code, 1);
  EXPECT_EQ(not_json.out, "");
  EXPECT_TRUE(not_json.err.starts_with("error: ")) << not_json.err;
}

TEST_F(ConnectionProcess, InventoryRecords) {
  platform_.on("GET", "/api/v1/connections/a/b/records",
               json_answer(R"({"items":[{"key":"k1","host":"web-1","labels":{"env":"prod"},)"
                           R"("agents":2,"last_seen_at":"2026-05-01T10:00:00.5Z"}]})"));
  // Labels print as key=value, the time drops its fraction, and --missing adds missing=true to the
  // query.
  auto records = run({"inventory", "records", "a/b", "--missing"});
  EXPECT_EQ(records.exit_code, 0) << records.err;
  EXPECT_EQ(records.out,
            "KEY  HOST   LABELS    AGENTS  LAST SEEN\n"
            "k1   web-1  env=prod  2       2026-05-01T10:00:00Z\n");
  EXPECT_EQ(run({"inventory", "records", "a/b"}).exit_code, 0);
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v1/connections/a%2Fb/records?missing=true");
  EXPECT_EQ(requests[1].target, "/api/v1/connections/a%2Fb/records");
}

}  // namespace
