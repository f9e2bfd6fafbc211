// The working-copy commands run as a child process against the fake platform: spec pull, status,
// log, restore, diff and rebase, with their output, exit codes and requests.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_platform.hpp"
#include "process_runner.hpp"
#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::json_answer;
using ov::testing::WorkcopyFixture;
using Tree = std::map<std::string, std::string>;

// Adds nothing to WorkcopyFixture. Each test starts the command with run(args, cwd) and checks the
// exit code, stdout and stderr in the ProcessResult it returns. It reads and writes files under
// work_ and checks which targets the fake platform_ recorded. The exit codes these tests expect
// are 2 when the command refuses its arguments or the directory, 1 when it fails, and 3 when a
// rebase leaves conflicts.
class WorkcopyProcessTest : public WorkcopyFixture {};

TEST_F(WorkcopyProcessTest, PullIntoANewDirectory) {
  // No --revision is given, so pull first has to ask for the latest revision (5) and then fetch
  // that revision's archive. The request order checked below depends on this.
  serve_latest(5);
  serve_revision(5, {{"layers/a.toml", "a = 1\n"}, {"routes/r.toml", "r = 2\n"}});
  ProcessResult r = run({"spec", "pull", "out"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The path in the message is joined onto the working directory of the child process, so the text
  // contains the absolute work_/out and not the bare "out".
  EXPECT_EQ(r.out, "r5: 2 files in " + (work_ / "out").string() + "\n");
  EXPECT_EQ(read(work_ / "out/layers/a.toml"), "a = 1\n");
  EXPECT_EQ(read(work_ / "out/.orvelle/base/routes/r.toml"), "r = 2\n");
  // The base record is pretty-printed JSON with a two-space indent and a trailing newline. Later
  // tests compare it byte for byte, so changing the formatting breaks them.
  EXPECT_EQ(read(work_ / "out/.orvelle/base.json"), "{\n  \"revision\": 5\n}\n");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v1/spec/revisions/latest");
  EXPECT_EQ(requests[1].target, "/api/v1/spec/revisions/5/archive");

  // A given revision asks for no latest one; JSON names the joined directory.
  platform_.clear_requests();
  serve_revision(3, {{"x.toml", "x\n"}});
  // With --revision 3 the latest lookup is skipped. That is why a single request is expected after
  // clear_requests.
  r = run({"--output", "json", "spec", "pull", "other", "--revision", "3"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out),
            (nlohmann::json{{"dir", (work_ / "other").string()}, {"files", 1}, {"revision", 3}}));
  ASSERT_EQ(platform_.requests().size(), 1u);
}

TEST_F(WorkcopyProcessTest, PullRefusesToOverwriteWork) {
  pull_fixture(5, {{"layers/a.toml", "a = 1\n"}});
  platform_.clear_requests();

  // The target lies below an existing working copy, so pull refuses with exit 2 before it sends
  // any request.
  ProcessResult r = run({"spec", "pull", "wc/layers/new"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: " + (work_ / "wc/layers/new").string() + " is inside the working copy " +
                       (work_ / "wc").string() + "\n");

  write(work_ / "wc/layers/a.toml", "a = 2\n");
  // Run from inside wc with no target, pull acts on that working copy. One edited file is enough
  // to refuse, and the count in the message is 1.
  r = run({"spec", "pull"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(
      r.err,
      "error: the working copy has 1 changed file(s); submit them, or use `orvellectl rebase`\n");

  // A directory that is not a working copy but already holds a .toml file is refused too. All
  // three refusals above leave the request log empty.
  write(work_ / "plain/layers/x.toml", "x\n");
  r = run({"spec", "pull", "plain"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: " + (work_ / "plain").string() + " already contains spec files\n");
  EXPECT_TRUE(platform_.requests().empty());

  // Neither the non-.toml README.md nor a .toml hidden under .git counts as a spec file, so this
  // pull goes ahead.
  write(work_ / "readme/README.md", "hello\n");
  write(work_ / "readme/.git/x.toml", "hidden\n");
  r = run({"spec", "pull", "readme", "--revision", "5"});
  EXPECT_EQ(r.exit_code, 0) << r.err;

  // This value is one above the largest signed 64-bit integer. It must be rejected as out of range
  // with exit 2 and must not wrap to a negative revision.
  r = run({"spec", "pull", "big", "--revision", "9223372036854775808"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: 9223372036854775808 is out of range\n");
}

TEST_F(WorkcopyProcessTest, PullAgainKeepsAnOpenChangeSetOnly) {
  struct Case {
    const char* name;
    ov::testing::Answer answer;
    bool kept;
  };
  // Only a change set the platform still reports as open survives a pull of the same revision.
  // Merged, closed or 404 all drop it from base.json.
  const Case cases[] = {
      {"open", json_answer(R"({"id":"cs-7","number":7,"state":"open"})"), true},
      {"merged", json_answer(R"({"id":"cs-7","number":7,"state":"merged"})"), false},
      {"closed", json_answer(R"({"id":"cs-7","number":7,"state":"closed"})"), false},
      {"gone", json_answer(R"({"code":"not_found"})", 404), false},
  };
  for (const auto& c : cases) {
    pull_fixture(5, {{"a.toml", "a\n"}});
    // Puts an open change set cs-7 into the base record by hand. The pull then has to look it up
    // by id through the handler registered on the next line.
    write(work_ / "wc/.orvelle/base.json",
          "{\"revision\": 5, \"change_set\": {\"id\": \"cs-7\", \"number\": 7, \"state\": "
          "\"open\"}}");
    platform_.on("GET", "/api/v1/change-sets/cs-7", c.answer);
    ProcessResult r = run({"spec", "pull", "--revision", "5"}, work_ / "wc");
    ASSERT_EQ(r.exit_code, 0) << c.name << r.err;
    const std::string record = read(work_ / "wc/.orvelle/base.json");
    EXPECT_EQ(record.find("cs-7") != std::string::npos, c.kept) << c.name << record;
    // Each case starts from a fresh working copy, so a record rewritten by the previous case
    // cannot leak into the next one.
    fs::remove_all(work_ / "wc");
  }
  // Another revision drops it without asking.
  pull_fixture(5, {{"a.toml", "a\n"}, {"b.toml", "b\n"}});
  write(work_ / "wc/.orvelle/base.json",
        "{\"revision\": 5, \"change_set\": {\"id\": \"cs-7\", \"number\": 7}}");
  serve_revision(6, {{"a.toml", "A\n"}});
  platform_.clear_requests();
  // Moving to r6 drops the change set without a lookup, so the log holds only the archive request.
  // b.toml, which is absent from r6, is removed from the working copy.
  ProcessResult r = run({"spec", "pull", "--revision", "6"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), "{\n  \"revision\": 6\n}\n");
  EXPECT_FALSE(fs::exists(work_ / "wc/b.toml"));
  EXPECT_EQ(platform_.requests().size(), 1u);
}

TEST_F(WorkcopyProcessTest, StatusListsChanges) {
  pull_fixture(5, {{"layers/a.toml", "a = 1\n"}, {"layers/b.toml", "b = 1\n"}});
  platform_.clear_requests();
  // Status is run from the layers subdirectory. It still finds the root wc and reports against
  // base r5.
  ProcessResult r = run({"status"}, work_ / "wc/layers");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "base r5\nno changes\n");

  write(work_ / "wc/layers/a.toml", "a = 2\n");
  fs::remove(work_ / "wc/layers/b.toml");
  // A new file that loads gets no note; the changed one does not load.
  write(work_ / "wc/environments/new.toml",
        "apiVersion = \"v1\"\nkind = \"Environment\"\n[metadata]\nname = \"new\"\n"
        "owner = \"team\"\n[spec]\nvalues = {a = 1}\n");
  write(work_ / "wc/.orvelle/base.json",
        "{\"revision\": 5, \"change_set\": {\"id\": \"x\", \"number\": 9, \"state\": \"open\"}}");
  // Files are listed in path order. The letters A, M and D mean added, modified and deleted. Only
  // files that fail to parse get a note, so a.toml, now "a = 2" with no TOML header, shows one
  // syntax error.
  r = run({"status"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "base r5, change set CS-9 (open when last submitted)\n"
            "A environments/new.toml\nM layers/a.toml  (1 syntax error(s))\nD layers/b.toml\n");
  r = run({"--output", "json", "status"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({
    "base_revision": 5,
    "change_set": {"id": "x", "number": 9, "state": "open"},
    "files": [{"change": "added", "path": "environments/new.toml"},
              {"change": "modified", "path": "layers/a.toml"},
              {"change": "deleted", "path": "layers/b.toml"}],
    "root": ")" + (work_ / "wc").string() + R"("})"));
  EXPECT_TRUE(platform_.requests().empty());

  // Outside any working copy, status fails with exit 1 and points at spec pull.
  r = run({"status"}, work_);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: not in a working copy (run `orvellectl spec pull` first)\n");
}

TEST_F(WorkcopyProcessTest, LogAsksForTheRightHistory) {
  pull_fixture(5, {{"layers/a.toml", "a\n"}});
  platform_.clear_requests();
  platform_.on("GET", "/api/v1/spec/history",
               json_answer(R"({"items":[{"revision":4,"created_at":"2026-01-02T03:04:05Z",
                 "created_by":"ann","change_set":12,"change":"modified","message":"tune"}]})"));
  platform_.on("GET", "/api/v1/spec/revisions", json_answer(R"({"items":[]})"));
  // a.toml given from wc/layers is sent as the root-relative path layers/a.toml, percent-encoded
  // and with the default limit of 20 (request 0).
  ProcessResult r = run({"log", "a.toml"}, work_ / "wc/layers");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "REVISION  CREATED               AUTHOR  CHANGE SET  CHANGE    MESSAGE\n"
            "r4        2026-01-02T03:04:05Z  ann     CS-12       modified  tune\n");
  // Run from work_, which is not a working copy, the path is passed through as given. Its
  // backslash is percent-encoded as %5C rather than treated as a separator.
  r = run({"log", "x\\y.toml", "--limit", "3"}, work_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With no path, log asks for the revisions list instead of a file's history. An empty list
  // prints only a header, which has no CHANGE column.
  r = run({"log"}, work_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "REVISION  CREATED  AUTHOR  CHANGE SET  MESSAGE\n");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/api/v1/spec/history?path=layers%2Fa.toml&limit=20");
  EXPECT_EQ(requests[1].target, "/api/v1/spec/history?path=x%5Cy.toml&limit=3");
  EXPECT_EQ(requests[2].target, "/api/v1/spec/revisions?limit=20");

  // ../../x.toml resolves above wc, so log fails with exit 1 instead of asking about it.
  r = run({"log", "../../x.toml"}, work_ / "wc/layers");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "error: ../../x.toml is outside the working copy " + (work_ / "wc").string() + "\n");
}

TEST_F(WorkcopyProcessTest, RestoreWritesAndRemovesSpecFilesOnly) {
  pull_fixture(5, {{"layers/a.toml", "a = 1\n"}, {"layers/b.toml", "b = 1\n"}});
  write(work_ / "wc/layers/a.toml", "changed\n");
  const std::string record = read(work_ / "wc/.orvelle/base.json");
  platform_.clear_requests();
  platform_.on("GET", "/api/v1/spec/revisions/3/files",
               ov::testing::Answer{200, {{"content-type", "application/toml"}}, "a = 0\n"});
  ProcessResult r = run({"restore", "--revision", "3", "a.toml"}, work_ / "wc/layers");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "restored layers/a.toml from r3\n");
  EXPECT_EQ(read(work_ / "wc/layers/a.toml"), "a = 0\n");
  auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/v1/spec/revisions/3/files?path=layers%2Fa.toml");
  EXPECT_EQ(requests[0].header("accept"), "application/toml");

  platform_.on("GET", "/api/v1/spec/revisions/3/files",
               json_answer(R"({"code":"not_found"})", 404));
  platform_.on("GET", "/api/v1/spec/revisions/3", json_answer(R"({"revision":3})"));
  r = run({"--output", "json", "restore", "--revision", "3", "layers/b.toml", "layers/gone.toml"},
          work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({"items": [
    {"deleted": true, "path": "layers/b.toml", "revision": 3},
    {"deleted": true, "path": "layers/gone.toml", "revision": 3}]})"));
  EXPECT_FALSE(fs::exists(work_ / "wc/layers/b.toml"));
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), record);

  // Once revision 3 itself answers 404, restore fails with exit 1 naming the revision, and a.toml
  // is left alone.
  platform_.on("GET", "/api/v1/spec/revisions/3", json_answer(R"({"code":"not_found"})", 404));
  r = run({"restore", "--revision", "3", "layers/a.toml"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: revision 3 does not exist\n");

  platform_.clear_requests();
  // Paths that are not spec files are refused with exit 2 before any request, including the
  // working copy's own record file.
  for (const char* path : {"README.md", ".orvelle/base.json"}) {
    r = run({"restore", "--revision", "3", path}, work_ / "wc");
    EXPECT_EQ(r.exit_code, 2) << path;
    EXPECT_EQ(r.err, std::string("error: \"") + path + "\" is not a spec file\n");
  }
  EXPECT_TRUE(platform_.requests().empty());
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), record);

  // A directory of the working copy that is a link to elsewhere is never written through.
  write(work_ / "outside/x.toml", "precious\n");
  // wc/linked points at a directory outside the working copy. Restore has to refuse it before
  // fetching, so outside/x.toml keeps its content.
  fs::create_directory_symlink(work_ / "outside", work_ / "wc/linked");
  platform_.on("GET", "/api/v1/spec/revisions/3/files",
               ov::testing::Answer{200, {{"content-type", "application/toml"}}, "evil\n"});
  platform_.clear_requests();
  r = run({"restore", "--revision", "3", "linked/x.toml"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(
      r.err,
      "error: " + (work_ / "wc/linked").string() +
          " is a symbolic link; the working copy does not follow links: put what it links to in "
          "its place, or move it out of the way, and run the command again\n");
  EXPECT_TRUE(platform_.requests().empty());
  EXPECT_EQ(read(work_ / "outside/x.toml"), "precious\n");
}

// A web page in the API's place (a sign-in proxy's) is no spec file and no revision archive:
// restore and pull fail naming the request, and the working copy keeps every byte.
TEST_F(WorkcopyProcessTest, AWebPageIsNoSpecFileAndNoArchive) {
  pull_fixture(5, {{"layers/a.toml", "a = 1\n"}});
  write(work_ / "wc/layers/a.toml", "mine\n");
  const std::string record = read(work_ / "wc/.orvelle/base.json");
  // A 200 answer with an HTML content type must be recognised as a web page and not be taken as
  // TOML or as an archive body.
  const ov::testing::Answer page{200, {{"content-type", "text/html; charset=utf-8"}},
                                 "<html><body>Sign in</body></html>"};
  const std::string told = ": the answer (200, text/html; charset=utf-8) is a web page: "
                           "\"<html><body>Sign in</body></html>\"; " +
                           platform_.url() + " may be a web page rather than the API's address\n";
  platform_.on("GET", "/api/v1/spec/revisions/3/files", page);
  // Restore stops at its first file's request. The error names that request, a.toml keeps the
  // user's edit, new.toml is never created, and nothing reaches stdout.
  ProcessResult r = run({"restore", "--revision", "3", "a.toml", "new.toml"}, work_ / "wc/layers");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: GET /api/v1/spec/revisions/3/files?path=layers%2Fa.toml" + told);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read(work_ / "wc/layers/a.toml"), "mine\n");
  EXPECT_FALSE(fs::exists(work_ / "wc/layers/new.toml"));
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), record);

  platform_.on("GET", "/api/v1/spec/revisions/7/archive", page);
  // Pull of a new directory fails the same way and leaves no partly created directory behind.
  r = run({"spec", "pull", "other", "--revision", "7"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err, "error: GET /api/v1/spec/revisions/7/archive" + told);
  EXPECT_FALSE(fs::exists(work_ / "other"));
}

TEST_F(WorkcopyProcessTest, DiffInThreeForms) {
  pull_fixture(
      5, {{"layers/a.toml", "a = 1\nkeep\n"}, {"layers2/b.toml", "a = 1\n"}, {"gone.toml", "g\n"}});
  write(work_ / "wc/layers/a.toml", "a = 2\nkeep\n");
  write(work_ / "wc/layers2/b.toml", "a = 2\n");
  write(work_ / "wc/new.toml", "n\n");
  fs::remove(work_ / "wc/gone.toml");

  // Limited to the layers directory, so only layers/a.toml appears. layers2 shares the prefix but
  // is a different directory and stays out.
  ProcessResult r = run({"diff", "layers"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -1,2 +1,2 @@\n-a = 1\n+a = 2\n keep\n");

  // The stat form lists every change in path order with added and removed line counts. It then
  // groups the identical one-line replacement found in two files.
  r = run({"diff", "--stat"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            " gone.toml | +0 -1 (deleted)\n layers/a.toml | +1 -1\n layers2/b.toml | +1 -1\n"
            " new.toml | +1 -0 (added)\n 4 file(s) changed\n"
            "repeated replacements:\n 2 files:\n   -a = 1\n   +a = 2\n");

  // With --stat, the JSON form still carries the unified text of each file. "from" is the base
  // revision.
  r = run({"--output", "json", "diff", "--stat", "new.toml"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({"files": [
    {"change": "added", "path": "new.toml",
     "unified": "--- a/new.toml\n+++ b/new.toml\n@@ -0,0 +1 @@\n+n\n"}], "from": 5})"));

  // "." at the root selects the whole tree.
  const ProcessResult all = run({"diff"}, work_ / "wc");
  r = run({"diff", "."}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(all.out, "");
  EXPECT_EQ(r.out, all.out);
  // ../x.toml leaves the root, so diff fails with exit 1.
  r = run({"diff", "../x.toml"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "error: ../x.toml is outside the working copy " + (work_ / "wc").string() + "\n");
}

TEST_F(WorkcopyProcessTest, RebaseDecidesEveryRowOfItsTable) {
  // One file per row: base, working and latest contents (nullptr: absent).
  struct Row {
    const char* path;
    const char* base;
    const char* working;
    const char* latest;
  };
  // Traced cases. r04 keeps the working edit because latest still equals base. r06 merges edits to
  // different lines (2 and 5). r03, r09 and r13 conflict: edit against deletion, two different
  // additions, and deletion against change. r11 and r12 stay deleted.
  const Row rows[] = {
      {"r01.toml", "b\n", "b\n", "l\n"},
      {"r02.toml", "b\n", "b\n", nullptr},
      {"r03.toml", "b\n", "w", nullptr},
      {"r04.toml", "b\n", "w\n", "b\n"},
      {"r05.toml", "b\n", "w\n", "w\n"},
      {"r06.toml", "1\n2\n3\n4\n5\n6\n", "1\nW\n3\n4\n5\n6\n", "1\n2\n3\n4\nL\n6\n"},
      {"r07.toml", nullptr, "w\n", nullptr},
      {"r08.toml", nullptr, "w\n", "w\n"},
      {"r09.toml", nullptr, "w\n", "l\n"},
      {"r10.toml", nullptr, nullptr, "l\n"},
      {"r11.toml", "b\n", nullptr, nullptr},
      {"r12.toml", "b\n", nullptr, "b\n"},
      {"r13.toml", "b\n", nullptr, "l"},
  };
  Tree base, latest;
  for (const auto& row : rows) {
    if (row.base) base[row.path] = row.base;
    if (row.latest) latest[row.path] = row.latest;
  }
  // The base holds only the rows with a base value. The loop that follows then adds, edits or
  // deletes files to reach each row's working state.
  pull_fixture(5, base);
  for (const auto& row : rows) {
    if (row.working)
      write(work_ / "wc" / row.path, row.working);
    else
      fs::remove(work_ / "wc" / row.path);
  }
  serve_latest(7);
  serve_revision(7, latest);
  platform_.clear_requests();
  const fs::path snapshot = work_ / "snapshot";
  // The untouched pre-rebase copy is saved so the JSON run later starts from the same state as the
  // text run.
  fs::copy(work_ / "wc", snapshot, fs::copy_options::recursive);

  ProcessResult r = run({"rebase"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  // Seven files are written: r01, r02, r03, r06, r09, r10 and r13. The three conflicts give exit
  // 3. The arrow is a single non-ASCII character in the text output.
  EXPECT_EQ(r.out,
            "rebased:       r5 \u2192 r7\nfiles updated: 7\n"
            "conflict: r03.toml\nconflict: r09.toml\nconflict: r13.toml\n");
  // In conflict blocks a missing side shows as "# (deleted)". r03's working "w" lacks a final
  // newline but is closed with one inside the block.
  const std::map<std::string, std::optional<std::string>> want = {
      {"r01.toml", "l\n"},
      {"r02.toml", std::nullopt},
      {"r03.toml", "<<<<<<< working copy\nw\n=======\n# (deleted)\n>>>>>>> r7\n"},
      {"r04.toml", "w\n"},
      {"r05.toml", "w\n"},
      {"r06.toml", "1\nW\n3\n4\nL\n6\n"},
      {"r07.toml", "w\n"},
      {"r08.toml", "w\n"},
      {"r09.toml", "<<<<<<< working copy\nw\n=======\nl\n>>>>>>> r7\n"},
      {"r10.toml", "l\n"},
      {"r11.toml", std::nullopt},
      {"r12.toml", std::nullopt},
      {"r13.toml", "<<<<<<< working copy\n# (deleted)\n=======\nl\n>>>>>>> r7\n"},
  };
  for (const auto& [path, content] : want) {
    if (content)
      EXPECT_EQ(read(work_ / "wc" / path), *content) << path;
    else
      EXPECT_FALSE(fs::exists(work_ / "wc" / path)) << path;
  }
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), "{\n  \"revision\": 7\n}\n");
  // The new base takes latest's bytes exactly, including r13's content with no final newline, even
  // though the working file holds a conflict.
  EXPECT_EQ(read(work_ / "wc/.orvelle/base/r13.toml"), "l");
  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/v1/spec/revisions/latest");
  EXPECT_EQ(requests[1].target, "/api/v1/spec/revisions/7/archive");

  // The same run in JSON from the copy taken before.
  fs::remove_all(work_ / "wc");
  fs::rename(snapshot, work_ / "wc");
  r = run({"--output", "json", "rebase"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"({
    "changed": ["r01.toml", "r02.toml", "r03.toml", "r06.toml", "r09.toml", "r10.toml", "r13.toml"],
    "conflicts": ["r03.toml", "r09.toml", "r13.toml"], "from": 5, "kept": [], "merged": [],
    "revision": 7})"));

  // At the latest revision: nothing to do, a merged change set is dropped.
  write(work_ / "wc/.orvelle/base.json",
        "{\"revision\": 7, \"change_set\": {\"id\": \"cs-1\", \"number\": 1}}");
  platform_.on("GET", "/api/v1/change-sets/cs-1", json_answer(R"({"state":"merged"})"));
  r = run({"rebase"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "already at the latest revision r7\n");
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), "{\n  \"revision\": 7\n}\n");
}

// An archive whose entries would not each be one file (names that are not UTF-8, one path twice)
// is refused by pull into a new folder, pull over a working copy and rebase alike; nothing is
// written and the user's files around the working copy stay as they were.
TEST_F(WorkcopyProcessTest, ArchivesWhoseEntriesCollapseAreRefusedWithNothingWritten) {
  using ov::testing::Entry;
  const struct {
    const char* what;
    std::vector<Entry> entries;
    std::string message;
  } archives[] = {
      {"names that are not UTF-8",
       {{"layers/a.toml", "a = 2\n"}, {"layers/\xff.toml", "x\n"}, {"layers/\xfe.toml", "y\n"}},
       "archive contains a path that is not UTF-8 \"layers/\xef\xbf\xbd.toml\""},
      {"one path twice",
       {{"layers/a.toml", "a = 2\n"}, {"layers/b.toml", "first\n"}, {"layers/b.toml", "last\n"}},
       "archive contains the path \"layers/b.toml\" twice"},
      {"a file below another",
       {{"layers/a.toml", "a = 2\n"}, {"layers/a.toml/b.toml", "b = 1\n"}},
       "archive contains the path \"layers/a.toml/b.toml\" below the file \"layers/a.toml\""},
  };
  for (const auto& a : archives) {
    // Each archive case starts from an empty work_ with a fresh working copy, a non-spec file
    // inside it and a spec file beside it.
    fs::remove_all(work_);
    fs::create_directories(work_);
    pull_fixture(5, {{"layers/a.toml", "a = 1\n"}});
    write(work_ / "wc/notes.txt", "my notes\n");
    write(work_ / "beside.toml", "beside\n");
    serve_latest(7);
    platform_.on(
        "GET", "/api/v1/spec/revisions/7/archive",
        ov::testing::Answer{
            200, {{"content-type", "application/gzip"}}, ov::testing::make_archive(a.entries)});
    const auto before = disk(work_);
    const struct {
      std::vector<std::string> args;
      fs::path cwd;
    } commands[] = {
        {{"spec", "pull", "new"}, work_},
        {{"spec", "pull", "wc", "--revision", "7"}, work_},
        {{"rebase"}, work_ / "wc"},
    };
    for (const auto& c : commands) {
      const ProcessResult r = run(c.args, c.cwd);
      // args.back() tells the three commands apart in failure messages: "new", "7" and "rebase".
      EXPECT_EQ(r.exit_code, 1) << a.what << " " << c.args.back();
      EXPECT_EQ(r.err, "error: " + a.message + "\n") << a.what << " " << c.args.back();
      EXPECT_EQ(r.out, "") << a.what << " " << c.args.back();
      EXPECT_EQ(disk(work_), before) << a.what << " " << c.args.back();
      EXPECT_FALSE(fs::exists(work_ / "new")) << a.what;
    }
  }
}

// A linked folder inside the working copy stops every command that reads the tree before it asks
// or writes anything: its files are neither taken as deleted nor written through the link.
TEST_F(WorkcopyProcessTest, LinkedFolderStopsTheCommandsThatReadTheTree) {
  const Tree files = {{"layers/a.toml", "a = 1\n"}, {"layers/b.toml", "b = 1\n"}};
  pull_fixture(5, files);
  fs::rename(work_ / "wc/layers", work_ / "real-layers");
  // layers is replaced by a link to the same files moved elsewhere. The tree reads the same
  // through the link, yet every command has to stop at it.
  fs::create_directory_symlink(work_ / "real-layers", work_ / "wc/layers");
  const std::string want =
      "error: " + (work_ / "wc/layers").string() +
      " is a symbolic link; the working copy does not follow links: put what it links to in "
      "its place, or move it out of the way, and run the command again\n";
  serve_latest(6);
  serve_revision(6, {{"layers/a.toml", "a = 2\n"}, {"layers/b.toml", "b = 1\n"}});
  platform_.on("POST", "/api/v1/change-sets",
               json_answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":2})"));
  platform_.clear_requests();
  const std::vector<std::vector<std::string>> commands = {
      {"status"}, {"--output", "json", "status"}, {"diff"},   {"diff", "--stat"},
      {"rebase"}, {"changeset", "submit", "-m", "x"}};
  for (const auto& args : commands) {
    const ProcessResult r = run(args, work_ / "wc");
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_EQ(r.err, want) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  // A pull into the working copy reads it first too (its root is shown as reached, "wc/.").
  const ProcessResult pull = run({"spec", "pull", "--revision", "6"}, work_ / "wc");
  EXPECT_EQ(pull.exit_code, 1);
  EXPECT_TRUE(pull.err.ends_with(
      "/layers is a symbolic link; the working copy does not follow links: put what it links to in "
      "its place, or move it out of the way, and run the command again\n"))
      << pull.err;
  EXPECT_TRUE(platform_.requests().empty());
  // The linked-to files and the base record still hold their r5 state, so neither pull nor rebase
  // wrote through the link.
  EXPECT_EQ(read(work_ / "real-layers/a.toml"), "a = 1\n");
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), "{\n  \"revision\": 5\n}\n");

  // A link to a single spec file is refused the same way; one to another kind of file is not
  // part of the tree.
  fs::remove(work_ / "wc/layers");
  fs::rename(work_ / "real-layers", work_ / "wc/layers");
  write(work_ / "notes.md", "notes\n");
  // A link to a non-spec file is outside the tree that status reads, so status still reports no
  // changes.
  fs::create_symlink(work_ / "notes.md", work_ / "wc/README.md");
  ProcessResult r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "base r5\nno changes\n");
  // A link to a .toml file is a spec file and is refused, even though its target is inside the
  // working copy.
  fs::create_symlink(work_ / "wc/layers/a.toml", work_ / "wc/c.toml");
  r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(
      r.err,
      "error: " + (work_ / "wc/c.toml").string() +
          " is a symbolic link; the working copy does not follow links: put what it links to in "
          "its place, or move it out of the way, and run the command again\n");
}

// A ".orvelle" that is a link to a directory elsewhere stops every command that finds the working
// copy, from its root or from below it, before any request and without writing anything.
TEST_F(WorkcopyProcessTest, LinkedOwnDirectoryStopsEveryCommandThatFindsTheWorkingCopy) {
  pull_fixture(5, {{"layers/a.toml", "a = 1\n"}});
  write(work_ / "wc/layers/a.toml", "a = 2\n");  // a change for rebase and submit to act on
  // The working copy's own record directory becomes a link. Both searching for the root from below
  // and opening the record have to stop at it.
  fs::rename(work_ / "wc/.orvelle", work_ / "elsewhere");
  fs::create_directory_symlink(work_ / "elsewhere", work_ / "wc/.orvelle");
  serve_latest(6);
  serve_revision(6, {{"layers/a.toml", "a = 3\n"}});
  platform_.on("GET", "/api/v1/spec/revisions", json_answer(R"({"items":[]})"));
  platform_.on("GET", "/api/v1/spec/history", json_answer(R"({"items":[]})"));
  platform_.on("GET", "/api/v1/spec/revisions/3/files",
               ov::testing::Answer{200, {{"content-type", "application/toml"}}, "a = 0\n"});
  platform_.on("POST", "/api/v1/change-sets",
               json_answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":1})"));
  platform_.clear_requests();

  const Tree before = disk(work_);
  // Moved out of the way, the link would leave no working copy: the refusal says only what works.
  const std::string want =
      "error: " + (work_ / "wc/.orvelle").string() +
      " is a symbolic link; the working copy does not follow links: put what it links to in "
      "its place and run the command again\n";
  const fs::path wc = work_ / "wc", below = work_ / "wc/layers";
  // The cases cover every command that finds a working copy, from its root, from below it, and
  // through pull targets at or beneath it.
  const std::pair<std::vector<std::string>, fs::path> cases[] = {
      {{"status"}, wc},
      {{"--output", "json", "status"}, below},
      {{"diff"}, below},
      {{"diff", "--stat", "a.toml"}, below},
      {{"log"}, wc},
      {{"log", "a.toml"}, below},
      {{"restore", "--revision", "3", "a.toml"}, below},
      {{"rebase"}, below},
      {{"changeset", "submit", "-m", "x"}, wc},
      {{"spec", "pull", "wc"}, work_},
      {{"spec", "pull", "wc/new", "--revision", "6"}, work_},
  };
  for (const auto& [args, cwd] : cases) {
    const ProcessResult r = run(args, cwd);
    std::string what = "in " + cwd.string() + ":";
    for (const auto& arg : args) what += " " + arg;
    EXPECT_EQ(r.exit_code, 1) << what;
    EXPECT_EQ(r.err, want) << what;
    EXPECT_EQ(r.out, "") << what;
  }
  // The streamed message is evaluated only when the expectation fails, so front() then reads a
  // non-empty list.
  EXPECT_TRUE(platform_.requests().empty()) << platform_.requests().front().target;
  EXPECT_EQ(disk(work_), before);
}

TEST_F(WorkcopyProcessTest, DiffOfTheRootAndOfBytesThatAreNotText) {
  pull_fixture(5, {{"a.toml", "a = 1\n"}, {"layers/b.toml", "b = 1\n"}});
  write(work_ / "wc/a.toml", "a = 2\n");
  // The edited b.toml holds bytes that are not valid UTF-8. The JSON diff must still be valid
  // JSON, with those bytes replaced in the unified text.
  write(work_ / "wc/layers/b.toml", std::string("b = \"\xff\xfe x\"\n"));
  // "." at the root, or the root by its path from below, selects the whole tree.
  for (const auto& [args, cwd] :
       std::vector<std::pair<std::vector<std::string>, fs::path>>{
           {{"diff", "--stat", "."}, work_ / "wc"},
           {{"diff", "--stat", ".."}, work_ / "wc/layers"},
           {{"diff", "--stat", "./"}, work_ / "wc"}}) {
    const ProcessResult r = run(args, cwd);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(" 2 file(s) changed\n"), std::string::npos) << args.back() << r.out;
  }
  const ProcessResult r = run({"--output", "json", "diff"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out, nullptr, false);  // strict: UTF-8 text only
  ASSERT_FALSE(doc.is_discarded()) << r.out;
  ASSERT_EQ(doc["files"].size(), 2u);
  // Files come in path order, so index 1 is layers/b.toml after a.toml.
  EXPECT_EQ(doc["files"][1]["unified"],
            "--- a/layers/b.toml\n+++ b/layers/b.toml\n@@ -1 +1 @@\n-b = 1\n"
            "+b = \"\xef\xbf\xbd\xef\xbf\xbd x\"\n");
}

// Files replaced by rebase and restore keep their permission bits.
TEST_F(WorkcopyProcessTest, RebaseAndRestoreKeepTheModeOfTheFilesTheyReplace) {
  pull_fixture(5, {{"a.toml", "a = 1\n"}, {"b.toml", "b = 1\n"}});
  // Different modes on the two files show that each replaced file keeps its own bits and not a
  // shared default.
  fs::permissions(work_ / "wc/a.toml", fs::perms(0600));
  fs::permissions(work_ / "wc/b.toml", fs::perms(0640));
  serve_latest(6);
  serve_revision(6, {{"a.toml", "a = 2\n"}, {"b.toml", "b = 1\n"}});
  // Only a.toml changes between r5 and r6, so rebase rewrites it, and its mode has to stay 0600.
  ProcessResult r = run({"rebase"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read(work_ / "wc/a.toml"), "a = 2\n");
  EXPECT_EQ(fs::status(work_ / "wc/a.toml").permissions(), fs::perms(0600));

  platform_.on("GET", "/api/v1/spec/revisions/3/files",
               ov::testing::Answer{200, {{"content-type", "application/toml"}}, "b = 0\n"});
  // Restore replaces b.toml, which must keep 0640.
  r = run({"restore", "--revision", "3", "b.toml"}, work_ / "wc");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read(work_ / "wc/b.toml"), "b = 0\n");
  EXPECT_EQ(fs::status(work_ / "wc/b.toml").permissions(), fs::perms(0640));
}

}  // namespace
