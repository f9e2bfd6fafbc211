// The preview commands run as a child process against the fake platform: validate, render and
// impact, in and out of a working copy, with their requests, output and exit codes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ov::test::ProcessResult;
using ov::testing::json_answer;

// Each test registers canned answers on the fake platform with platform_.on, runs the command as a
// child process with run (optionally from a directory under work_), then checks the exit code, the
// output and the requests the child sent.
class PreviewProcessTest : public ov::testing::WorkcopyFixture {
 protected:
  // "METHOD target" of every request since the last clear.
  std::vector<std::string> targets() const {
    // Tests compare this list against an expected one to prove that only the host lookup was made,
    // or that a path segment was sent encoded.
    return ov::testing::request_lines(platform_.requests());
  }
  // The body of the one request to the path.
  json body_of(const std::string& path) const {
    // Returns the parsed body of the first request to `path`. If there is none, ADD_FAILURE
    // records a failure without stopping the test, and the null it returns makes the caller's
    // comparison fail as well.
    for (const auto& r : platform_.requests())
      if (r.path == path) return json::parse(r.body);
    ADD_FAILURE() << "no request to " << path;
    return nullptr;
  }
  // A working copy at revision 7 with one file modified, one deleted and one added.
  void changed_working_copy() {
    // keep.toml stays unchanged, so the overlay sent by the commands has exactly three changes:
    // a.toml's new text, b.toml as null, and routes/new.toml.
    pull_fixture(7, {{"layers/a.toml", "a = 1\n"},
                     {"layers/b.toml", "b = 1\n"},
                     {"layers/keep.toml", "k = 1\n"}});
    write(work_ / "wc/layers/a.toml", "a = 2\n");
    fs::remove(work_ / "wc/layers/b.toml");
    write(work_ / "wc/routes/new.toml", "n = 1\n");
    // Drops the requests made while pulling, so that each test sees only what the command under
    // test sends.
    platform_.clear_requests();
  }
  void serve_host(const std::string& host, const std::string& answer) {
    // The host goes into the route unencoded, so "a b" is served under a path with a space in it.
    platform_.on("GET", "/api/v1/hosts/" + host, json_answer(answer));
  }
};

// Four diagnostics for the path filter: two with files under layers/ and routes/, one under
// "layersx/" (which must not match "layers/"), and one with no file. The last is shown whatever
// paths are given.
const char* diagnostics = R"([
  {"level": "spec", "severity": "error", "code": "layer.x", "message": "bad a", "file": "layers/a.toml"},
  {"level": "schema", "severity": "error", "code": "route.y", "message": "bad route", "file": "routes/new.toml"},
  {"level": "spec", "severity": "warning", "code": "layer.z", "message": "meh", "file": "layersx/c.toml"},
  {"level": "syntax", "severity": "info", "code": "spec.w", "message": "general"}])";

