// The change-set commands run as a child process against the fake platform: submit on its
// create and update roads, and validate, revert, list, show, review, merge and close.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ov::test::ProcessResult;
using ov::testing::json_answer;

// Extends the working-copy fixture with three helpers: reading back what was sent to the fake
// platform, rewriting the change set recorded in .orvelle/base.json, and answering a validation of
// cs-1.
class ChangesetProcessTest : public ov::testing::WorkcopyFixture {
 protected:
  // Requests to the change sets, as "METHOD target body".
  std::vector<std::string> calls() const {
    return ov::testing::request_lines(platform_.requests(), true);
  }
  // Overwrites base.json whole at revision 5 and splices the argument in as raw JSON text, so
  // callers pass "null" for no record or an object literal such as {"id": "cs-1", "number": 12}.
  void set_record(const std::string& change_set) {
    write(work_ / "wc/.orvelle/base.json", "{\"revision\": 5, \"change_set\": " + change_set + "}");
  }
  // The validate POST answers succeeded at once, and GET cs-1 gets two queued answers in order: an
  // open change set counting two files, then the caller's body.
  void serve_validation(const std::string& validated) {
    platform_.on("POST", "/api/v1/change-sets/cs-1/validate",
                 json_answer(R"({"id":"op-1","kind":"validate","state":"succeeded"})"));
    platform_.queue("GET", "/api/v1/change-sets/cs-1",
                    {json_answer(R"({"id":"cs-1","number":12,"state":"open","files_changed":2})"),
                     json_answer(validated)});
  }
};

// With no change set recorded, submit takes the create road: one POST carrying the whole diff
// against r5, a validate, a GET that reads the validation result and digest, then a submit that
// sends that digest back.
TEST_F(ChangesetProcessTest, SubmitCreatesValidatesAndSubmits) {
  pull_fixture(5, {{"a.toml", "a\n"}, {"b.toml", "b\n"}});
  write(work_ / "wc/a.toml", "A\n");
  fs::remove(work_ / "wc/b.toml");
  platform_.clear_requests();
  platform_.on("POST", "/api/v1/change-sets",
               json_answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":2})"));
  platform_.on("POST", "/api/v1/change-sets/cs-1/validate",
               json_answer(R"({"id":"op-1","kind":"validate","state":"succeeded"})"));
  platform_.on("GET", "/api/v1/change-sets/cs-1",
               json_answer(R"({"id":"cs-1","number":12,"validation":{"ok":true,"diagnostics":[]},
                               "validated":true,"digest":"d1"})"));
  platform_.on("POST", "/api/v1/change-sets/cs-1/submit",
               json_answer(R"({"id":"cs-1","number":12,"state":"in_review","approved":false})"));
  ProcessResult r = run({"changeset", "submit", "-m", "tune"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "CS-12: 2 file(s)\n");
  // The link is built from the platform URL and the number 12, not the id cs-1, while the file
  // count goes to standard error.
  EXPECT_EQ(r.out, "CS-12 in_review\n" + platform_.url() + "/change-sets/12\n");
  const auto c = calls();
  ASSERT_EQ(c.size(), 4u);
  // The body is cut from its first '{' and parsed, so the comparison ignores key order and
  // spacing; external_ref is null because no --ref was given, and the deleted b.toml goes with
  // content null.
  EXPECT_EQ(json::parse(c[0].substr(c[0].find('{'))), json::parse(R"({"base_revision": 5,
    "changes": [{"content": "A\n", "path": "a.toml"}, {"content": null, "path": "b.toml"}],
    "external_ref": null, "title": "tune"})"));
  EXPECT_EQ(c[1], "POST /api/v1/change-sets/cs-1/validate {}");
  EXPECT_EQ(c[2], "GET /api/v1/change-sets/cs-1");
  EXPECT_EQ(c[3], "POST /api/v1/change-sets/cs-1/submit {\"digest\":\"d1\"}");
  // The record takes its state from the submit answer, in_review rather than the create answer's
  // draft, written with two-space indents and a final newline.
  EXPECT_EQ(
      read(work_ / "wc/.orvelle/base.json"),
      "{\n  \"revision\": 5,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 12,\n"
      "    \"state\": \"in_review\"\n  }\n}\n");
}

