// The administration commands run as the built program against the fake platform over HTTPS:
// what each request carries, what is printed in table and JSON mode, and the exit codes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform_process.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::json_answer;
using ov::testing::RecordedRequest;

// An id in UUID form. The user, role-binding, trust-anchor and platform-tenant tests show that
// such an id is used directly and sends no look-up request, whether it is given bare, braced or
// with a urn:uuid: prefix.
constexpr const char* kUuid = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// All runs in a test talk to one fake platform, platform_. Its recorded requests build up across
// runs until take_requests clears them, so a test can check the requests of several runs at once.
class AdminProcessTest : public ov::testing::PlatformProcessTest {
 protected:
  // Runs with --output json before the command.
  ProcessResult run_json(std::vector<std::string> args) const {
    // Inserting at the front puts the global option ahead of the command words, so {"user","list"}
    // runs as --output json user list.
    args.insert(args.begin(), {"--output", "json"});
    return run(std::move(args));
  }

  // A file in the working directory; its absolute path.
  fs::path write(const std::string& name, const std::string& content) const {
    // Writing through work() lets tests pass either this absolute path or, as in the catalog test,
    // a bare relative name that the program joins to the same directory.
    const fs::path path = work() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Returns the requests recorded since the last call and clears them. Tests also call it just to
  // discard requests they do not check.
  std::vector<RecordedRequest> take_requests() {
    auto requests = platform_.requests();
    platform_.clear_requests();
    return requests;
  }
};

// One request as expected: method, raw target and body (absent: no body at all).
struct Sent {
  std::string method;
  std::string target;
  std::optional<std::string> body = std::nullopt;
};

// The count is checked with ASSERT first, so the loop never indexes past the recorded requests.
// Requests are compared position by position, so their order matters, and each failure is tagged
// with its index. An absent body is checked against the empty string, so this cannot tell no body
// from an empty one.
void expect_sent(const std::vector<RecordedRequest>& requests, const std::vector<Sent>& expected) {
  ASSERT_EQ(requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(requests[i].method, expected[i].method) << i;
    EXPECT_EQ(requests[i].target, expected[i].target) << i;
    if (expected[i].body) {
      EXPECT_EQ(requests[i].body, *expected[i].body) << i;
    } else {
      EXPECT_EQ(requests[i].body, "") << i;
    }
  }
}

const char* kUsers =
    R"({"items":[{"id":"u-1","subject":"ann","email":"Ann@Example.com","display_name":"Ann Lee"},
                 {"id":"u-2","subject":"bob","email":"bob@example.com","display_name":"Bob"},
                 {"id":"u-3","subject":"bo","email":"x@example.com","display_name":"BOB"}]})";
// The id t/1 holds a slash, so tests that resolve web check that the id becomes a single encoded
// path segment, t%2F1.
const char* kTeams = R"({"items":[{"slug":"web","id":"t/1"},{"slug":"db","id":"t-2"}]})";

// --- user ---