// Outside a working copy there is no base revision to send. The non-text 5 among agent_versions is
// left out of the summary line.
TEST_F(PreviewProcessTest, ValidateOutsideAWorkingCopySendsOnlyTheLevels) {
  platform_.on("POST", "/api/v1/preview/validate", json_answer(R"({"ok": true, "diagnostics": [],
                               "checked": {"files": 0, "artifacts": 4,
                                           "agent_versions": ["telegraf 1.30", 5, "vector 0.40"]}})"));
  ProcessResult r = run({"validate"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "ok: 0 file(s) changed, 4 artifact(s) rendered for telegraf 1.30, vector 0.40\n");
  ASSERT_EQ(platform_.requests().size(), 1u);
  // The body is compared as raw text, so it must carry only the levels, in this order.
  EXPECT_EQ(platform_.requests()[0].body, R"({"levels":["syntax","spec","schema"]})");

  platform_.clear_requests();
  r = run({"validate", "layers/a.toml"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: paths need a working copy\n");
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(PreviewProcessTest, ValidateSendsTheOverlayAndFiltersByPath) {
  changed_working_copy();
  const std::string answer = std::string(R"({"ok": false, "diagnostics": )") + diagnostics +
                             R"(, "checked": {"files": 3, "artifacts": 2}})";
  platform_.on("POST", "/api/v1/preview/validate", json_answer(answer));

  // Everything is shown without paths.
  ProcessResult r = run({"validate"}, work_ / "wc");
  // An answer with "ok" false gives exit code 3 even though the request itself succeeded.
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out,
            "error [spec] layers/a.toml: bad a (layer.x)\n"
            "error [schema] routes/new.toml: bad route (route.y)\n"
            "warning [spec] layersx/c.toml: meh (layer.z)\n"
            "info [syntax] general (spec.w)\n"
            "failed: 3 file(s) changed, 2 artifact(s) rendered\n");
  // The changes are sorted by path, and the deleted file is sent with null content.
  EXPECT_EQ(body_of("/api/v1/preview/validate"), json::parse(R"({"base_revision": 7,
    "changes": [{"content": "a = 2\n", "path": "layers/a.toml"},
                {"content": null, "path": "layers/b.toml"},
                {"content": "n = 1\n", "path": "routes/new.toml"}],
    "levels": ["syntax", "spec", "schema"]})"));

  // A directory selects what lies below it, not "layersx/"; given twice it is one entry. The
  // hidden error of the route is counted, the hidden warning is not.
  platform_.clear_requests();
  // Run from wc/layers: both "." and "../layers/./" resolve to layers/, and keep.toml resolves to
  // layers/keep.toml, which lies below it. So routes/new.toml and layersx/c.toml are hidden, while
  // the fileless info line still shows.
  r = run({"validate", ".", "../layers/./", "keep.toml"}, work_ / "wc/layers");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out,
            "error [spec] layers/a.toml: bad a (layer.x)\n"
            "info [syntax] general (spec.w)\n"
            "failed: 3 file(s) changed, 2 artifact(s) rendered; 1 error(s) in other files\n");

  // The root of the working copy selects every file.
  r = run({"validate", ".", ".."}, work_ / "wc/layers");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  // When every file is selected, nothing is hidden, so no "in other files" count follows the
  // summary.
  EXPECT_TRUE(r.out.ends_with("\nfailed: 3 file(s) changed, 2 artifact(s) rendered\n")) << r.out;
  EXPECT_NE(r.out.find("routes/new.toml"), std::string::npos);

  // JSON mode prints the answer alone; a string "true" is no pass.
  platform_.on("POST", "/api/v1/preview/validate", json_answer(R"({"ok": "true"})"));
  // Only a JSON true passes. The answer is printed back with two-space indentation and no
  // diagnostic lines.
  r = run({"-o", "json", "validate"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "{\n  \"ok\": \"true\"\n}\n");
}

TEST_F(PreviewProcessTest, ValidatePathErrorsSendNothing) {
  changed_working_copy();
  struct Case {
    std::vector<std::string> paths;
    int code;
    std::string err;
  };
  // Of z.toml and m.toml, the message names m.toml because it sorts first. A missing path exits
  // with 2, while a path outside the working copy exits with 1.
  const std::vector<Case> cases = {
      // The deleted file no longer exists; the smaller of two missing paths is named.
      {{"layers/b.toml"}, 2, "error: layers/b.toml does not exist in the working copy\n"},
      {{"z.toml", "layers/a.toml", "m.toml"},
       2,
       "error: m.toml does not exist in the working copy\n"},
      {{"../elsewhere.toml"},
       1,
       "error: ../elsewhere.toml is outside the working copy " + (work_ / "wc").string() + "\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"validate"};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    ProcessResult r = run(args, work_ / "wc");
    // The first path identifies which case failed.
    EXPECT_EQ(r.exit_code, c.code) << c.paths[0];
    EXPECT_EQ(r.err, c.err);
  }
  // Checked once after all cases: no case may reach the platform.
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(PreviewProcessTest, AWorkingFileThatIsNotUtf8StopsEveryPreview) {
  changed_working_copy();
  // The \xff byte makes a.toml invalid UTF-8. Each command that sends the overlay must fail with
  // exit 1 before making any request.
  write(work_ / "wc/layers/a.toml", "a = \"\xff\"\n");
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"validate"}, {"render", "h1"}, {"impact"}}) {
    ProcessResult r = run(args, work_ / "wc");
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_EQ(r.err, "error: layers/a.toml: stream did not contain valid UTF-8\n") << args[0];
  }
  EXPECT_TRUE(platform_.requests().empty());
  // The base alone reads no working file.
  serve_host("h1", R"({"name": "h1", "agents": [{"id": "a1", "kind": "vector"}]})");
  platform_.on("POST", "/api/v1/preview/render", json_answer(R"({"content": "x"})"));
  // With --base the changes list is empty, so the unreadable file is never opened and the render
  // succeeds.
  ProcessResult r = run({"render", "h1", "--base"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(body_of("/api/v1/preview/render"),
            json::parse(R"({"base_revision": 7, "changes": [], "target": {"agent_id": "a1"}})"));
}

// Host h1 has a telegraf agent whose id is the number 41, two vector agents, and an entry whose
// kind is the number 3. solo's only agent has the text id t1, so it can be named by agent_id.
TEST_F(PreviewProcessTest, RenderChoosesItsTarget) {
  serve_host("h1", R"({"name": "host-1", "agents": [{"id": 41, "kind": "telegraf"},
                                                    {"id": "v1", "kind": "vector"},
                                                    {"id": "v2", "kind": "vector"}, {"kind": 3}]})");
  serve_host("solo", R"({"name": "solo", "agents": [{"id": "t1", "kind": "telegraf"}]})");
  serve_host("nokind", R"({"name": "nokind", "agents": [{"id": "x"}, {"kind": null}]})");
  serve_host("a b", R"({"name": "a b", "agents": [{"kind": "alloy"}]})");
  platform_.on("POST", "/api/v1/preview/render", json_answer(R"({"content": "cfg\n"})"));
  struct Case {
    std::vector<std::string> args;
    std::string target;  // the "target" sent, or empty when no preview is asked for
    int code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"solo"}, R"({"agent_id": "t1"})", 0, ""},
      {{"solo", "--version", "1.31"},
       R"({"agent_kind": "telegraf", "agent_version": "1.31", "host": "solo"})",
       0,
       ""},
      // The one agent's id names it in the body only when it is a non-empty text.
      {{"h1", "--kind", "telegraf"}, "", 1, "error: no id in the answer to GET /api/v1/hosts/h1\n"},
      {{"h1", "--kind", "vector"},
       R"({"agent_kind": "vector", "agent_version": null, "host": "host-1"})",
       0,
       ""},
      {{"h1", "--kind", "alloy"},
       R"({"agent_kind": "alloy", "agent_version": null, "host": "host-1"})",
       0,
       ""},
      {{"a b"}, "", 1, "error: no id in the answer to GET /api/v1/hosts/a%20b\n"},
      {{"h1"}, "", 2, "error: host h1 has several agent kinds; give --kind\n"},
      {{"nokind"}, "", 2, "error: host nokind has no agents; give --kind\n"},
  };
  for (const auto& c : cases) {
    platform_.clear_requests();
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    // A failed choice of target stops the command after the host lookup, with no preview request.
    if (c.target.empty()) {
      EXPECT_EQ(platform_.requests().size(), 1u) << "only the host is read";
      continue;
    }
    EXPECT_EQ(r.out, "cfg\n");
    // Without a working copy the body holds only the target, with no base revision or changes.
    EXPECT_EQ(body_of("/api/v1/preview/render"), (json{{"target", json::parse(c.target)}}));
  }

  // The host is one encoded path segment; one that does not exist ends the command before any
  // preview request.
  platform_.clear_requests();
  ProcessResult r = run({"render", "a b"});
  // The space in "a b" is sent percent-encoded as one path segment.
  EXPECT_EQ(targets().front(), "GET /api/v1/hosts/a%20b");
  platform_.clear_requests();
  // "gone" has no registered answer, so the host lookup fails, exits with 1, and is the only
  // request made.
  r = run({"render", "gone"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /api/v1/hosts/gone"}));
}

// An error diagnostic gives exit code 3 only when artifact_hash is null or absent. With a hash the
// code is 0, and warnings alone give 0. Diagnostics go to stderr, and content that is not text
// prints nothing.
TEST_F(PreviewProcessTest, RenderExitCodeFollowsErrorsWithoutAnArtifact) {
  serve_host("solo", R"({"name": "solo", "agents": [{"id": "t1", "kind": "telegraf"}]})");
  const std::string error =
      R"({"level": "sandbox", "severity": "error", "code": "render.x", "message": "boom"})";
  const std::string warning =
      R"({"level": "schema", "severity": "warning", "code": "render.w", "message": "hmm"})";
  struct Case {
    std::string answer;
    int code;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {R"({"content": "a\n", "diagnostics": [)" + error + R"(], "artifact_hash": null})", 3, "a\n",
       "error [sandbox] boom (render.x)\n"},
      {R"({"diagnostics": [)" + error + "]}", 3, "", "error [sandbox] boom (render.x)\n"},
      {R"({"content": "a", "diagnostics": [)" + error + R"(], "artifact_hash": "sha"})", 0, "a",
       "error [sandbox] boom (render.x)\n"},
      {R"({"content": 5, "diagnostics": [)" + warning + "]}", 0, "",
       "warning [schema] hmm (render.w)\n"},
  };
  for (const auto& c : cases) {
    platform_.on("POST", "/api/v1/preview/render", json_answer(c.answer));
    ProcessResult r = run({"render", "solo"});
    EXPECT_EQ(r.exit_code, c.code) << c.answer;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // JSON mode keeps the exit code and writes no diagnostic lines.
    r = run({"render", "solo", "-o", "json"});
    EXPECT_EQ(r.exit_code, c.code);
    // The JSON output equals the answer as sent, including diagnostics that text mode wrote to
    // stderr.
    EXPECT_EQ(json::parse(r.out), json::parse(c.answer));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(PreviewProcessTest, ExplainSendsTheKeyAndPrintsTheSources) {
  changed_working_copy();
  serve_host("solo", R"({"name": "solo", "agents": [{"id": "t1", "kind": "telegraf"}]})");
  serve_host("two", R"({"name": "two", "agents": [{"id": "t1", "kind": "telegraf"},
                                                 {"id": "t2", "kind": "telegraf"}]})");
  platform_.on("POST", "/api/v1/preview/explain", json_answer(R"({"entries": [
    {"path": "inputs.cpu.options.percpu", "value": true,
     "winner": {"file": "layers/a.toml", "precedence": 20, "directive": "set", "value": true},
     "overridden": [{"file": "layers/base.toml", "precedence": 2.5, "value": false},
                    {"file": "routes/r.toml", "directive": "absent"},
                    {"file": "layers/c.toml", "precedence": 5, "directive": "merge"}]},
    {"path": "inputs.mem", "winner": null}]})"));
  ProcessResult r = run({"explain", "solo", "inputs.cpu.options.percpu"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // In the expected output, the winner's "set" directive and the "absent" directive are not
  // printed, and "merge" is. Both the non-integer precedence 2.5 and the missing precedence print
  // as "(route)". A null winner prints as "(removed)".
  EXPECT_EQ(r.out,
            "inputs.cpu.options.percpu = true\n"
            "  \u2190 layers/a.toml  (20) true\n"
            "  \u2190 layers/base.toml  (route) false\n"
            "  \u2190 routes/r.toml  (route)\n"
            "  \u2190 layers/c.toml  (5, merge)\n"
            "inputs.mem = (removed)\n");
  json body = body_of("/api/v1/preview/explain");
  EXPECT_EQ(body["target"], json::parse(R"({"agent_id": "t1"})"));
  EXPECT_EQ(body["path"], "inputs.cpu.options.percpu");
  // Explain sends the working copy's overlay as well: the same three changes as validate.
  EXPECT_EQ(body["changes"].size(), 3u);

  platform_.clear_requests();
  // With --kind the target takes the host-and-kind form even though the host has agent ids. --base
  // empties the changes.
  r = run({"explain", "two", "inputs.x", "--kind", "telegraf", "--base"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  body = body_of("/api/v1/preview/explain");
  EXPECT_EQ(body["target"], json::parse(R"({"agent_kind": "telegraf", "agent_version": null,
                                            "host": "two"})"));
  EXPECT_EQ(body["changes"], json::array());

  // A failed host choice sends no preview; missing arguments are command-line errors.
  platform_.clear_requests();
  r = run({"explain", "two", "inputs.x"}, work_ / "wc");
  // Both of "two"'s agents are telegraf, so one kind is found and --kind is not needed.
  EXPECT_EQ(r.exit_code, 0) << "one kind: the host-and-kind form";
  serve_host("mixed", R"({"agents": [{"kind": "telegraf"}, {"kind": "vector"}]})");
  platform_.clear_requests();
  r = run({"explain", "mixed", "inputs.x"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: host mixed has several agent kinds; give --kind\n");
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /api/v1/hosts/mixed"}));
  // A missing key and the capitalised kind "Telegraf" are both rejected as command-line errors
  // with exit 2.
  EXPECT_EQ(run({"explain", "solo"}).exit_code, 2);
  EXPECT_EQ(run({"explain", "solo", "k", "--kind", "Telegraf"}).exit_code, 2);

  // An answer without "entries" prints nothing and still exits with 0.
  platform_.on("POST", "/api/v1/preview/explain", json_answer(R"({"other": 1})"));
  r = run({"explain", "solo", "inputs.x"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(PreviewProcessTest, ImpactGroupsAndRequirements) {
  changed_working_copy();
  platform_.on("POST", "/api/v1/preview/impact", json_answer(R"({
    "agents_changed": 12, "agents_render_error": 0, "distinct_artifacts": null,
    "by_kind": {"vector": 2, "telegraf": 10},
    "groups": [{"key": {"owner": "ops", "stage": "canary"}, "count": 2},
               {"key": {"owner": "web"}, "count": null, "agents": 9}],
    "requirements": [{"rule": "prod", "team": "sre", "four_eyes": true, "satisfied": true,
                      "reason": "touches prod"},
                     {"rule": "any", "satisfied": "yes", "reason": "always"}]})"));
  // The keys from repeated --by options are joined in the order given, giving
  // "owner,version,stage". Each column is as wide as its widest cell plus two spaces. For example,
  // STAGE is padded to 6+2 because of "canary". Missing keys print "-", and so does the null
  // count, even though an "agents" value is present.
  ProcessResult r = run({"impact", "--by", "owner,version", "--by", "stage"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // by_kind is printed sorted by kind name, and the null distinct_artifacts gets no line.
  // "(satisfied)" appears only for a JSON true, not for the text "yes".
  EXPECT_EQ(r.out,
            "agents changed: 12\n"
            "render errors:  0\n"
            "by kind:        telegraf=10,vector=2\n"
            "\n"
            "OWNER  VERSION  STAGE   AGENTS\n"
            "ops    -        canary  2\n"
            "web    -        -       -\n"
            "\n"
            "requirements:\n"
            "  prod team sre, four eyes (satisfied): touches prod\n"
            "  any: always\n");
  const json body = body_of("/api/v1/preview/impact");
  EXPECT_EQ(body["group_by"], "owner,version,stage");
  EXPECT_EQ(body["base_revision"], 7);
  EXPECT_EQ(body["changes"].size(), 3u);

  // Without keys no "group_by" is sent; JSON mode prints the answer with exit code 0.
  platform_.clear_requests();
  // Run outside the working copy, the body has no base_revision or changes either, so it is an
  // empty object.
  r = run({"impact", "-o", "json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["agents_changed"], 12);
  EXPECT_EQ(body_of("/api/v1/preview/impact"), json::object());
}

}  // namespace
