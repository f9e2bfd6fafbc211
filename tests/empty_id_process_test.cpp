// An empty argument that names something (an id, a name, a member, a team, a runner, the object
// being created), positional or option, whether it would go into a path, a body or a query: the
// built program refuses it while parsing the command line, before any request or write, whichever
// family the command belongs to; and a look-up whose match has an empty id finds nothing to act on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_process.hpp"

namespace {

using ov::test::ProcessResult;
using ov::testing::json_answer;

// A command line with an empty argument, and that argument as the command's help names it.
struct EmptyArgument {
  std::vector<std::string> args;
  std::string argument;
};

class EmptyIdProcessTest : public ov::testing::PlatformProcessTest {
 protected:
  // Each command ends with the parser's refusal of its empty argument, printing and sending
  // nothing.
  void expect_refused(const std::vector<EmptyArgument>& cases) {
    for (const auto& c : cases) {
      std::string shown;
      for (const auto& arg : c.args) shown += arg.empty() ? "\"\" " : arg + " ";
      const ProcessResult r = run(c.args, "value\n");
      EXPECT_EQ(r.exit_code, 2) << shown << ": " << r.err;
      EXPECT_EQ(r.err, "error: a value is required for '" + c.argument +
                           "' but none was supplied\n\nFor more information, try '--help'.\n")
          << shown;
      EXPECT_EQ(r.out, "") << shown;
      EXPECT_TRUE(take_requests().empty()) << shown;
    }
  }
};

TEST_F(EmptyIdProcessTest, EmptyPathArgumentIsAUsageErrorAndSendsNothing) {
  expect_refused({
      {{"token", "revoke", ""}, "<ID>"},
      {{"mcp-grant", "revoke", ""}, "<GRANT>"},
      {{"role-binding", "delete", ""}, "<ID>"},
      {{"audit", "sink", "delete", ""}, "<ID>"},
      {{"connection", "delete", ""}, "<CONNECTION>"},
      {{"connection", "apply", "c1", ""}, "<RUN>"},
      {{"connector", "forget", ""}, "<CONNECTOR>"},
      {{"secret", "disable", "", "1"}, "<NAME>"},
      {{"secret", "set", "s1", "--change-set", ""}, "--change-set <CS>"},
      {{"host", "forget", ""}, "<HOST>"},
      {{"rollout", "abort", ""}, "<RO>"},
      {{"pin", "delete", ""}, "<ID>"},
      {{"changeset", "close", ""}, "<CS>"},
      {{"monitor", "run", ""}, "<NAME>"},
      {{"targets", "push", "", "f.json"}, "<NAME>"},
  });
}

TEST_F(EmptyIdProcessTest, EmptyNameToLookUpIsAUsageErrorAndSendsNothing) {
  // Every collection holds an object whose name is empty, so a look-up of "" would find it.
  platform_.on("GET", "/api/v1/users",
               json_answer(R"({"items":[{"id":"u-2","display_name":""}]})"));
  platform_.on("GET", "/api/v1/teams", json_answer(R"({"items":[{"id":"t-2","slug":""}]})"));
  platform_.on("GET", "/api/v1/platform/tenants",
               json_answer(R"({"items":[{"id":"n-2","slug":""}]})"));
  platform_.on("GET", "/api/v1/network-zones",
               json_answer(R"({"items":[{"id":"z-2","cidr":""}]})"));
  for (const std::string collection : {"trust-anchors", "service-accounts", "enrollment-tokens"}) {
    platform_.on("GET", "/api/v1/" + collection,
                 json_answer(R"({"items":[{"id":"x-2","name":""}]})"));
  }
  platform_.on("GET", "/api/v1/hosts/h1",
               json_answer(R"({"agents":[{"id":"a1","kind":"elastic-agent"}]})"));
  platform_.on("GET", "/api/v1/agents/a1/diagnostics",
               json_answer(R"({"items":[{"action_id":"","file_name":"b.zip"}]})"));
  expect_refused({
      {{"user", "disable", ""}, "<USER>"},
      {{"user", "enable", ""}, "<USER>"},
      {{"team", "show", ""}, "<TEAM>"},
      {{"team", "update", "", "--display-name", "x"}, "<TEAM>"},
      {{"team", "delete", ""}, "<TEAM>"},
      {{"team", "member", "add", "eng", ""}, "<USER>"},
      {{"team", "member", "remove", "eng", ""}, "<USER>"},
      {{"team", "member", "remove", "", "ann"}, "<TEAM>"},
      {{"role-binding", "create", "--user", "", "--role", "viewer", "--tenant"}, "--user <USER>"},
      {{"role-binding", "create", "--team", "", "--role", "viewer", "--tenant"}, "--team <TEAM>"},
      {{"zone", "delete", ""}, "<ID>"},
      {{"trust-anchor", "delete", ""}, "<ID>"},
      {{"service-account", "delete", ""}, "<ACCOUNT>"},
      {{"enrollment-token", "revoke", ""}, "<ID>"},
      {{"token", "create", "ci", "--service-account", ""}, "--service-account <SERVICE_ACCOUNT>"},
      {{"platform", "tenant", "show", ""}, "<TENANT>"},
      {{"platform", "tenant", "update", "", "patch.json"}, "<TENANT>"},
      {{"platform", "tenant", "delete", ""}, "<TENANT>"},
      {{"platform", "audit", "--tenant", ""}, "--tenant <TENANT>"},
      {{"agent", "diagnostics", "download", "h1", ""}, "<ACTION>"},
      {{"suite", "show", ""}, "<NAME>"},
  });
}

TEST_F(EmptyIdProcessTest, EmptyNameInOptionBodyOrQueryIsAUsageErrorAndSendsNothing) {
  // Every request is answered, so only the refusal can keep a command from sending.
  platform_.on("GET", "/api/v1/hosts/h1",
               json_answer(R"({"agents":[{"id":"a1","kind":"elastic-agent"}]})"));
  expect_refused({
      {{"host", "owner", "--selector", "a=b", "--team", ""}, "--team <TEAM>"},
      {{"changeset", "review", "12", "approve", "--as", ""}, "--as <ACTING_AS>..."},
      {{"changeset", "review", "12", "approve", "--as", "ops", ""}, "--as <ACTING_AS>..."},
      {{"monitor", "run", "m1", "--runner", ""}, "--runner <RUNNER>"},
      {{"suite", "run", ""}, "<NAME>"},
      {{"suite", "run", "--test", ""}, "--test <PATTERN>"},
      {{"suite", "run", "s1", "--runner", ""}, "--runner <R>"},
      {{"suite", "run", "s1", "--env", ""}, "--env <NAME>"},
      {{"service-account", "create", "sa1", "--owner", ""}, "--owner <OWNER>"},
      {{"enrollment-token", "create", "et1", "--kind", "telegraf", "--owner", ""},
       "--owner <OWNER>"},
      {{"connection", "cloud-export", "c1", "layers/a.toml", "metrics", "--change-set", ""},
       "--change-set <CHANGE_SET>"},
      {{"agent", "enroll", "telegraf", "--token", "ove_x", "--hostname", ""},
       "--hostname <HOSTNAME>"},
      {{"agent", "action", "h1", ""}, "<ACTION>"},
      {{"explain", "h1", ""}, "<KEY>"},
      {{"agent", "tap", "h1", "--of", ""}, "--of <OUTPUTS>"},
      {{"user", "add", ""}, "<USERNAME>"},
      {{"team", "create", ""}, "<SLUG>"},
      {{"token", "create", ""}, "<NAME>"},
      {{"service-account", "create", ""}, "<NAME>"},
      {{"test", "history", "t1", "--env", ""}, "--env <E>"},
      {{"suite", "runs", "--suite", ""}, "--suite <SUITE>"},
      {{"monitor", "list", "--test", ""}, "--test <TEST>"},
      {{"secret", "list", "--owner", ""}, "--owner <OWNER>"},
      {{"audit", "events", "--actor", ""}, "--actor <ACTOR>"},
      {{"log", ""}, "<PATH>"},
      {{"context", "use", ""}, "<NAME>"},
  });
}

TEST_F(EmptyIdProcessTest, LookUpMatchWithEmptyIdIsNoMatch) {
  platform_.on("GET", "/api/v1/network-zones",
               json_answer(R"({"items":[{"id":"","cidr":"10.0.0.0/8"}]})"));
  ProcessResult r = run({"zone", "delete", "10.0.0.0/8"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: no \"10.0.0.0/8\" in /api/v1/network-zones\n");

  platform_.on("GET", "/api/v1/platform/tenants",
               json_answer(R"({"items":[{"id":"","slug":"acme"}]})"));
  r = run({"platform", "tenant", "delete", "acme"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: no tenant \"acme\"\n");

  platform_.on("GET", "/api/v1/users", json_answer(R"({"items":[{"id":"","email":"a@x"}]})"));
  r = run({"user", "disable", "a@x"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: no member \"a@x\"\n");

  // The first match decides: a later object of the same name is not acted on in its place.
  platform_.on("GET", "/api/v1/network-zones",
               json_answer(R"({"items":[{"id":"","cidr":"10.0.0.0/8"},
                                        {"id":"z-2","cidr":"10.0.0.0/8"}]})"));
  platform_.on("DELETE", "/api/v1/network-zones/z-2", ov::testing::Answer{204, {}, ""});
  r = run({"zone", "delete", "10.0.0.0/8"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: no \"10.0.0.0/8\" in /api/v1/network-zones\n");
  EXPECT_EQ(r.out, "");

  // Nothing but the look-ups was ever sent.
  for (const auto& request : platform_.requests()) {
    EXPECT_EQ(request.method, "GET") << request.target;
  }
}

}  // namespace