TEST_F(AdminProcessTest, UserListAddDisableEnable) {
  // Two pages: the first names cursor n and the second has no next_cursor, so the listing stops
  // after exactly two requests.
  platform_.queue("GET", "/api/v1/users",
                  {json_answer(R"({"items":[{"id":"u-1","kind":"local","display_name":"Ann",
                     "teams":["web","db"],"disabled":false}],"next_cursor":"n"})"),
                   json_answer(R"({"items":[{"id":"u-2","email":"b@x","disabled":true}]})")});
  ProcessResult r = run({"user", "list"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Each column is as wide as its widest cell, columns are separated by two spaces, and the last
  // column has no padding after it. A missing field prints as -, the teams array is joined by
  // commas, and booleans print as yes or no. ID, for example, is padded to the three characters of
  // u-1.
  EXPECT_EQ(r.out,
            "ID   KIND   NAME  SUBJECT  EMAIL  TEAMS   DISABLED\n"
            "u-1  local  Ann   -        -      web,db  no\n"
            "u-2  -      -     -        b@x    -       yes\n");
  // Each page asks for limit=1000, and the cursor from the previous page is appended after it.
  expect_sent(take_requests(), {{"GET", "/api/v1/users?limit=1000"},
                                {"GET", "/api/v1/users?limit=1000&cursor=n"}});

  platform_.on("POST", "/api/v1/users", json_answer(R"({"username":"alice"})", 201));
  r = run({"user", "add", "alice"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The answer carries only username, so the parenthesised part prints as -.
  EXPECT_EQ(r.out, "added alice (-)\n");
  auto requests = take_requests();
  expect_sent(requests, {{"POST", "/api/v1/users", R"({"username":"alice"})"}});
  // Creating a user carries an idempotency-key header; the token and enrollment-token tests expect
  // none on their creates.
  EXPECT_TRUE(requests[0].header("idempotency-key").has_value());

  platform_.on("GET", "/api/v1/users", json_answer(kUsers));
  platform_.on("PATCH", "/api/v1/users/u-1", Answer{204, {}, ""});
  // The search goes out as q exactly as typed, with @ encoded as %40, while the platform answers
  // with the whole kUsers list. The test expects the program itself to pick u-1, whose email
  // differs only in case.
  r = run({"user", "enable", "ann@EXAMPLE.com"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "enabled ann@EXAMPLE.com\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/users?q=ann%40EXAMPLE.com&limit=1000"},
                                {"PATCH", "/api/v1/users/u-1", R"({"disabled":false})"}});

  // A space in a query value is encoded as +. The PATCH is still answered with an empty 204, and
  // JSON mode then prints {"ok": true}.
  r = run_json({"user", "disable", "ANN LEE"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/users?q=ANN+LEE&limit=1000"},
                                {"PATCH", "/api/v1/users/u-1", R"({"disabled":true})"}});
}

TEST_F(AdminProcessTest, MemberLookUpFailuresSendNothingFurther) {
  platform_.on("GET", "/api/v1/users", json_answer(kUsers));
  ProcessResult r = run({"user", "disable", "bob"});
  // An ambiguous name exits with 2 and a hint to give the id. The only request is the GET of the
  // look-up; no PATCH follows.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: \"bob\" matches several members; give the id\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(take_requests().size(), 1u);

  r = run({"user", "disable", "carol"});
  // No match exits with 1, again after the look-up alone.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no member \"carol\"\n");
  EXPECT_EQ(take_requests().size(), 1u);

  // A braced UUID is the id: no look-up, and it is one encoded segment of the path.
  platform_.on("PATCH", "/api/v1/users/{" + std::string(kUuid) + "}", json_answer("{}"));
  r = run({"user", "disable", "{" + std::string(kUuid) + "}"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The handler is registered under the raw braces, while the recorded target encodes them as %7B
  // and %7D.
  expect_sent(take_requests(),
              {{"PATCH", "/api/v1/users/%7B" + std::string(kUuid) + "%7D", R"({"disabled":true})"}});
}

// --- team ---

TEST_F(AdminProcessTest, TeamCommands) {
  // web is missing from the first page, so resolving it has to follow cursor 2 to the second page
  // before the show request.
  platform_.queue("GET", "/api/v1/teams",
                  {json_answer(R"({"items":[{"slug":"ops","id":"t-0"}],"next_cursor":"2"})"),
                   json_answer(kTeams)});
  ProcessResult r = run({"team", "show", "web"});
  EXPECT_EQ(r.exit_code, 1) << "the show answer is not scripted";
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].target, "/api/v1/teams?limit=1000&cursor=2");
  EXPECT_EQ(requests[2].target, "/api/v1/teams/t%2F1");  // a name on page two, id encoded

  platform_.on("GET", "/api/v1/teams", json_answer(kTeams));
  platform_.on("GET", "/api/v1/teams/t-2",
               json_answer(R"({"slug":"db","display_name":"Databases","id":"t-2",
                  "members":[{"display_name":"Ann","subject":"ann","email":"a@x","id":"u-1"}]})"));
  r = run({"team", "show", "db"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The labels are padded to the width of "external id:" plus one space, and absent fields print
  // as -. The members follow after a blank line, as a table in the same style as the lists.
  EXPECT_EQ(r.out,
            "team:        db\n"
            "name:        Databases\n"
            "source:      -\n"
            "external id: -\n"
            "id:          t-2\n"
            "\n"
            "MEMBER  SUBJECT  EMAIL  ID\n"
            "Ann     ann      a@x    u-1\n");
  take_requests();

  // Unlike user look-ups, team slugs match only with the same case, so DB finds nothing and only
  // the list request is sent.
  r = run({"team", "show", "DB"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no team \"DB\"\n");
  EXPECT_EQ(take_requests().size(), 1u);

  // Without --display-name the slug is sent as display_name and external_id is null. The second
  // run shows that empty options are sent as empty strings, not dropped. Bodies are compared as
  // exact bytes, with keys in alphabetical order.
  platform_.on("POST", "/api/v1/teams", Answer{201, {}, ""});
  r = run({"team", "create", "web"});
  EXPECT_EQ(r.out, "created team web\n");
  r = run_json({"team", "create", "web", "--display-name", "", "--external-id", ""});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(),
              {{"POST", "/api/v1/teams", R"({"display_name":"web","external_id":null,"slug":"web"})"},
               {"POST", "/api/v1/teams", R"({"display_name":"","external_id":"","slug":"web"})"}});

  // Each update resolves the slug first. With no options the body is {}. An empty --display-name
  // is sent as "", while an empty --external-id becomes null; a non-empty --external-id is sent as
  // given. In JSON mode the PATCH answer is printed with its keys sorted.
  platform_.on("PATCH", "/api/v1/teams/t-2", json_answer(R"({"slug":"db","id":"t-2"})"));
  r = run({"team", "update", "db"});
  EXPECT_EQ(r.out, "updated team db\n");
  r = run_json({"team", "update", "db", "--display-name", "", "--external-id", ""});
  EXPECT_EQ(r.out, "{\n  \"id\": \"t-2\",\n  \"slug\": \"db\"\n}\n");
  r = run({"team", "update", "db", "--external-id", "x-9"});
  expect_sent(take_requests(),
              {{"GET", "/api/v1/teams?limit=1000"},
               {"PATCH", "/api/v1/teams/t-2", "{}"},
               {"GET", "/api/v1/teams?limit=1000"},
               {"PATCH", "/api/v1/teams/t-2", R"({"display_name":"","external_id":null})"},
               {"GET", "/api/v1/teams?limit=1000"},
               {"PATCH", "/api/v1/teams/t-2", R"({"external_id":"x-9"})"}});

  // The DELETE answer has a body, yet JSON mode prints only {"ok": true} for it.
  platform_.on("DELETE", "/api/v1/teams/t-2", json_answer(R"({"deleted":true})"));
  r = run_json({"team", "delete", "db"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  r = run({"team", "delete", "db"});
  EXPECT_EQ(r.out, "deleted team db\n");
  take_requests();
}

TEST_F(AdminProcessTest, TeamMembers) {
  platform_.on("GET", "/api/v1/teams", json_answer(kTeams));
  platform_.on("GET", "/api/v1/users", json_answer(kUsers));
  platform_.on("PUT", "/api/v1/teams/t-2/members/u-1", json_answer(R"({"x":1})"));
  platform_.on("DELETE", "/api/v1/teams/t-2/members/u-1", Answer{204, {}, ""});
  // Each member command sends three requests: the team look-up, the member look-up, and the PUT or
  // DELETE on the team's members path, made from both ids. The PUT carries an empty object as its
  // body.
  ProcessResult r = run({"team", "member", "add", "db", "Ann Lee"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "added Ann Lee to db\n");
  r = run_json({"team", "member", "remove", "db", "ann"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  r = run({"team", "member", "remove", "db", "ann"});
  EXPECT_EQ(r.out, "removed ann from db\n");
  auto requests = take_requests();
  // Three runs of three requests each; the sixth request is the DELETE of the second run, after
  // its two look-ups.
  ASSERT_EQ(requests.size(), 9u);
  expect_sent({requests.begin(), requests.begin() + 3},
              {{"GET", "/api/v1/teams?limit=1000"},
               {"GET", "/api/v1/users?q=Ann+Lee&limit=1000"},
               {"PUT", "/api/v1/teams/t-2/members/u-1", "{}"}});
  EXPECT_EQ(requests[5].method, "DELETE");

  // The team is looked up first; when it fails the member is not.
  r = run({"team", "member", "add", "nope", "ann"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no team \"nope\"\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/teams?limit=1000"}});
}

// --- role-binding ---

TEST_F(AdminProcessTest, RoleBindingCreate) {
  platform_.on("GET", "/api/v1/users", json_answer(kUsers));
  platform_.on("GET", "/api/v1/teams", json_answer(kTeams));
  platform_.on("POST", "/api/v1/role-bindings", json_answer(R"({"id":"rb-1"})", 201));
  // --user and --team are resolved through their lists, while a UUID-form --user skips that step.
  // --tenant becomes {"tenant":true}. --expires and --review-due are sent unchanged, so 2029 is
  // not rejected, and when they are absent they are null.
  ProcessResult r = run({"role-binding", "create", "--user", "ann", "--role", "viewer", "--tenant"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "created role binding rb-1\n");
  // A selector's KEY=VALUE parts go into matchLabels and its "KEY in (VALUES)" parts into
  // matchExpressions with operator In. The team's id t/1 appears unencoded in the JSON body,
  // because only path segments are encoded.
  r = run({"role-binding", "create", "--team", "web", "--role", "editor", "--selector",
           "env=prod,tier in (web)", "--expires", "2030-01-01T00:00:00Z", "--review-due", "2029"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = run({"role-binding", "create", "--user", kUuid, "--role", "r", "--owner", "any text"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto requests = take_requests();
  expect_sent(
      requests,
      {{"GET", "/api/v1/users?q=ann&limit=1000"},
       {"POST", "/api/v1/role-bindings",
        R"({"expires_at":null,"review_due":null,"role":"viewer","scope":{"tenant":true},)"
        R"("subject_id":"u-1","subject_kind":"user"})"},
       {"GET", "/api/v1/teams?limit=1000"},
       {"POST", "/api/v1/role-bindings",
        R"({"expires_at":"2030-01-01T00:00:00Z","review_due":"2029","role":"editor",)"
        R"("scope":{"selector":{"matchExpressions":[{"key":"tier","operator":"In","values":["web"]}],)"
        R"("matchLabels":{"env":"prod"}}},"subject_id":"t/1","subject_kind":"team"})"},
       {"POST", "/api/v1/role-bindings",
        R"({"expires_at":null,"review_due":null,"role":"r","scope":{"owner":"any text"},)"
        R"("subject_id":")" + std::string(kUuid) + R"(","subject_kind":"user"})"}});
  // The create POST carries an idempotency-key.
  EXPECT_TRUE(requests[1].header("idempotency-key").has_value());

  // The scope is checked after the subject's look-up; nothing is posted.
  r = run({"role-binding", "create", "--user", "ann", "--role", "viewer"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: give one of --tenant, --owner TEAM or --selector S\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/users?q=ann&limit=1000"}});
  // This selector lacks its closing parenthesis and fails to parse. The UUID subject needs no
  // look-up, so no request at all is sent, and the exit code is 2.
  r = run({"role-binding", "create", "--user", kUuid, "--role", "v", "--selector", "a in (b"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.err.starts_with("error: invalid selector: ")) << r.err;
  EXPECT_TRUE(take_requests().empty());

  // A 409 answer exits with 3 and prints nothing on standard output.
  platform_.on("POST", "/api/v1/role-bindings", json_answer(R"({"code":"conflict"})", 409));
  r = run({"role-binding", "create", "--user", kUuid, "--role", "v", "--tenant"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");
}

TEST_F(AdminProcessTest, RoleBindingListReviewDelete) {
  platform_.on("GET", "/api/v1/role-bindings",
               json_answer(R"({"items":[{"id":"rb-1","subject_kind":"user","subject_id":"u-1",
                  "role":"viewer","scope":{"tenant":true},"expires_at":"2030-01-01T10:00:00.5+02:00",
                  "expired":false,"review_due":null}]})"));
  // --due becomes the query due=true. The expiry is printed in UTC with its fraction dropped, so
  // 10:00:00.5+02:00 becomes 08:00:00Z. Absent fields print as -.
  ProcessResult r = run({"role-binding", "list", "--due"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "ID    SUBJECT  SUBJECT ID  ROLE    SCOPE       EXPIRES               EXPIRED  REVIEW DUE  "
            "REVIEWED\n"
            "rb-1  user     u-1         viewer  tenant=yes  2030-01-01T08:00:00Z  no       -           "
            "-\n");
  r = run({"role-binding", "list"});
  expect_sent(take_requests(), {{"GET", "/api/v1/role-bindings?due=true"},
                                {"GET", "/api/v1/role-bindings"}});

  // The id a/b c is used directly, with no look-up, and is encoded in the path as a%2Fb%20c. A
  // space in a path becomes %20, unlike the + used in query values.
  platform_.on("POST", "/api/v1/role-bindings/a/b c/review", Answer{200, {}, ""});
  platform_.on("DELETE", "/api/v1/role-bindings/a/b c", json_answer(R"({"gone":1})"));
  r = run({"role-binding", "review", "a/b c"});
  EXPECT_EQ(r.out, "reviewed role binding a/b c\n");
  // A plain review sends only review_due null. --next sets review_due, and --no-expiry adds
  // expires_at null. With --expires the expiry is set and review_due is null.
  r = run_json({"role-binding", "review", "a/b c", "--next", "2031-01-01T00:00:00Z", "--no-expiry"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  r = run({"role-binding", "review", "a/b c", "--expires", "2032"});
  r = run({"role-binding", "delete", "a/b c"});
  EXPECT_EQ(r.out, "deleted role binding a/b c\n");
  r = run_json({"role-binding", "delete", "a/b c"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(),
              {{"POST", "/api/v1/role-bindings/a%2Fb%20c/review", R"({"review_due":null})"},
               {"POST", "/api/v1/role-bindings/a%2Fb%20c/review",
                R"({"expires_at":null,"review_due":"2031-01-01T00:00:00Z"})"},
               {"POST", "/api/v1/role-bindings/a%2Fb%20c/review",
                R"({"expires_at":"2032","review_due":null})"},
               {"DELETE", "/api/v1/role-bindings/a%2Fb%20c"},
               {"DELETE", "/api/v1/role-bindings/a%2Fb%20c"}});

  // --expires and --no-expiry together exit with 2 before any request is sent.
  r = run({"role-binding", "review", "x", "--expires", "2032", "--no-expiry"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(take_requests().empty());
}

// --- service-account ---

TEST_F(AdminProcessTest, ServiceAccounts) {
  platform_.on("GET", "/api/v1/service-accounts",
               json_answer(R"({"items":[{"id":"sa-1","name":"ci","owner":"web",
                  "created_at":"2026-01-02T03:04:05.678Z"}],"next_cursor":"ignored"})"));
  // The list is fetched with a single GET that has no limit or cursor, and the answer's
  // next_cursor is not followed. The created time loses its fraction, so .678Z prints as Z.
  ProcessResult r = run({"service-account", "list"});
  EXPECT_EQ(r.out,
            "ID    NAME  OWNER  CREATED\n"
            "sa-1  ci    web    2026-01-02T03:04:05Z\n");
  platform_.on("POST", "/api/v1/service-accounts", json_answer(R"({"id":"sa-2"})", 201));
  // Absent --description and --owner are sent as null; the printed id sa-2 comes from the answer.
  r = run({"service-account", "create", "deploy"});
  EXPECT_EQ(r.out, "created service account deploy (sa-2)\n");
  r = run({"service-account", "create", "deploy", "--description", "d", "--owner", "web"});
  platform_.on("DELETE", "/api/v1/service-accounts/sa-1", json_answer(R"({"a":1})"));
  // Deleting by name lists the accounts, then deletes the match by its id. The name must match in
  // case, so CI finds nothing, and the error names the collection path.
  r = run({"service-account", "delete", "ci"});
  EXPECT_EQ(r.out, "deleted service account ci\n");
  r = run_json({"service-account", "delete", "ci"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(),
              {{"GET", "/api/v1/service-accounts"},
               {"POST", "/api/v1/service-accounts",
                R"({"description":null,"name":"deploy","owner":null})"},
               {"POST", "/api/v1/service-accounts",
                R"({"description":"d","name":"deploy","owner":"web"})"},
               {"GET", "/api/v1/service-accounts"},
               {"DELETE", "/api/v1/service-accounts/sa-1"},
               {"GET", "/api/v1/service-accounts"},
               {"DELETE", "/api/v1/service-accounts/sa-1"}});

  r = run({"service-account", "delete", "CI"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no \"CI\" in /api/v1/service-accounts\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/service-accounts"}});
}

// --- token ---

TEST_F(AdminProcessTest, TokenCreateShowsTheSecretOnce) {
  platform_.on("GET", "/api/v1/service-accounts",
               json_answer(R"({"items":[{"id":"sa-1","name":"ci"}]})"));
  platform_.on("POST", "/api/v1/tokens",
               json_answer(R"({"token":"ovt_s3cret","name":"deploy","id":"tk-1"})", 201));
  // Roles keep their order and their duplicates. Only the secret goes to standard output, and the
  // notice goes to standard error, so standard output holds the token alone.
  ProcessResult r = run({"token", "create", "deploy", "--service-account", "ci", "--role", "a",
                         "--role", "a", "--role", "b", "--expires", "2030"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ovt_s3cret\n");
  EXPECT_EQ(r.err, "token deploy (tk-1): shown once, store it now\n");
  // Without --service-account the id is null and roles is left out of the body entirely, not sent
  // as null or [].
  r = run({"token", "create", "deploy"});
  auto requests = take_requests();
  expect_sent(requests,
              {{"GET", "/api/v1/service-accounts"},
               {"POST", "/api/v1/tokens",
                R"({"expires_at":"2030","name":"deploy","roles":["a","a","b"],)"
                R"("service_account_id":"sa-1"})"},
               {"POST", "/api/v1/tokens",
                R"({"expires_at":null,"name":"deploy","service_account_id":null})"}});
  // Token creation sends no idempotency-key, unlike user creation.
  EXPECT_FALSE(requests[1].header("idempotency-key").has_value());

  r = run_json({"token", "create", "deploy"});
  // JSON mode prints the whole answer with its keys sorted and leaves standard error empty.
  EXPECT_EQ(r.out,
            "{\n  \"id\": \"tk-1\",\n  \"name\": \"deploy\",\n  \"token\": \"ovt_s3cret\"\n}\n");
  EXPECT_EQ(r.err, "");

  // A closed standard output: the token could not be shown, so no notice says it was.
  platform_.on("POST", "/api/v1/tokens", json_answer(R"({"token":"ovt_s3cret"})", 201));
  // options builds the same process settings that run uses, here with close_stdout set, and
  // run_process then starts the binary directly.
  ProcessOptions closed = options({"token", "create", "deploy"});
  closed.close_stdout = true;
  r = ov::test::run_process(ORVELLECTL_BIN, closed);
  // Writing the token fails and the exit code is 1. Standard error then holds neither the notice
  // nor the secret.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.find("shown once"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ovt_s3cret"), std::string::npos) << r.err;
  take_requests();

  r = run({"token", "create", "deploy"});
  EXPECT_EQ(r.out, "ovt_s3cret\n");
  // An answer without name and id prints - for each of them in the notice.
  EXPECT_EQ(r.err, "token - (-): shown once, store it now\n");
  take_requests();

  r = run({"token", "create", "x", "--service-account", "nobody"});
  EXPECT_EQ(r.exit_code, 1);
  // An unknown service account stops after the list request, with no POST.
  expect_sent(take_requests(), {{"GET", "/api/v1/service-accounts"}});
}

TEST_F(AdminProcessTest, TokenCreateIsResentOnlyAfterA429) {
  // retry-after 0 keeps any wait at zero. A 503 is not resent: one request is made and the exit
  // code is 1.
  platform_.on("POST", "/api/v1/tokens", Answer{503, {{"retry-after", "0"}}, "busy"});
  ProcessResult r = run({"token", "create", "deploy"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(take_requests().size(), 1u);

  // A 429 followed by a success leads to exactly two POSTs and prints the token from the second
  // answer.
  platform_.queue("POST", "/api/v1/tokens",
                  {Answer{429, {{"retry-after", "0"}}, ""}, json_answer(R"({"token":"ovt_2"})")});
  r = run({"token", "create", "deploy"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ovt_2\n");
  EXPECT_EQ(take_requests().size(), 2u);

  // Enrollment-token creation follows the same rule: after a 503, the queued success is never
  // requested.
  platform_.queue("POST", "/api/v1/enrollment-tokens",
                  {Answer{503, {{"retry-after", "0"}}, ""}, json_answer(R"({"token":"ove_1"})")});
  r = run({"enrollment-token", "create", "n", "--kind", "vector"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(take_requests().size(), 1u);
}

TEST_F(AdminProcessTest, TokenListAndRevoke) {
  platform_.on("GET", "/api/v1/tokens",
               json_answer(R"({"items":[{"id":"tk-1","name":"ci","prefix":"ovt_ab","roles":["a","b"],
                  "revoked":false}]})"));
  // Missing owner, expiry and last use print as -, and the roles are joined with commas.
  ProcessResult r = run({"token", "list"});
  EXPECT_EQ(r.out,
            "ID    NAME  PREFIX  OWNER  ROLES  EXPIRES  LAST USED  REVOKED\n"
            "tk-1  ci    ovt_ab  -      a,b    -        -          no\n");
  platform_.on("DELETE", "/api/v1/tokens/a/b c", json_answer(R"({"x":1})"));
  // Revoke uses the argument as the id without a look-up, encoded as a%2Fb%20c.
  r = run({"token", "revoke", "a/b c"});
  EXPECT_EQ(r.out, "revoked token a/b c\n");
  r = run_json({"token", "revoke", "a/b c"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/tokens"},
                                {"DELETE", "/api/v1/tokens/a%2Fb%20c"},
                                {"DELETE", "/api/v1/tokens/a%2Fb%20c"}});
}

// --- enrollment-token ---

TEST_F(AdminProcessTest, EnrollmentTokenCreate) {
  platform_.on("POST", "/api/v1/enrollment-tokens",
               json_answer(R"({"token":"ove_s3cret","name":"web","id":"et-1"})", 201));
  // Standard error holds the notice and, for --kind elastic-agent, an install command that uses
  // the fake platform's URL. The printed commands read the token into an environment variable with
  // read -s instead of putting it on the command line.
  ProcessResult r = run({"enrollment-token", "create", "web", "--kind", "elastic-agent"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ove_s3cret\n");
  EXPECT_EQ(r.err,
            "enrollment token web (et-1): shown once\n\n"
            "read -rsp 'Enrollment token: ' ORVELLE_ENROLLMENT_TOKEN && echo && export "
            "ORVELLE_ENROLLMENT_TOKEN\n"
            "sudo ./elastic-agent install --url=" + platform_.url() +
            " --enrollment-token=\"$ORVELLE_ENROLLMENT_TOKEN\"\n\n");
  // Labels are split at the first =, so a=b=c gives a:"b=c". The later team=db replaces team=web,
  // and env= keeps an empty value. --max-uses=-5 is sent as the number -5 without a range check.
  // In the first body every absent option is null, labels is {} and requires_approval is false.
  r = run({"enrollment-token", "create", "web", "--kind", "alloy", "--label", "team=web",
           "--label", "a=b=c", "--label", "team=db", "--label", "env=", "--host-kind", "vm",
           "--host-availability", "intermittent", "--owner", "web", "--mode", "class",
           "--requires-approval", "--max-uses=-5", "--expires", "2030"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto requests = take_requests();
  expect_sent(requests,
              {{"POST", "/api/v1/enrollment-tokens",
                R"({"agent_kind":"elastic-agent","expires_at":null,"host_availability":null,)"
                R"("host_kind":null,"labels":{},"max_uses":null,"mode":null,"name":"web",)"
                R"("owner":null,"requires_approval":false})"},
               {"POST", "/api/v1/enrollment-tokens",
                R"({"agent_kind":"alloy","expires_at":"2030","host_availability":"intermittent",)"
                R"("host_kind":"vm","labels":{"a":"b=c","env":"","team":"db"},"max_uses":-5,)"
                R"("mode":"class","name":"web","owner":"web","requires_approval":true})"}});
  // Enrollment-token creation sends no idempotency-key.
  EXPECT_FALSE(requests[0].header("idempotency-key").has_value());

  r = run_json({"enrollment-token", "create", "web", "--kind", "logstash"});
  EXPECT_EQ(r.err, "");
  // In JSON mode the install text goes into the printed object as install instead of to standard
  // error. For --kind logstash it is a run command with --server-url.
  const auto printed = nlohmann::json::parse(r.out);
  EXPECT_EQ(printed["token"], "ove_s3cret");
  EXPECT_EQ(printed["install"],
            "read -rsp 'Enrollment token: ' ORVELLE_ENROLLMENT_TOKEN && echo && export "
            "ORVELLE_ENROLLMENT_TOKEN\n"
            "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvelle-agent run --server-url " +
                platform_.url() + "\n");
  take_requests();

  // An empty key and a missing = are both rejected with exit 2, even after a valid label, and
  // nothing is sent.
  for (const char* bad : {"=v", "novalue"}) {
    r = run({"enrollment-token", "create", "web", "--kind", "vector", "--label", "k=v", "--label",
             bad});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "error: expected KEY=VALUE, got " + std::string(bad) + "\n");
    EXPECT_TRUE(take_requests().empty());
  }
}

TEST_F(AdminProcessTest, EnrollmentTokenJsonAnswersWithoutRoomForTheInstallText) {
  platform_.queue("POST", "/api/v1/enrollment-tokens",
                  {Answer{200, {}, ""}, json_answer(R"(["ove_1"])")});
  // An empty answer holds no token: it is no created token to show.
  ProcessResult r = run_json({"enrollment-token", "create", "web", "--kind", "telegraf"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // The message gives the method, the path, the status and the content type of the empty answer.
  EXPECT_EQ(r.err,
            "error: POST /api/v1/enrollment-tokens: the answer (200, text/plain) is empty, not "
            "JSON\n");
  EXPECT_EQ(r.out, "");
  // The second queued answer is a JSON array, which has no key for the install text, and JSON mode
  // prints it unchanged.
  r = run_json({"enrollment-token", "create", "web", "--kind", "telegraf"});
  EXPECT_EQ(r.out, "[\n  \"ove_1\"\n]\n");
}

TEST_F(AdminProcessTest, EnrollmentTokenListAndRevoke) {
  platform_.on("GET", "/api/v1/enrollment-tokens",
               json_answer(R"({"items":[{"id":"et-1","name":"web","agent_kind":"vector",
                  "labels":{"team":"web","env":"prod"},"uses":2,"max_uses":null,
                  "requires_approval":true}]})"));
  // Labels print sorted by key, so env=prod comes before team=web. The null max_uses prints as -.
  ProcessResult r = run({"enrollment-token", "list"});
  EXPECT_EQ(r.out,
            "ID    NAME  AGENT KIND  MODE  PREFIX  LABELS             USES  MAX  APPROVAL  EXPIRES  "
            "REVOKED\n"
            "et-1  web   vector      -     -       env=prod,team=web  2     -    yes       -        "
            "-\n");
  platform_.on("DELETE", "/api/v1/enrollment-tokens/et-1", json_answer(R"({"x":1})"));
  // Revoking by name lists the tokens first and deletes by id, and the message shows the id et-1,
  // not the name.
  r = run({"enrollment-token", "revoke", "web"});
  EXPECT_EQ(r.out, "revoked enrollment token et-1\n");
  r = run_json({"enrollment-token", "revoke", "web"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/enrollment-tokens"},
                                {"GET", "/api/v1/enrollment-tokens"},
                                {"DELETE", "/api/v1/enrollment-tokens/et-1"},
                                {"GET", "/api/v1/enrollment-tokens"},
                                {"DELETE", "/api/v1/enrollment-tokens/et-1"}});
  // A name that is not in the list exits with 1 after the single list request.
  r = run({"enrollment-token", "revoke", "nope"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no \"nope\" in /api/v1/enrollment-tokens\n");
  EXPECT_EQ(take_requests().size(), 1u);
}

// --- trust-anchor ---

TEST_F(AdminProcessTest, TrustAnchors) {
  platform_.on("POST", "/api/v1/trust-anchors", json_answer(R"({"id":"ta-1"})", 201));
  // The file mixes \n, \r\n and quotes, and the body must carry it byte for byte, JSON-escaped, as
  // ca_pem.
  const auto pem = write("anchor.pem", "-----BEGIN CERTIFICATE-----\nnot really\r\n\"x\"\n");
  ProcessResult r = run({"trust-anchor", "create", "edge-ca", "--ca-cert", pem.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "created trust anchor edge-ca (ta-1)\n");
  // --crl-url and --host-mapping are sent as given; when absent they are null.
  r = run({"trust-anchor", "create", "edge-ca", "--ca-cert", pem.string(), "--crl-url", "http://c",
           "--host-mapping", "cn"});
  expect_sent(take_requests(),
              {{"POST", "/api/v1/trust-anchors",
                R"({"ca_pem":"-----BEGIN CERTIFICATE-----\nnot really\r\n\"x\"\n",)"
                R"("crl_url":null,"host_mapping":null,"name":"edge-ca"})"},
               {"POST", "/api/v1/trust-anchors",
                R"({"ca_pem":"-----BEGIN CERTIFICATE-----\nnot really\r\n\"x\"\n",)"
                R"("crl_url":"http://c","host_mapping":"cn","name":"edge-ca"})"}});

  // A missing file ends with exit 1 and the operating system's message. A file that is not UTF-8
  // is refused as well, and neither run sends a request.
  r = run({"trust-anchor", "create", "x", "--ca-cert", (work() / "missing.pem").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: " + (work() / "missing.pem").string() +
                       ": No such file or directory (os error 2)\n");
  const auto binary = write("bin.pem", std::string("\xff\xfe", 2));
  r = run({"trust-anchor", "create", "x", "--ca-cert", binary.string()});
  EXPECT_EQ(r.err, "error: " + binary.string() + ": stream did not contain valid UTF-8\n");
  EXPECT_TRUE(take_requests().empty());

  platform_.on("GET", "/api/v1/trust-anchors",
               json_answer(R"({"items":[{"id":"ta-1","name":"edge-ca","subject":"CN=Edge",
                  "not_after":"2030-01-01T00:00:00Z"}]})"));
  platform_.on("DELETE", "/api/v1/trust-anchors/ta-1", json_answer(R"({"x":1})"));
  // An absent CRL and host mapping print as -.
  r = run({"trust-anchor", "list"});
  EXPECT_EQ(r.out,
            "ID    NAME     SUBJECT  NOT AFTER             CRL  HOST MAPPING\n"
            "ta-1  edge-ca  CN=Edge  2030-01-01T00:00:00Z  -    -\n");
  // Deleting by name resolves through the list and prints the id. Names match only with the same
  // case, so Edge-CA fails.
  r = run({"trust-anchor", "delete", "edge-ca"});
  EXPECT_EQ(r.out, "deleted trust anchor ta-1\n");
  r = run_json({"trust-anchor", "delete", "edge-ca"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  take_requests();
  r = run({"trust-anchor", "delete", "Edge-CA"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no \"Edge-CA\" in /api/v1/trust-anchors\n");
  platform_.on("DELETE", "/api/v1/trust-anchors/urn:uuid:" + std::string(kUuid),
               Answer{204, {}, ""});
  // A urn:uuid: id skips the look-up, and its colons are encoded as %3A. The only recorded GET is
  // the failed Edge-CA look-up.
  r = run({"trust-anchor", "delete", "urn:uuid:" + std::string(kUuid)});
  EXPECT_EQ(r.out, "deleted trust anchor urn:uuid:" + std::string(kUuid) + "\n");
  expect_sent(take_requests(),
              {{"GET", "/api/v1/trust-anchors"},
               {"DELETE", "/api/v1/trust-anchors/urn%3Auuid%3A" + std::string(kUuid)}});
}

TEST_F(AdminProcessTest, TrustAnchorSendsTheSystemBundleByteForByte) {
  // The test reads a system CA bundle from a fixed path and is skipped where that file does not
  // exist; the parsed ca_pem must equal the file's bytes.
  const fs::path bundle = "/etc/ssl/certs/ca-certificates.crt";
  std::ifstream in(bundle, std::ios::binary);
  if (!in) GTEST_SKIP() << "no " << bundle;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform_.on("POST", "/api/v1/trust-anchors", json_answer(R"({"id":"ta-9"})", 201));
  ProcessResult r = run({"trust-anchor", "create", "debian", "--ca-cert", bundle.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(requests[0].body)["ca_pem"], content);
}

// --- zone ---

TEST_F(AdminProcessTest, Zones) {
  platform_.on("POST", "/api/v1/network-zones",
               json_answer(R"({"id":"z-1","cidr":"10.0.0.0/8"})", 201));
  // The CIDR is sent as given, so not-a-cidr goes through unchecked. Labels are positional
  // KEY=VALUE words with the same rules as enrollment labels: the later env=test wins, and a=b=c
  // splits at the first =. The printed CIDR comes from the answer.
  ProcessResult r = run({"zone", "create", "not-a-cidr", "env=prod", "a=b=c", "env=test", "k="});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "created zone 10.0.0.0/8 (z-1)\n");
  expect_sent(take_requests(), {{"POST", "/api/v1/network-zones",
                                 R"({"cidr":"not-a-cidr","labels":{"a":"b=c","env":"test","k":""}})"}});
  // One bad label, even after a good one, exits with 2 and sends nothing.
  r = run({"zone", "create", "10.0.0.0/8", "ok=1", "=v"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: expected KEY=VALUE, got =v\n");
  EXPECT_TRUE(take_requests().empty());

  platform_.on("GET", "/api/v1/network-zones",
               json_answer(R"({"items":[{"id":"z-1","cidr":"10.0.0.0/8","labels":{"env":"prod"}}]})"));
  platform_.on("DELETE", "/api/v1/network-zones/z-1", json_answer(R"({"x":1})"));
  r = run({"zone", "list"});
  EXPECT_EQ(r.out, "ID   CIDR        LABELS\nz-1  10.0.0.0/8  env=prod\n");
  // Zones are deleted by CIDR, which is resolved through the list to the id z-1.
  r = run({"zone", "delete", "10.0.0.0/8"});
  EXPECT_EQ(r.out, "deleted zone z-1\n");
  r = run_json({"zone", "delete", "10.0.0.0/8"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/network-zones"},
                                {"GET", "/api/v1/network-zones"},
                                {"DELETE", "/api/v1/network-zones/z-1"},
                                {"GET", "/api/v1/network-zones"},
                                {"DELETE", "/api/v1/network-zones/z-1"}});
}

// --- audit ---

TEST_F(AdminProcessTest, AuditEventsGatherEveryPageWithTheFilters) {
  platform_.queue(
      "GET", "/api/v1/audit/events",
      {json_answer(R"({"items":[{"seq":1,"ts":"2026-01-02T03:04:05.123456Z","actor_id":"u-1",
          "action":"create","object_kind":"host","object_id":"web-1","details":{"a":1,"b":"x"}}],
          "next_cursor":"c 1"})"),
       json_answer(R"({"items":[{"seq":2,"details":{"display_name":"Ann"}}],"next_cursor":"c/2"})"),
       json_answer(R"({"items":[{"seq":3}],"next_cursor":null})")});
  // --object host/a/b splits at the first slash into kind host and id a/b. The parameters go in a
  // fixed order, with the colons of --since encoded and the actor's space sent as +. Each further
  // page appends the previous next_cursor, encoded, and a null cursor ends the run after three
  // pages.
  ProcessResult r = run({"audit", "events", "--object", "host/a/b", "--actor", "ops team",
                         "--since", "2026-01-01T00:00:00Z", "--action", "create"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Times keep their fraction here, unlike in the role-binding and service-account lists. Details
  // print as key=value pairs joined by commas, while the details holding only display_name print
  // just Ann.
  EXPECT_EQ(r.out,
            "SEQ  TIME                         ACTOR  ACTION  OBJECT  ID     DETAILS\n"
            "1    2026-01-02T03:04:05.123456Z  u-1    create  host    web-1  a=1,b=x\n"
            "2    -                            -      -       -       -      Ann\n"
            "3    -                            -      -       -       -      -\n");
  const std::string query =
      "/api/v1/audit/events?object_kind=host&object_id=a%2Fb&actor_id=ops+team"
      "&since=2026-01-01T00%3A00%3A00Z&action=create&limit=1000";
  expect_sent(take_requests(), {{"GET", query},
                                {"GET", query + "&cursor=c%201"},
                                {"GET", query + "&cursor=c%2F2"}});

  platform_.on("GET", "/api/v1/audit/events", json_answer(R"({"items":[]})"));
  // --object / gives an empty kind and id, which are still sent. JSON mode prints the gathered
  // items with next_cursor null.
  r = run_json({"audit", "events", "--object", "/"});
  EXPECT_EQ(r.out, "{\n  \"items\": [],\n  \"next_cursor\": null\n}\n");
  r = run({"audit", "events"});
  expect_sent(take_requests(),
              {{"GET", "/api/v1/audit/events?object_kind=&object_id=&limit=1000"},
               {"GET", "/api/v1/audit/events?limit=1000"}});

  // An --object without a slash exits with 2 before any request is sent.
  r = run({"audit", "events", "--object", "host", "--actor", "a"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: --object is KIND/ID\n");
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(AdminProcessTest, AuditEventsPrintNothingWhenAPageFails) {
  platform_.queue("GET", "/api/v1/audit/events",
                  {json_answer(R"({"items":[{"seq":1}],"next_cursor":"c"})"),
                   json_answer(R"({"title":"Forbidden"})", 403)});
  // The 403 on the second page discards the first page too: nothing is printed and the exit code
  // is 1.
  ProcessResult r = run({"audit", "events"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("error: 403")) << r.err;
}

TEST_F(AdminProcessTest, AuditSinks) {
  const auto definition = write("sink.json", R"({"kind":"s3","credential":"k","config":{"b":1}})");
  platform_.on("POST", "/api/v1/audit/sinks", json_answer(R"({"id":"s-1","kind":"s3"})", 201));
  // The definition file is sent re-serialised, with its keys in alphabetical order.
  ProcessResult r = run({"audit", "sink", "create", definition.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "created audit sink s-1\n");
  platform_.on("PATCH", "/api/v1/audit/sinks/my sink", Answer{200, {}, ""});
  const auto number = write("n.json", "42");
  // Any JSON value is accepted as the patch, here a bare number. The sink id is used directly and
  // encoded as my%20sink.
  r = run_json({"audit", "sink", "update", "my sink", number.string()});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  r = run({"audit", "sink", "update", "my sink", number.string()});
  EXPECT_EQ(r.out, "updated audit sink my sink\n");
  platform_.on("DELETE", "/api/v1/audit/sinks/my sink", json_answer(R"({"x":1})"));
  r = run_json({"audit", "sink", "delete", "my sink"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  platform_.on("GET", "/api/v1/audit/sinks",
               json_answer(R"({"items":[{"id":"s-1","kind":"s3","config":{"b":1},"cursor_seq":7,
                  "lag":0,"credential":"never shown"}]})"));
  // The credential field in the answer is never printed; config prints as key=value, and the
  // missing last error prints as -.
  r = run({"audit", "sink", "list"});
  EXPECT_EQ(r.out,
            "ID   KIND  CONFIG  CURSOR  LAG  LAST ERROR\n"
            "s-1  s3    b=1     7       0    -\n");
  expect_sent(take_requests(),
              {{"POST", "/api/v1/audit/sinks", R"({"config":{"b":1},"credential":"k","kind":"s3"})"},
               {"PATCH", "/api/v1/audit/sinks/my%20sink", "42"},
               {"PATCH", "/api/v1/audit/sinks/my%20sink", "42"},
               {"DELETE", "/api/v1/audit/sinks/my%20sink"},
               {"GET", "/api/v1/audit/sinks"}});

  const auto two = write("two.json", "{} {}");
  // A file holding two JSON values is rejected with exit 1 and an error naming the file, and
  // nothing is sent.
  r = run({"audit", "sink", "create", two.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.starts_with("error: " + two.string() + ": ")) << r.err;
  EXPECT_TRUE(take_requests().empty());
}

// --- tenant and platform ---

TEST_F(AdminProcessTest, TenantShow) {
  platform_.on("GET", "/api/v1/tenant",
               json_answer(R"({"slug":"acme","display_name":"Acme","state":"active",
                  "usage":{"hosts":12,"agents":30},"limits":{"hosts":100,"users":5}})"));
  ProcessResult r = run({"tenant", "show"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Usage and limits are joined by key and listed in alphabetical order as USED / LIMIT. A key
  // present on one side only shows - on the other.
  EXPECT_EQ(r.out,
            "tenant: acme (Acme)\n"
            "state:  active\n"
            "agents: 30 / -\n"
            "hosts:  12 / 100\n"
            "users:  - / 5\n");
}

TEST_F(AdminProcessTest, PlatformTenants) {
  platform_.on("GET", "/api/v1/platform/tenants",
               json_answer(R"({"items":[{"slug":"acme","id":"n-1","display_name":"Acme",
                  "created_at":"2026-01-02T03:04:05Z"},{"slug":"acme","id":"n-2"}]})"));
  ProcessResult r = run({"platform", "tenant", "list"});
  // Two tenants share a slug in this list; a missing name, state or creation time prints as -.
  EXPECT_EQ(r.out,
            "SLUG  NAME  STATE  ID   CREATED\n"
            "acme  Acme  -      n-1  2026-01-02T03:04:05Z\n"
            "acme  -     -      n-2  -\n");
  platform_.on("GET", "/api/v1/platform/tenants/n-1", json_answer(R"({"z":1,"a":"x"})"));
  // show resolves the slug through a q search, and the test expects it to reach n-1. The answer is
  // printed as its top-level keys in alphabetical order.
  r = run({"platform", "tenant", "show", "acme"});
  EXPECT_EQ(r.out, "a: x\nz: 1\n");
  const auto patch = write("patch.json", R"(["a"])");
  platform_.on("PATCH", "/api/v1/platform/tenants/n-1", json_answer(R"({"slug":"acme"})"));
  // The patch file is sent as it is, even though it holds an array.
  r = run({"platform", "tenant", "update", "acme", patch.string()});
  EXPECT_EQ(r.out, "updated tenant acme\n");
  platform_.on("DELETE", "/api/v1/platform/tenants/n-1",
               json_answer(R"({"id":"op-1","state":"running"})", 202));
  // A 202 delete prints a "deleting" line, and in JSON mode the operation answer. Unlike the
  // catalog import, no operation is polled afterwards.
  r = run({"platform", "tenant", "delete", "acme"});
  EXPECT_EQ(r.out, "deleting tenant acme\n");
  r = run_json({"platform", "tenant", "delete", "acme"});
  EXPECT_EQ(r.out, "{\n  \"id\": \"op-1\",\n  \"state\": \"running\"\n}\n");
  expect_sent(take_requests(),
              {{"GET", "/api/v1/platform/tenants?limit=1000"},
               {"GET", "/api/v1/platform/tenants?q=acme&limit=1000"},
               {"GET", "/api/v1/platform/tenants/n-1"},
               {"GET", "/api/v1/platform/tenants?q=acme&limit=1000"},
               {"PATCH", "/api/v1/platform/tenants/n-1", R"(["a"])"},
               {"GET", "/api/v1/platform/tenants?q=acme&limit=1000"},
               {"DELETE", "/api/v1/platform/tenants/n-1"},
               {"GET", "/api/v1/platform/tenants?q=acme&limit=1000"},
               {"DELETE", "/api/v1/platform/tenants/n-1"}});

  platform_.on("DELETE", "/api/v1/platform/tenants/" + std::string(kUuid), Answer{204, {}, ""});
  // A UUID-form id skips the look-up, and an empty 204 prints {"ok": true} in JSON mode.
  r = run_json({"platform", "tenant", "delete", kUuid});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  r = run({"platform", "tenant", "show", "ACME"});
  // Slugs match only with the same case, so ACME is searched for but not found, and the exit code
  // is 1.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no tenant \"ACME\"\n");
  expect_sent(take_requests(), {{"DELETE", "/api/v1/platform/tenants/" + std::string(kUuid)},
                                {"GET", "/api/v1/platform/tenants?q=ACME&limit=1000"}});
}

TEST_F(AdminProcessTest, PlatformAudit) {
  platform_.on("GET", "/api/v1/platform/tenants", json_answer(R"({"items":[{"slug":"acme","id":"n 1"}]})"));
  platform_.on("GET", "/api/v1/platform/audit/events", json_answer(R"({"items":[{"seq":9}]})"));
  // --tenant is resolved to the tenant's id, and the id n 1 goes into the query as n+1, ahead of
  // the action filter.
  ProcessResult r = run({"platform", "audit", "--tenant", "acme", "--action", "tenant.delete"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "SEQ  TIME  ACTOR  ACTION  OBJECT  ID  DETAILS\n9    -     -      -       -       -   -\n");
  r = run({"platform", "audit", "--action", "x"});
  r = run({"platform", "audit"});
  expect_sent(take_requests(),
              {{"GET", "/api/v1/platform/tenants?q=acme&limit=1000"},
               {"GET", "/api/v1/platform/audit/events?tenant_id=n+1&action=tenant.delete&limit=1000"},
               {"GET", "/api/v1/platform/audit/events?action=x&limit=1000"},
               {"GET", "/api/v1/platform/audit/events?limit=1000"}});
}

TEST_F(AdminProcessTest, CatalogImport) {
  // Ten raw bytes that are not text; the test checks that they arrive unchanged as the request
  // body.
  const std::string bytes("\x1f\x8b\x00signed\xff", 10);
  const auto bundle = write("bundle.tgz", bytes);
  const std::string shown = bundle.string();

  // 202 with an operation id: waited for; "succeeded" is an import, "failed" is not.
  platform_.on("POST", "/api/v1/platform/catalog/bundles",
               json_answer(R"({"id":"op-1","state":"queued","kind":"import"})", 202));
  platform_.on("GET", "/api/v1/operations/op-1",
               json_answer(R"({"id":"op-1","state":"succeeded","kind":"import"})"));
  // The POST answer is a 202 in state queued, so the program polls the operation until it reports
  // succeeded. The queued state is announced on standard error.
  ProcessResult r = run({"platform", "catalog", "import", shown});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "imported " + shown + "\n");
  EXPECT_EQ(r.err, "import queued\n");
  auto requests = take_requests();
  ASSERT_EQ(requests.size(), 2u);
  // The file is sent as the raw body, as application/octet-stream, with an idempotency-key.
  EXPECT_EQ(requests[0].body, bytes);
  EXPECT_EQ(requests[0].header("content-type"), "application/octet-stream");
  EXPECT_TRUE(requests[0].header("idempotency-key").has_value());
  EXPECT_EQ(requests[1].target, "/api/v1/operations/op-1");

  // An operation that has already ended is not polled again.
  platform_.on("POST", "/api/v1/platform/catalog/bundles",
               json_answer(R"({"id":"op-1","state":"failed","error":"bad signature"})", 202));
  // A failed state in the POST answer exits with 3 and prints the operation's error; JSON mode
  // prints the operation itself.
  r = run({"platform", "catalog", "import", shown});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "import of " + shown + " failed: bad signature\n");
  r = run_json({"platform", "catalog", "import", shown});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "{\n  \"error\": \"bad signature\",\n  \"id\": \"op-1\",\n  \"state\": \"failed\"\n}\n");
  // With --no-wait the same failed answer gives exit 0 and the "imported" line.
  r = run({"--no-wait", "platform", "catalog", "import", shown});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "imported " + shown + "\n");
  EXPECT_EQ(take_requests().size(), 3u);  // the three imports, and no poll

  // A relative path is joined to the working directory, and shown so.
  platform_.on("POST", "/api/v1/platform/catalog/bundles", Answer{201, {}, ""});
  r = run({"platform", "catalog", "import", "bundle.tgz"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "imported " + shown + "\n");
  EXPECT_EQ(take_requests().size(), 1u);

  // 201: no wait; an answer that is not JSON is no answer.
  platform_.on("POST", "/api/v1/platform/catalog/bundles",
               Answer{201, {{"content-type", "text/plain"}}, "accepted"});
  // For a text answer, JSON mode prints {"ok": true}.
  r = run_json({"platform", "catalog", "import", shown});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  EXPECT_EQ(take_requests().size(), 1u);

  // A missing bundle file ends with exit 1 before any request is sent.
  r = run({"platform", "catalog", "import", (work() / "none.tgz").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: " + (work() / "none.tgz").string() +
                       ": No such file or directory (os error 2)\n");
  EXPECT_TRUE(take_requests().empty());
}

// --- assistant and mcp-grant ---

TEST_F(AdminProcessTest, AssistantProviders) {
  platform_.on("GET", "/api/v1/assistant/providers",
               Answer{200, {{"ETag", "\"v7\""}},
                      R"({"items":[{"name":"main","kind":"openai","api_key_set":true,"enabled":false,
                         "models":["m1","m2"],"api_key":"never"}]})"});
  // The ETag of this answer is what set later sends back. api_key is never printed, and
  // api_key_set prints as yes.
  ProcessResult r = run({"assistant", "providers", "get"});
  EXPECT_EQ(r.out,
            "NAME  KIND    BASE URL  API KEY  ENABLED  MODELS\n"
            "main  openai  -         yes      no       m1,m2\n");
  const auto file = write("providers.json", R"([{"name":"b","kind":"x"},{"name":"a"}])");
  platform_.on("PUT", "/api/v1/assistant/providers", json_answer(R"({"items":[1,2]})"));
  // set fetches the providers first and sends their ETag back as if-match. The file's array is
  // wrapped as items, and each object's keys are put in alphabetical order.
  r = run({"assistant", "providers", "set", file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "set 2 provider(s)\n");
  auto requests = take_requests();
  expect_sent(requests, {{"GET", "/api/v1/assistant/providers"},
                         {"GET", "/api/v1/assistant/providers"},
                         {"PUT", "/api/v1/assistant/providers",
                          R"({"items":[{"kind":"x","name":"b"},{"name":"a"}]})"}});
  EXPECT_EQ(requests[2].header("if-match"), "\"v7\"");

  platform_.on("GET", "/api/v1/assistant/providers", json_answer("{}"));
  platform_.on("PUT", "/api/v1/assistant/providers", Answer{200, {}, ""});
  const auto object = write("o.json", R"({"other":true})");
  // An object file is sent as it is; because the GET carries no ETag, no if-match is sent.
  r = run({"assistant", "providers", "set", object.string()});
  EXPECT_EQ(r.out, "set 0 provider(s)\n");
  r = run_json({"assistant", "providers", "set", object.string()});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  requests = take_requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].body, R"({"other":true})");
  EXPECT_FALSE(requests[1].header("if-match").has_value());

  platform_.on("PUT", "/api/v1/assistant/providers", json_answer(R"({"code":"stale"})", 412));
  r = run({"assistant", "providers", "set", object.string()});
  // A 412 answer exits with 3.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(take_requests().size(), 2u);  // no retry of the pair
}

TEST_F(AdminProcessTest, McpGrants) {
  platform_.on("GET", "/api/v1/mcp/grants", json_answer(R"({"items":[]})"));
  // An empty list prints the header row alone.
  ProcessResult r = run({"mcp-grant", "list"});
  EXPECT_EQ(r.out, "ID  CLIENT  USER  ROLES  CONNECTED  LAST USED  EXPIRES\n");
  r = run_json({"mcp-grant", "list"});
  EXPECT_EQ(r.out, "{\n  \"items\": []\n}\n");
  platform_.on("DELETE", "/api/v1/mcp/grants/g/1 1", json_answer(R"({"x":1})"));
  // Grants are revoked by id without a look-up, encoded as g%2F1%201.
  r = run({"mcp-grant", "revoke", "g/1 1"});
  EXPECT_EQ(r.out, "revoked MCP grant g/1 1\n");
  r = run_json({"mcp-grant", "revoke", "g/1 1"});
  EXPECT_EQ(r.out, "{\n  \"ok\": true\n}\n");
  expect_sent(take_requests(), {{"GET", "/api/v1/mcp/grants"},
                                {"GET", "/api/v1/mcp/grants"},
                                {"DELETE", "/api/v1/mcp/grants/g%2F1%201"},
                                {"DELETE", "/api/v1/mcp/grants/g%2F1%201"}});
}

}  // namespace