// A recorded change set takes the update road; the three queued GET answers serve in order the
// first fetch, the fetch after the update, and the validation result with one error diagnostic.
TEST_F(ChangesetProcessTest, SubmitUpdatesTheRecordedChangeSet) {
  pull_fixture(5, {{"a.toml", "a\n"}, {"b.toml", "b\n"}});
  write(work_ / "wc/a.toml", "A\n");
  set_record(R"({"id": "cs-1", "number": 12, "state": "draft"})");
  platform_.clear_requests();
  // The first answer's base_revision 4 is behind the working copy's r5, and the rebase asks for
  // onto 5; its title and external_ref give way to -m new and --ref T-2 in the PATCH of c[4].
  platform_.queue("GET", "/api/v1/change-sets/cs-1",
                  {json_answer(R"({"id":"cs-1","number":12,"state":"draft","base_revision":4,
                                   "title":"old","external_ref":"T-1"})"),
                   json_answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":2})"),
                   json_answer(R"({"id":"cs-1","number":12,"validation":{"ok":false,"diagnostics":[
                     {"level":"spec","severity":"error","code":"x.y","message":"bad","file":"a.toml"}]},
                     "validated":true})")});
  platform_.on("POST", "/api/v1/change-sets/cs-1/rebase", json_answer("{}"));
  // The platform lists c.toml, which the working copy lacks, so the files PATCH of c[3] deletes it
  // with content null and sends a.toml and b.toml with full content, the unchanged b.toml
  // included.
  platform_.on("GET", "/api/v1/change-sets/cs-1/files",
               json_answer(R"({"items":[{"path":"a.toml"},{"path":"b.toml"},{"path":"c.toml"}]})"));
  platform_.on("PATCH", "/api/v1/change-sets/cs-1/files", json_answer("{}"));
  platform_.on("PATCH", "/api/v1/change-sets/cs-1", json_answer("{}"));
  platform_.on("POST", "/api/v1/change-sets/cs-1/validate",
               json_answer(R"({"id":"op-1","kind":"validate","state":"succeeded"})"));
  ProcessResult r = run({"changeset", "submit", "-m", "new", "--ref", "T-2"}, work_ / "wc");
  // A validation that ran and found an error ends with exit code 3 and the diagnostic on standard
  // output as "severity [level] file: message (code)"; no submit follows, as the eighth call is
  // the GET of the result.
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out, "error [spec] a.toml: bad (x.y)\nCS-12: validation failed\n");
  const auto c = calls();
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0], "GET /api/v1/change-sets/cs-1");
  EXPECT_EQ(c[1], "POST /api/v1/change-sets/cs-1/rebase {\"onto\":5}");
  EXPECT_EQ(c[2], "GET /api/v1/change-sets/cs-1/files?include_content=false");
  EXPECT_EQ(json::parse(c[3].substr(c[3].find('{'))), json::parse(R"({"changes": [
    {"content": "A\n", "path": "a.toml"}, {"content": "b\n", "path": "b.toml"},
    {"content": null, "path": "c.toml"}]})"));
  EXPECT_EQ(json::parse(c[4].substr(c[4].find('{'))),
            json::parse(R"({"external_ref": "T-2", "title": "new"})"));
  EXPECT_EQ(c[5], "GET /api/v1/change-sets/cs-1");
  EXPECT_EQ(c[6], "POST /api/v1/change-sets/cs-1/validate {}");
  EXPECT_EQ(c[7], "GET /api/v1/change-sets/cs-1");
}

TEST_F(ChangesetProcessTest, SubmitEndings) {
  pull_fixture(5, {{"a.toml", "a\n"}});
  platform_.clear_requests();
  ProcessResult r = run({"changeset", "submit", "-m", "x"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: nothing to submit: the working copy has no changes\n");
  EXPECT_TRUE(platform_.requests().empty());

  // --no-wait stops after starting the validation.
  write(work_ / "wc/a.toml", "A\n");
  set_record(R"({"id": "cs-1", "number": 12})");
  platform_.on("GET", "/api/v1/change-sets/cs-1/files", json_answer(R"({"items":[]})"));
  platform_.on("PATCH", "/api/v1/change-sets/cs-1/files", json_answer("{}"));
  serve_validation("{}");
  platform_.queue("GET", "/api/v1/change-sets/cs-1",
                  {json_answer(R"({"id":"cs-1","number":12,"base_revision":5,"title":"x"})"),
                   json_answer(R"({"id":"cs-1","number":12,"files_changed":1})")});
  // With --no-wait the command exits 0, printing the operation id from the validate answer and a
  // hint to submit again, then the link.
  r = run({"--no-wait", "changeset", "submit", "-m", "x"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "CS-12: 1 file(s)\n");
  EXPECT_EQ(r.out, "CS-12: validating, operation op-1; submit again to submit\n" + platform_.url() +
                       "/change-sets/12\n");

  // A validation that fails to run.
  platform_.queue("GET", "/api/v1/change-sets/cs-1",
                  {json_answer(R"({"id":"cs-1","number":12,"base_revision":5,"title":"x"})"),
                   json_answer(R"({"id":"cs-1","number":12,"files_changed":1})")});
  // An operation that fails with error.detail exits 1 and prints the detail after the file count,
  // unlike the exit code 3 of a validation that ran and found errors.
  platform_.on("POST", "/api/v1/change-sets/cs-1/validate",
               json_answer(R"({"id":"op-1","state":"failed","error":{"detail":"renderer down"}})"));
  r = run({"changeset", "submit", "-m", "x"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "CS-12: 1 file(s)\nerror: validation failed to run: renderer down\n");

  // Nothing left against the base.
  platform_.queue("GET", "/api/v1/change-sets/cs-1",
                  {json_answer(R"({"id":"cs-1","number":12,"base_revision":5,"title":"x"})"),
                   json_answer(R"({"id":"cs-1","number":12,"files_changed":0})")});
  // files_changed 0 ends with exit code 2 and names the base revision; --output json does not move
  // these messages off standard error.
  r = run({"--output", "json", "changeset", "submit", "-m", "x"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "CS-12: 0 file(s)\nerror: nothing to submit: CS-12 has no changes against r5\n");

  // A file that is not UTF-8 cannot be sent.
  write(work_ / "wc/a.toml", "\xff\n");
  platform_.clear_requests();
  // With no record submit would create a change set, yet the file is refused while it is read,
  // before any request, with exit code 1.
  set_record("null");
  r = run({"changeset", "submit", "-m", "x"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: a.toml: stream did not contain valid UTF-8\n");
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(ChangesetProcessTest, TheOtherCommands) {
  pull_fixture(5, {{"a.toml", "a\n"}});
  set_record(R"({"id": "cs-7", "number": 7})");
  platform_.clear_requests();
  // Commands other than submit name the change set by its number, so closing the recorded cs-7
  // posts to /change-sets/7 and prints 7.
  platform_.on("POST", "/api/v1/change-sets/7/close", json_answer("{}"));
  ProcessResult r = run({"changeset", "close"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "closed 7\n");
  r = run({"changeset", "show"}, work_);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: no change set given and the working copy has none\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"POST /api/v1/change-sets/7/close {}"}));

  // Earlier versions recorded 0 when the platform's answer had no number: no command acts on
  // change set 0.
  set_record(R"({"id": "cs-7", "number": 0})");
  platform_.clear_requests();
  // Each of the four refuses before sending anything, and the error quotes the id so the change
  // set can still be found.
  for (const char* sub : {"close", "merge", "show", "validate"}) {
    r = run({"changeset", sub}, work_ / "wc");
    EXPECT_EQ(r.exit_code, 2) << sub;
    EXPECT_EQ(r.err,
              "error: no change set given and the working copy's change set \"cs-7\" has no "
              "number\n")
        << sub;
  }
  EXPECT_TRUE(calls().empty());

  platform_.clear_requests();
  platform_.on("POST", "/api/v1/change-sets/12/validate",
               json_answer(R"({"id":"op-9","state":"queued"})"));
  r = run({"--no-wait", "changeset", "validate", "12"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "op-9\n");

  platform_.on("POST", "/api/v1/change-sets/12/validate",
               json_answer(R"({"id":"op-9","state":"succeeded"})"));
  platform_.on(
      "GET", "/api/v1/change-sets/12",
      json_answer(R"({"number":12,"validation":{"ok":true},"validated":"yes","digest":"d"})"));
  // The answer has validation.ok true but validated is the string "yes" rather than true, and the
  // command reports failure with exit code 3.
  r = run({"changeset", "validate", "12"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "CS-12: validation failed\n");

  platform_.on("POST", "/api/v1/change-sets/12/reviews",
               json_answer(R"({"decision":"approve","acting_teams":["a","b"]})"));
  // The teams print joined by a comma; the review request, c[4], carries the digest d that the GET
  // handler for change set 12 answers.
  r = run({"changeset", "review", "12", "approve", "--as", "a", "b"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "approve CS-12 as a,b\n");

  platform_.on(
      "POST", "/api/v1/change-sets/12/merge",
      json_answer(
          R"({"revision":6,"rollouts":[{"number":3,"agent_kind":"vector","state":"running"}]})"));
  // The merge prints the new revision and each rollout as RO-number with its agent kind; c[6]
  // shows it asks for no rollout start.
  r = run({"changeset", "merge", "12"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "merged CS-12 as r6\nrollout RO-3 (vector) running\n");

  platform_.on("POST", "/api/v1/change-sets", json_answer(R"({"number":13,"files_changed":4})"));
  // A revert is created through the change-sets POST with revert_revision 41; the answer has no
  // state, and the line still reads draft.
  r = run({"changeset", "revert", "41", "-m", "undo"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "CS-13 draft reverting r41: 4 file(s)\n" + platform_.url() + "/change-sets/13\n");

  platform_.on("GET", "/api/v1/me", json_answer(R"({"id":"u 1"})"));
  platform_.on("GET", "/api/v1/change-sets", json_answer(R"({"items":[]})"));
  // --mine resolves the author through /me, whose id "u 1" appears in the query of c[9] as u+1,
  // with limit=1000 added.
  r = run({"changeset", "list", "--mine", "--needs-review", "--state", "open"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  platform_.on("GET", "/api/v1/change-sets/12/reviews", json_answer(R"({"items":[]})"));
  r = run({"--output", "json", "changeset", "show", "12"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["reviews"], json::parse(R"({"items":[]})"));

  const auto c = calls();
  ASSERT_EQ(c.size(), 12u);
  EXPECT_EQ(c[4],
            "POST /api/v1/change-sets/12/reviews "
            "{\"acting_teams\":[\"a\",\"b\"],\"decision\":\"approve\",\"digest\":\"d\"}");
  EXPECT_EQ(c[6], "POST /api/v1/change-sets/12/merge {\"digest\":\"d\",\"start_rollout\":false}");
  EXPECT_EQ(c[7],
            "POST /api/v1/change-sets "
            "{\"external_ref\":null,\"revert_revision\":41,\"title\":\"undo\"}");
  EXPECT_EQ(c[9],
            "GET /api/v1/change-sets?state=open&author=u+1&needs_review_by_me=true&limit=1000");
}

}  // namespace
