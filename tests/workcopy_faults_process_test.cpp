// The working copy under faults, as the built program meets them: a record from earlier versions,
// file errors that must name their path, leftovers inside the snapshot, a pull or a rebase
// stopped on the way and finished by running it again (keeping what the user edited meanwhile),
// damaged journals, readers of a copy whose move did not finish or whose swap is half done, and
// a second writing command while one holds the copy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ov/core/file_lock.hpp"
#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::json_answer;
using Tree = std::map<std::string, std::string>;

// The arguments of a command, as messages name it.
std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) out += (out.empty() ? "" : " ") + arg;
  return out;
}

// A command that writes into a working copy, and the folder it runs in.
struct Writer {
  std::vector<std::string> args;
  fs::path cwd;
};

// The working files below `dir`, the copy's own directory left out.
Tree working_files(const std::map<std::string, std::string>& disk) {
  Tree out = disk;
  std::erase_if(out, [](const auto& e) { return e.first.starts_with(".orvelle"); });
  return out;
}

class WorkcopyFaultsTest : public ov::testing::WorkcopyFixture {
 protected:
  // A rebase of "wc" from r1 to r2 stopped after its swap by r2's new folder "m", which it cannot
  // write into: it has written a0.toml (a conflict block) and b1.toml, and not yet z1.toml,
  // z2.toml (changed upstream), z3.toml (new upstream) or the removal of z4.toml. The blocker is
  // gone again on return. Returns the output of the same rebase undisturbed (in "twin").
  ProcessResult stop_a_rebase() {
    pull_fixture(1, {{"a0.toml", "v = 1\nw = 1\n"},
                     {"b1.toml", "b = 1\n"},
                     {"z1.toml", "z = 1\n"},
                     {"z2.toml", "y = 1\n"},
                     {"z4.toml", "q = 1\n"}});
    serve_revision(2, {{"a0.toml", "v = 2\nw = 1\n"},
                       {"b1.toml", "b = 2\n"},
                       {"m/x.toml", "x = 1\n"},
                       {"z1.toml", "z = 2\n"},
                       {"z2.toml", "y = 2\n"},
                       {"z3.toml", "n = 2\n"}});
    serve_latest(2);
    write(work_ / "wc/a0.toml", "v = 3\nw = 1\n");
    fs::copy(work_ / "wc", work_ / "twin", fs::copy_options::recursive);
    const ProcessResult expected = run({"rebase"}, work_ / "twin");
    EXPECT_EQ(expected.exit_code, 3) << expected.err;
    block_writes(work_ / "wc/m");
    const ProcessResult stopped = run_unprivileged({"rebase"}, work_ / "wc");
    EXPECT_EQ(stopped.exit_code, 1) << stopped.err;
    EXPECT_NE(read(work_ / "wc/a0.toml").find("<<<<<<< working copy\n"), std::string::npos);
    EXPECT_EQ(read(work_ / "wc/b1.toml"), "b = 2\n");
    EXPECT_EQ(read(work_ / "wc/z2.toml"), "y = 1\n");
    fs::remove(work_ / "wc/m");
    return expected;
  }

  // The warning for a working file of "wc" that a run edited, said from the root: "{path} {what};
  // {diff} shows it against the new base" (or "{path} {what}; {check}" for `tail` false).
  std::string edited(const std::string& rel, const std::string& what) const {
    return "warning: " + (work_ / "wc" / rel).string() + " " + what + "; `orvellectl diff " + rel +
           "` shows it against the new base\n";
  }
  // The warning for a file an earlier version's journal cannot tell, said from the root.
  std::string untold(const std::string& command, const std::string& rel) const {
    return "warning: " + (work_ / "wc" / rel).string() +
           " was kept as it is: the journal of the unfinished " + command +
           ", written by an earlier version, cannot tell an edit there from what the " + command +
           " found; check with `orvellectl diff " + rel +
           "` that every change it shows against the new base is yours before you submit\n";
  }

  std::vector<std::string> targets() const {
    return ov::testing::request_lines(platform_.requests());
  }

  // Every command that writes into the working copy "wc", with an input for each importer
  // below "in"; a pull both from the parent and from the root.
  std::vector<Writer> writers() {
    const fs::path wc = work_ / "wc";
    write(work_ / "in/filebeat.yml", "filebeat.inputs: []\n");
    write(work_ / "in/telegraf.conf", "[[inputs.cpu]]\n");
    write(work_ / "in/hiera/hiera.yaml", "version: 5\n");
    write(work_ / "in/pipeline.conf", "input { stdin {} }\n");
    write(work_ / "in/config.alloy", "prometheus.scrape \"x\" {}\n");
    write(work_ / "in/vector.toml", "[sources.in]\ntype = \"stdin\"\n");
    write(work_ / "in/rec.json",
          R"({"title":"Shop","steps":[{"type":"navigate","url":"https://shop.example/"}]})");
    return {
        {{"spec", "pull", "wc", "--revision", "6"}, work_},
        {{"spec", "pull", "--revision", "6"}, wc},
        {{"rebase"}, wc},
        {{"restore", "--revision", "3", "a.toml"}, wc},
        {{"changeset", "submit", "-m", "x"}, wc},
        {{"import", "filebeat", "../in/filebeat.yml"}, wc},
        {{"import", "telegraf", "../in/telegraf.conf"}, wc},
        {{"import", "hiera", "../in/hiera"}, wc},
        {{"import", "logstash", "../in/pipeline.conf"}, wc},
        {{"import", "alloy", "../in/config.alloy"}, wc},
        {{"import", "vector", "../in/vector.toml"}, wc},
        {{"test", "import-chrome", "shop", "../in/rec.json"}, wc},
    };
  }
};

// Earlier versions could record a change set with an empty id. No command may take it for a
// change set: none asks the platform about it, none shows it, and the next record drops it.
TEST_F(WorkcopyFaultsTest, ARecordedChangeSetWithoutAnIdIsNone) {
  pull_fixture(5, {{"a.toml", "a = 1\n"}});
  serve_latest(5);
  const std::string wc = (work_ / "wc").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"status"}, 0, "base r5\nno changes\n", ""},
      {{"changeset", "show"}, 2, "", "error: no change set given and the working copy has none\n"},
      {{"rebase"}, 0, "already at the latest revision r5\n", ""},
      {{"spec", "pull", "--revision", "5"}, 0, "r5: 1 files in " + wc + "/.\n", ""},
  };
  for (const Case& c : cases) {
    write(work_ / "wc/.orvelle/base.json",
          R"({"revision": 5, "change_set": {"id": "", "number": 3, "state": "draft"}})");
    platform_.clear_requests();
    const ProcessResult r = run(c.args, work_ / "wc");
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    for (const auto& sent : targets())
      EXPECT_EQ(sent.find("change-sets"), std::string::npos) << c.args[0] << ": " << sent;
  }
  // The commands that write the record (the last case) write it without the change set.
  EXPECT_EQ(read(work_ / "wc/.orvelle/base.json"), "{\n  \"revision\": 5\n}\n");
  const ProcessResult json = run({"--output", "json", "status"}, work_ / "wc");
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_TRUE(nlohmann::json::parse(json.out)["change_set"].is_null()) << json.out;
}

// A file operation that fails names the path it concerns.
TEST_F(WorkcopyFaultsTest, FileErrorsNameTheirPath) {
  pull_fixture(5, {{"a.toml", "a = 1\n"}});
  platform_.on("GET", "/api/v1/spec/revisions/3/files", json_answer(R"({"code":"not_found"})", 404));
  platform_.on("GET", "/api/v1/spec/revisions/3", json_answer(R"({"revision":3})"));
  const std::string w = work_.string();
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::vector<std::string> args;
    fs::path cwd;
    std::string err;
  } cases[] = {
      {"a pull target that is a file", [&] { write(work_ / "file.txt", "x\n"); },
       {"spec", "pull", "file.txt", "--revision", "5"}, work_,
       "error: " + w + "/file.txt: Not a directory (os error 20)\n"},
      {"a pull target below a file", [] {}, {"spec", "pull", "file.txt/sub", "--revision", "5"},
       work_, "error: " + w + "/file.txt/sub: Not a directory (os error 20)\n"},
      {"a pull into a folder whose .orvelle is a file", [&] { write(work_ / "dotted/.orvelle", "x"); },
       {"spec", "pull", "dotted", "--revision", "5"}, work_,
       "error: " + w + "/dotted/.orvelle: Not a directory (os error 20)\n"},
      {"a removal of a folder", [&] { fs::create_directories(work_ / "wc/b.toml/c"); },
       {"restore", "--revision", "3", "b.toml"}, work_ / "wc",
       "error: " + w + "/wc/b.toml: Is a directory (os error 21)\n"},
      {"a write below a file", [&] { write(work_ / "wc/layers", "x"); },
       {"restore", "--revision", "5", "layers/x.toml"}, work_ / "wc",
       "error: writing " + w + "/wc/layers/x.toml: " + w +
           "/wc/layers: Not a directory (os error 20)\n"},
  };
  platform_.on("GET", "/api/v1/spec/revisions/5/files",
               ov::testing::Answer{200, {{"content-type", "application/toml"}}, "x = 1\n"});
  for (const Case& c : cases) {
    c.setup();
    const ProcessResult r = run(c.args, c.cwd);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

// A pull run from the working copy's root reaches it as "wc/."; the files below it are named
// without that ".": a working file it cannot write, and its own folder.
TEST_F(WorkcopyFaultsTest, PullErrorsNamePathsBelowTheRootWithoutADot) {
  pull_fixture(1, {{"a.toml", "a = 1\n"}});
  serve_revision(2, {{"a.toml", "a = 2\n"}, {"m/stop.toml", "s = 2\n"}});
  const fs::path wc = work_ / "wc";
  block_writes(wc / "m");
  ProcessResult r = run_unprivileged({"spec", "pull", "--revision", "2"}, wc);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: writing " + (wc / "m/stop.toml").string() +
                       ": Permission denied (os error 13)\n");
  fs::remove(wc / "m");
  r = run({"spec", "pull", "--revision", "2"}, wc);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  serve_revision(3, {{"a.toml", "a = 3\n"}});
  fs::permissions(wc / ".orvelle", fs::perms::owner_read | fs::perms::owner_exec,
                  fs::perm_options::replace);
  r = run_unprivileged({"spec", "pull", "--revision", "3"}, wc);
  fs::permissions(wc / ".orvelle", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: " + (wc / ".orvelle/base.new").string() +
                       ": Permission denied (os error 13)\n");
}

// Inside the snapshot only a regular file is a record to settle: a folder there does not stop
// every later command, and a link there is neither moved into place nor read through.
TEST_F(WorkcopyFaultsTest, ALeftoverInTheSnapshotIsSettledOnlyWhenItIsARecord) {
  pull_fixture(5, {{"a.toml", "a = 1\n"}});
  serve_latest(5);
  write(work_ / "elsewhere.json", "{\"revision\": 9}\n");
  const std::function<void()> leftovers[] = {
      [&] { fs::create_directories(work_ / "wc/.orvelle/base/.base.json/x"); },
      [&] { fs::create_symlink(work_ / "elsewhere.json", work_ / "wc/.orvelle/base/.base.json"); },
  };
  for (const auto& plant : leftovers) {
    fs::remove_all(work_ / "wc/.orvelle/base/.base.json");
    plant();
    const Tree before = disk(work_ / "wc/.orvelle");
    ProcessResult r = run({"status"}, work_ / "wc");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "base r5\nno changes\n");
    r = run({"rebase"}, work_ / "wc");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "already at the latest revision r5\n");
    EXPECT_EQ(disk(work_ / "wc/.orvelle"), before);
  }
  EXPECT_EQ(read(work_ / "elsewhere.json"), "{\"revision\": 9}\n");
}

// A pull stopped after its new base was in place (a full disk, or here a folder it cannot write
// into) leaves a working copy at the new revision that only the same pull may touch; run again, it
// finishes: the new revision's files, no local change.
TEST_F(WorkcopyFaultsTest, AStoppedPullIsFinishedByRunningItAgain) {
  pull_fixture(1, {{"a.toml", "a = 1\n"}, {"old.toml", "o = 1\n"}});
  const Tree two = {{"a.toml", "a = 2\n"}, {"new/x.toml", "x = 1\n"}};
  serve_revision(2, two);
  serve_latest(2);
  block_writes(work_ / "wc/new");
  const std::string wc = (work_ / "wc").string();
  ProcessResult r = run_unprivileged({"spec", "pull", "wc", "--revision", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: writing " + wc + "/new/x.toml: Permission denied (os error 13)\n");

  const std::string unfinished = "the last pull into " + wc + " did not finish; run `orvellectl " +
                                 "spec pull " + wc + "` to finish it";
  r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "warning: " + unfinished + "\n");
  EXPECT_TRUE(r.out.starts_with("base r2\n")) << r.out;
  // Nothing else writes meanwhile: the differences are the pull's, not the user's work.
  platform_.clear_requests();
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"rebase"}, {"changeset", "submit", "-m", "x"}, {"restore", "--revision", "1", "a.toml"}}) {
    r = run(args, work_ / "wc");
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_EQ(r.err, "error: " + unfinished + "\n") << args[0];
  }
  EXPECT_TRUE(targets().empty());

  fs::remove(work_ / "wc/new");
  r = run({"spec", "pull", "wc", "--revision", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.out, "base r2\nno changes\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read(work_ / "wc/a.toml"), "a = 2\n");
  EXPECT_EQ(read(work_ / "wc/new/x.toml"), "x = 1\n");
  EXPECT_FALSE(fs::exists(work_ / "wc/old.toml"));
}

// A rebase stopped after its new base is in place (here a folder it cannot write into; a full
// disk or a kill alike) leaves a working copy at the new revision that only rebase may touch;
// run again, it finishes: the same result and conflicts, and no block nested in another.
TEST_F(WorkcopyFaultsTest, AStoppedRebaseIsFinishedByRunningItAgain) {
  pull_fixture(1, {{"a.toml", "a = 1\nb = 1\n"}, {"old.toml", "o = 1\n"}});
  serve_revision(2, {{"a.toml", "a = 2\nb = 1\n"}, {"new/x.toml", "x = 1\n"}});
  serve_latest(2);
  write(work_ / "wc/a.toml", "a = 9\nb = 1\n");
  // The same rebase undisturbed, for its output.
  fs::copy(work_ / "wc", work_ / "twin", fs::copy_options::recursive);
  const ProcessResult expected = run({"rebase"}, work_ / "twin");
  ASSERT_EQ(expected.exit_code, 3) << expected.err;
  ASSERT_NE(expected.out.find("conflict: a.toml\n"), std::string::npos) << expected.out;

  block_writes(work_ / "wc/new");
  const std::string wc = (work_ / "wc").string();
  ProcessResult r = run_unprivileged({"rebase"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: writing " + wc + "/new/x.toml: Permission denied (os error 13)\n");

  // A pull from the root names it as reached, "wc/.".
  const auto unfinished_at = [](const std::string& root) {
    return "the last rebase of " + root + " did not finish; run `cd " + root +
           " && orvellectl rebase` to finish it";
  };
  const std::string unfinished = unfinished_at(wc);
  r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "warning: " + unfinished + "\n");
  EXPECT_TRUE(r.out.starts_with("base r2\n")) << r.out;
  // No other command writes meanwhile: the half-applied merge is no work of the user's.
  const auto all = writers();
  platform_.clear_requests();
  for (const auto& [args, cwd] : all) {
    if (args[0] == "rebase") continue;
    const std::string what = joined(args);
    r = run(args, cwd);
    EXPECT_EQ(r.exit_code, 1) << what;
    const bool from_root = args[0] == "spec" && cwd != work_;
    EXPECT_EQ(r.err, "error: " + unfinished_at(from_root ? wc + "/." : wc) + "\n") << what;
  }
  EXPECT_TRUE(targets().empty()) << targets().front();

  fs::remove(work_ / "wc/new");
  r = run({"rebase"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_TRUE(targets().empty()) << targets().front();
  Tree finished = disk(work_ / "wc"), twin = disk(work_ / "twin");
  std::erase_if(finished, [](const auto& e) { return e.first.starts_with(".orvelle"); });
  std::erase_if(twin, [](const auto& e) { return e.first.starts_with(".orvelle"); });
  EXPECT_EQ(finished, twin);
  r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("base r2\nM a.toml")) << r.out;
  r = run({"rebase"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "already at the latest revision r2\n");
}

// Edits made to a stopped rebase's files before it is run again: a block resolved to the user's
// side (the file as the rebase found it, byte for byte; no conflict left to list) and a changed
// file it wrote are the user's, kept and named; a file it had still to write removed, a new file
// where it adds one and a changed file it had still to remove are merged with its change as a
// rebase merges (conflicts marked), and named; the rest is finished as the undisturbed rebase would
// have.
TEST_F(WorkcopyFaultsTest, AFinishingRebaseKeepsWhatWasEditedSinceItStopped) {
  stop_a_rebase();
  const fs::path wc = work_ / "wc";
  write(wc / "a0.toml", "v = 3\nw = 1\n");
  write(wc / "b1.toml", "b = mine\n");
  fs::remove(wc / "z1.toml");
  write(wc / "z3.toml", "n = mine\n");
  write(wc / "z4.toml", "q = mine\n");
  write(wc / "mine.toml", "m = 1\n");

  ProcessResult r = run({"rebase"}, wc);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out,
            "rebased:       r1 \u2192 r2\nfiles updated: 5\nconflict: z1.toml\nconflict: "
            "z3.toml\nconflict: z4.toml\n");
  const std::string since = "since the last rebase began, so the rebase's change was ";
  EXPECT_EQ(r.err,
            edited("a0.toml", "changed after the rebase wrote it, so it was kept as it is") +
                edited("b1.toml", "changed after the rebase wrote it, so it was kept as it is") +
                edited("z1.toml", "was deleted " + since +
                                      "written back in a conflict block with the deletion") +
                edited("z3.toml", "changed " + since + "merged into it with conflicts marked") +
                edited("z4.toml", "changed " + since + "merged into it with conflicts marked"));
  EXPECT_EQ(
      working_files(disk(wc)),
      (Tree{{"a0.toml", "v = 3\nw = 1\n"},
            {"b1.toml", "b = mine\n"},
            {"m/x.toml", "x = 1\n"},
            {"mine.toml", "m = 1\n"},
            {"z1.toml", "<<<<<<< working copy\n# (deleted)\n=======\nz = 2\n>>>>>>> r2\n"},
            {"z2.toml", "y = 2\n"},
            {"z3.toml", "<<<<<<< working copy\nn = mine\n=======\nn = 2\n>>>>>>> r2\n"},
            {"z4.toml", "<<<<<<< working copy\nq = mine\n=======\n# (deleted)\n>>>>>>> r2\n"}}));
  r = run({"status"}, wc);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("base r2\n")) << r.out;
  r = run({"rebase"}, wc);
  EXPECT_EQ(r.out, "already at the latest revision r2\n") << r.err;
}

// A pull run again over a stopped pull keeps the files edited after it wrote them, merges its
// change into those edited before it reached them, names each, lists those holding conflict
// blocks and ends there with 3, never pulling over them; the files nobody touched are finished.
TEST_F(WorkcopyFaultsTest, AFinishingPullKeepsWhatWasEditedSinceItStopped) {
  pull_fixture(1, {{"a.toml", "a = 1\n"},
                   {"c.toml", "c = 1\n"},
                   {"old.toml", "o = 1\n"},
                   {"u.toml", "u = 1\n"},
                   {"v.toml", "v = 1\n"}});
  serve_revision(2, {{"a.toml", "a = 2\n"},
                     {"c.toml", "c = 2\n"},
                     {"m/x.toml", "x = 1\n"},
                     {"u.toml", "u = 2\n"},
                     {"v.toml", "v = 2\n"},
                     {"w.toml", "w = 2\n"}});
  const fs::path wc = work_ / "wc";
  block_writes(wc / "m");
  ProcessResult r = run_unprivileged({"spec", "pull", "wc", "--revision", "2"});
  ASSERT_EQ(r.exit_code, 1) << r.err;
  ASSERT_EQ(read(wc / "c.toml"), "c = 2\n");
  ASSERT_EQ(read(wc / "u.toml"), "u = 1\n");
  fs::remove(wc / "m");
  write(wc / "c.toml", "c = 9\n");
  write(wc / "old.toml", "o = 9\n");
  fs::remove(wc / "u.toml");
  write(wc / "w.toml", "w = 9\n");

  // Run from the folder above, the way to the diff goes through the root. The pull ends there,
  // at r2, listing the files holding conflict blocks as a rebase does.
  r = run({"spec", "pull", "wc", "--revision", "2"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "r2: 6 files in " + wc.string() +
                       "\nconflict: old.toml\nconflict: u.toml\nconflict: w.toml\n");
  const auto warned = [&](const std::string& rel, const std::string& what) {
    return "warning: " + (wc / rel).string() + " " + what + "; `cd " + wc.string() +
           " && orvellectl diff " + rel + "` shows it against the new base\n";
  };
  const std::string since = "since the last pull began, so the pull's change was ";
  EXPECT_EQ(r.err,
            warned("c.toml", "changed after the pull wrote it, so it was kept as it is") +
                warned("old.toml", "changed " + since + "merged into it with conflicts marked") +
                warned("u.toml", "was deleted " + since +
                                     "written back in a conflict block with the deletion") +
                warned("w.toml", "changed " + since + "merged into it with conflicts marked"));
  EXPECT_EQ(working_files(disk(wc)),
            (Tree{{"a.toml", "a = 2\n"},
                  {"c.toml", "c = 9\n"},
                  {"m/x.toml", "x = 1\n"},
                  {"old.toml", "<<<<<<< working copy\no = 9\n=======\n# (deleted)\n>>>>>>> r2\n"},
                  {"u.toml", "<<<<<<< working copy\n# (deleted)\n=======\nu = 2\n>>>>>>> r2\n"},
                  {"v.toml", "v = 2\n"},
                  {"w.toml", "<<<<<<< working copy\nw = 9\n=======\nw = 2\n>>>>>>> r2\n"}}));
  r = run({"-o", "json", "status"}, wc);
  EXPECT_EQ(r.err, "");
  const auto status = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_EQ(status["base_revision"], 2);
  EXPECT_EQ(status["files"], nlohmann::json::parse(R"([{"change":"modified","path":"c.toml"},
      {"change":"added","path":"old.toml"},{"change":"modified","path":"u.toml"},
      {"change":"modified","path":"w.toml"}])"));
}

// A journal that an earlier version wrote does not say what each file held when the move
// began, nor what its runs wrote: only a file that holds the move's content is taken for the
// move's, and a missing one is written (no bytes are lost); every other one is left as it is and
// named, whenever it was written: an edit whose time was kept old (cp -p, touch -d) is never
// replaced. A conflict of the journal whose file no longer holds its block is not listed.
TEST_F(WorkcopyFaultsTest, AJournalOfAnEarlierVersionKeepsFilesWrittenAfterIt) {
  const ProcessResult expected = stop_a_rebase();
  const fs::path wc = work_ / "wc";
  const fs::path mark = wc / ".orvelle/base/.unfinished-rebase";
  auto doc = nlohmann::json::parse(read(mark / "journal.json"));
  for (auto& change : doc["changes"]) {
    ASSERT_TRUE(change.contains("before"));
    change.erase("before");
  }
  write(mark / "journal.json", doc.dump());
  fs::remove_all(mark / "found");
  fs::remove(mark / "applied");
  const auto journal_time = fs::last_write_time(mark / "journal.json");
  write(wc / "a0.toml", "v = 23\nw = 1\n");
  fs::last_write_time(wc / "a0.toml", journal_time + std::chrono::seconds(5));
  write(wc / "z1.toml", "z = mine\n");
  fs::last_write_time(wc / "z1.toml", journal_time - std::chrono::hours(24));

  const ProcessResult r = run({"rebase"}, wc);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "rebased:       r1 \u2192 r2\nfiles updated: 3\n");
  EXPECT_EQ(r.err, untold("rebase", "a0.toml") + untold("rebase", "z1.toml") +
                       untold("rebase", "z2.toml") + untold("rebase", "z4.toml"));
  EXPECT_EQ(working_files(disk(wc)), (Tree{{"a0.toml", "v = 23\nw = 1\n"},
                                           {"b1.toml", "b = 2\n"},
                                           {"m/x.toml", "x = 1\n"},
                                           {"z1.toml", "z = mine\n"},
                                           {"z2.toml", "y = 1\n"},
                                           {"z3.toml", "n = 2\n"},
                                           {"z4.toml", "q = 1\n"}}));
  (void)expected;
}

// A rebase to an earlier revision that an earlier version left unfinished, its journal not saying
// that it goes to an earlier revision, is finished by running it again, as the undisturbed
// rebase ends; the next one finds nothing to do.
TEST_F(WorkcopyFaultsTest, AnEarlierVersionsRebaseToAnEarlierRevisionIsFinished) {
  const fs::path wc = work_ / "wc", twin = work_ / "twin";
  pull_fixture(3, {{"a0.toml", "a = 3\n"}, {"only3/n.toml", "n = 3\n"}, {"z1.toml", "z = 3\n"}});
  serve_revision(2, {{"a0.toml", "a = 2\n"}, {"m/x.toml", "x = 2\n"}, {"z1.toml", "z = 2\n"}});
  serve_latest(2);
  write(wc / "z1.toml", "z = 9\n");
  fs::copy(wc, twin, fs::copy_options::recursive);
  const ProcessResult expected = run({"rebase"}, twin);
  ASSERT_EQ(expected.exit_code, 3) << expected.err;
  ASSERT_EQ(expected.out, "rebased:       r3 \u2192 r2\nfiles updated: 4\nconflict: z1.toml\n");
  block_writes(wc / "m");
  const ProcessResult stopped = run_unprivileged({"rebase"}, wc);
  ASSERT_EQ(stopped.exit_code, 1) << stopped.err;
  fs::remove(wc / "m");
  const fs::path journal = wc / ".orvelle/base/.unfinished-rebase/journal.json";
  auto doc = nlohmann::json::parse(read(journal));
  ASSERT_EQ(doc["earlier"], true);
  doc.erase("earlier");
  write(journal, doc.dump());

  const ProcessResult r = run({"rebase"}, wc);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(working_files(disk(wc)), working_files(disk(twin)));
  const ProcessResult again = run({"rebase"}, wc);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "already at the latest revision r2\n");
}

// A base below revision 0 (a server that once answered a negative latest revision) is left by a
// rebase like any other: its journal reads back, and the move finishes.
TEST_F(WorkcopyFaultsTest, ARebaseFromBelowRevisionZeroIsAMoveLikeAnyOther) {
  const fs::path wc = work_ / "wc";
  pull_fixture(1, {{"a.toml", "a = 1\n"}});
  serve_revision(-1, {{"a.toml", "a = -1\n"}});
  serve_latest(-1);
  ProcessResult r = run({"rebase"}, wc);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "rebased:       r1 \u2192 r-1\nfiles updated: 1\n");
  serve_revision(2, {{"a.toml", "a = 2\n"}});
  serve_latest(2);
  r = run({"rebase"}, wc);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "rebased:       r-1 \u2192 r2\nfiles updated: 1\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(wc / ".orvelle/base/.unfinished-rebase"));
  EXPECT_EQ(read(wc / "a.toml"), "a = 2\n");
  r = run({"status"}, wc);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "base r2\nno changes\n");
  EXPECT_EQ(r.err, "");
}

// A working file that a finishing run cannot read stops it, and the error says how to go on;
// once the file can be read, the same command finishes.
TEST_F(WorkcopyFaultsTest, AFileThatCannotBeReadStopsTheFinishingRunSayingHowToGoOn) {
  const fs::path wc = work_ / "wc";
  const struct {
    std::function<void()> stop;
    std::vector<std::string> args;
    fs::path cwd;
    std::string command, finish;
    int code;
  } runs[] = {
      {[&] { stop_a_rebase(); },
       {"rebase"},
       wc,
       "rebase",
       "cd " + wc.string() + " && orvellectl rebase",
       3},
      {[&] {
         pull_fixture(1, {{"a.toml", "a = 1\n"}, {"z2.toml", "y = 1\n"}});
         serve_revision(2,
                        {{"a.toml", "a = 2\n"}, {"m/x.toml", "x = 1\n"}, {"z2.toml", "y = 2\n"}});
         block_writes(wc / "m");
         EXPECT_EQ(run_unprivileged({"spec", "pull", "wc", "--revision", "2"}).exit_code, 1);
         fs::remove(wc / "m");
       },
       {"spec", "pull", "wc", "--revision", "2"},
       work_,
       "pull",
       "orvellectl spec pull " + wc.string(),
       0},
  };
  for (const auto& run_ : runs) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    run_.stop();
    fs::permissions(wc / "z2.toml", fs::perms::none, fs::perm_options::replace);
    ProcessResult r = run_unprivileged(run_.args, run_.cwd);
    EXPECT_EQ(r.exit_code, 1) << run_.command;
    EXPECT_EQ(r.err, "error: reading " + (wc / "z2.toml").string() +
                         ": Permission denied (os error 13); the " + run_.command +
                         " cannot finish until it can read the file: make it readable, or move "
                         "it out of the way, and run `" +
                         run_.finish + "`\n")
        << run_.command;
    fs::permissions(wc / "z2.toml", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    r = run_unprivileged(run_.args, run_.cwd);
    EXPECT_EQ(r.exit_code, run_.code) << run_.command << r.err;
    EXPECT_EQ(read(wc / "z2.toml"), "y = 2\n") << run_.command;
  }
}

// A journal whose conflicts, starting revision or recorded states are not what a move writes,
// or that nests deeper than any JSON the program reads, is refused where it is read, naming it;
// nothing of the working tree changes.
TEST_F(WorkcopyFaultsTest, ADamagedJournalIsRefusedAndChangesNothing) {
  stop_a_rebase();
  const fs::path stopped = work_ / "stopped";
  fs::rename(work_ / "wc", stopped);
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  const std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> cases = {
      {"a line feed in a conflict",
       [](auto& j) { j["conflicts"] = {"a0.toml\nrebased: r1 \u2192 r999"}; }},
      {"a conflict that is no changed file", [](auto& j) { j["conflicts"] = {"zz.toml"}; }},
      {"a conflict outside the tree", [](auto& j) { j["conflicts"] = {"../a0.toml"}; }},
      {"the largest from", [](auto& j) { j["from"] = 9223372036854775807LL; }},
      {"a from beyond the signed range", [](auto& j) { j["from"] = 18446744073709551615ULL; }},
      {"a from not below the new revision", [](auto& j) { j["from"] = 2; }},
      {"a from that is no whole number", [](auto& j) { j["from"] = 1.5; }},
      {"an earlier revision said other than as a boolean", [](auto& j) { j["earlier"] = "yes"; }},
      {"a move to an earlier revision from below it", [](auto& j) { j["earlier"] = true; }},
      {"a state that is no digest", [](auto& j) { j["changes"][0]["before"] = "sha256:xyz"; }},
      {"a state of another kind", [](auto& j) { j["changes"][0]["before"] = 7; }},
  };
  const auto check = [&](const std::string& what, const std::string& text,
                         const std::string& file = "journal.json") {
    fs::remove_all(work_ / "wc");
    fs::copy(stopped, work_ / "wc", fs::copy_options::recursive);
    const fs::path journal = work_ / "wc/.orvelle/base/.unfinished-rebase" / file;
    write(journal, text);
    const Tree before = working_files(disk(work_ / "wc"));
    const ProcessResult r = run({"rebase"}, work_ / "wc");
    EXPECT_EQ(r.exit_code, 1) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err, "error: reading " + journal.string() +
                         ": the journal of an unfinished command is damaged\n")
        << what;
    EXPECT_EQ(working_files(disk(work_ / "wc")), before) << what;
  };
  const auto original =
      nlohmann::json::parse(read(stopped / ".orvelle/base/.unfinished-rebase/journal.json"));
  for (const auto& [what, mutate] : cases) {
    nlohmann::json doc = original;
    mutate(doc);
    check(what, doc.dump());
  }
  std::string nested = original.dump();
  nested.insert(1, "\"deep\":" + deep + ",");
  check("nesting beyond the reader's bound", nested);
  // The list of what the stopped run applied: a line a stop cut off says nothing, but every
  // whole line must name a change, what was done and a state.
  const std::string applied = read(stopped / ".orvelle/base/.unfinished-rebase/applied");
  ASSERT_TRUE(applied.starts_with("a0.toml\twritten\tsha256:")) << applied;
  for (const auto& [what, line] : std::vector<std::pair<std::string, std::string>>{
           {"an applied file that is no change", "zz.toml\twritten\tnone\n"},
           {"an applied file outside the tree", "../a0.toml\twritten\tnone\n"},
           {"an unknown outcome", "b1.toml\ttaken\tnone\n"},
           {"an applied state that is no state", "b1.toml\twritten\tsha256:xyz\n"},
           {"an applied line without its fields", "b1.toml\n"},
       })
    check(what, applied + line, "applied");
}

// Every command that reads the working tree knows when a move left it half applied: those that
// show it warn and name the command that finishes it, as status does; those that would send it
// to the platform refuse before any request.
TEST_F(WorkcopyFaultsTest, EveryReaderOfAnUnfinishedCopySaysSo) {
  stop_a_rebase();
  const fs::path wc = work_ / "wc";
  write(wc / "tests/t.toml", "kind = \"Test\"\n");
  const std::string unfinished = "the last rebase of " + wc.string() + " did not finish; run `cd " +
                                 wc.string() + " && orvellectl rebase` to finish it\n";
  platform_.clear_requests();
  const std::vector<std::vector<std::string>> showing = {
      {"status"}, {"diff"}, {"diff", "--stat"}, {"-o", "json", "diff"}, {"diff", "z2.toml"}};
  for (const auto& args : showing) {
    const ProcessResult r = run(args, wc);
    EXPECT_EQ(r.exit_code, 0) << joined(args) << r.err;
    EXPECT_EQ(r.err, "warning: " + unfinished) << joined(args);
  }
  const std::vector<std::vector<std::string>> sending = {
      {"validate"},
      {"impact"},
      {"render", "h1"},
      {"explain", "h1", "inputs.cpu"},
      {"suite", "run", "nightly", "--files"},
      {"test", "try", "tests/t.toml"},
      {"test", "explore", "start", "https://a.example/", "--test", "tests/t.toml"},
      {"changeset", "submit", "-m", "x"},
  };
  for (const auto& args : sending) {
    const ProcessResult r = run(args, wc);
    EXPECT_EQ(r.exit_code, 1) << joined(args);
    EXPECT_EQ(r.err, "error: " + unfinished) << joined(args);
  }
  EXPECT_TRUE(targets().empty()) << targets().front();
}

// Every path a move writes must take a file: a folder of the user's where the next revision
// adds a file, a file or a link where it needs a folder, or a FIFO named as the file, stops a
// pull (into a working copy or into a new directory) and a rebase before anything changes, not
// even a lock file left, naming what is in the way and the way out. Once that is moved away the
// same command goes through.
TEST_F(WorkcopyFaultsTest, AFolderWhereTheNextRevisionAddsAFileStopsTheMoveBeforeItBegins) {
  const Tree two = {{"a.toml", "a = 2\n"}, {"routes/x.toml", "x = 2\n"}};
  const struct {
    const char* what;
    fs::path blocker;  // below the target
    std::function<void(const fs::path&)> plant;
    std::string message;  // after the target's path
    bool read_refuses = false;  // every reader of the tree refuses it too
  } blockers[] = {
      {"a folder where a file goes", "routes/x.toml",
       [&](const fs::path& at) { write(at / "note.txt", "my note\n"); },
       "/routes/x.toml is a folder, where the {} to r2 writes a spec file; move it out of the way "
       "and run the {} again"},
      {"a file where a folder goes", "routes", [&](const fs::path& at) { write(at, "notes\n"); },
       "/routes is not a folder, and the {} to r2 writes {target}/routes/x.toml inside it; move "
       "it out of the way and run the {} again"},
      {"a link where a folder goes", "routes",
       [&](const fs::path& at) {
         write(work_ / "elsewhere.txt", "elsewhere\n");
         fs::create_directories(at.parent_path());
         fs::create_symlink(work_ / "elsewhere.txt", at);
       },
       "/routes is a symbolic link, and the {} to r2 writes {target}/routes/x.toml inside it; "
       "move it out of the way and run the {} again"},
      {"a FIFO where a file goes", "routes/x.toml",
       [&](const fs::path& at) {
         fs::create_directories(at.parent_path());
         ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
       },
       "/routes/x.toml is not a regular file, where a spec file goes; move it out of the way and "
       "run the command again",
       true},
  };
  const struct {
    std::vector<std::string> args;
    fs::path cwd;
    fs::path target;
    std::string command;
  } commands[] = {
      {{"spec", "pull", "wc", "--revision", "2"}, work_, work_ / "wc", "pull"},
      {{"spec", "pull", "fresh", "--revision", "2"}, work_, work_ / "fresh", "pull"},
      {{"rebase"}, work_ / "wc", work_ / "wc", "rebase"},
  };
  for (const auto& b : blockers) {
    for (const auto& c : commands) {
      const std::string what = std::string(b.what) + ", " + joined(c.args);
      fs::remove_all(work_);
      fs::create_directories(work_);
      pull_fixture(1, {{"a.toml", "a = 1\n"}});
      serve_revision(2, two);
      serve_latest(2);
      b.plant(c.target / b.blocker);
      const bool fresh = !fs::exists(c.target / ".orvelle");
      const Tree before = disk(work_);
      ProcessResult r = run(c.args, c.cwd);
      std::string message = c.target.string() + b.message;
      for (std::string::size_type at; (at = message.find("{}")) != std::string::npos;)
        message.replace(at, 2, c.command);
      if (const auto at = message.find("{target}"); at != std::string::npos)
        message.replace(at, 8, c.target.string());
      EXPECT_EQ(r.exit_code, 2) << what << "\n" << r.err;
      EXPECT_EQ(r.err, "error: " + message + "\n") << what;
      EXPECT_EQ(r.out, "") << what;
      // Nothing moved: no working file, no snapshot, no record, not even a lock file.
      EXPECT_EQ(disk(work_), before) << what;
      if (fresh) {
        EXPECT_FALSE(fs::exists(c.target / ".orvelle")) << what;
      }
      if (!b.read_refuses || c.target != work_ / "wc") {
        r = run({"status"}, work_ / "wc");
        EXPECT_EQ(r.out, "base r1\nno changes\n") << what;
        EXPECT_EQ(r.err, "") << what;
      }

      fs::remove_all(c.target / b.blocker);
      r = run(c.args, c.cwd);
      EXPECT_EQ(r.exit_code, 0) << what << "\n" << r.err;
      EXPECT_EQ(read(c.target / "routes/x.toml"), "x = 2\n") << what;
    }
  }
}

// A revision that turns a spec file into a folder of the same name, or a folder into a file,
// is moved in by a pull and a rebase: the file or the folder's files that the move removes
// leave the place free for what it writes. A file of the user's in the folder still stops it.
TEST_F(WorkcopyFaultsTest, AFileThatBecomesAFolderOrTheReverseIsMovedIn) {
  const Tree file = {{"a.toml", "a = 1\n"}, {"routes/x.toml", "x = 1\n"}};
  const Tree folder = {{"a.toml", "a = 2\n"}, {"routes/x.toml/y.toml", "y = 2\n"}};
  const struct {
    const char* what;
    Tree from, to;
  } moves[] = {{"a file that becomes a folder", file, folder},
               {"a folder that becomes a file", folder, file}};
  const struct {
    std::vector<std::string> args;
    fs::path cwd;
  } commands[] = {{{"spec", "pull", "wc", "--revision", "2"}, work_}, {{"rebase"}, work_ / "wc"}};
  for (const auto& m : moves) {
    for (const auto& c : commands) {
      const std::string what = std::string(m.what) + ", " + joined(c.args);
      fs::remove_all(work_);
      fs::create_directories(work_);
      pull_fixture(1, m.from);
      serve_revision(2, m.to);
      serve_latest(2);
      ProcessResult r = run(c.args, c.cwd);
      EXPECT_EQ(r.exit_code, 0) << what << "\n" << r.err;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_EQ(working_files(disk(work_ / "wc")), m.to) << what;
      r = run({"status"}, work_ / "wc");
      EXPECT_EQ(r.out, "base r2\nno changes\n") << what;
      EXPECT_EQ(r.err, "") << what;
    }
  }
  // A note of the user's in the folder that the move would empty: refused before anything
  // changes, naming the note, not the folder, which holds the move's files too. Once the note is
  // moved out of the way, as the message says, the same command goes through.
  for (const auto& c : commands) {
    const std::string what = joined(c.args);
    fs::remove_all(work_);
    fs::create_directories(work_);
    pull_fixture(1, folder);
    serve_revision(2, file);
    serve_latest(2);
    const fs::path note = work_ / "wc/routes/x.toml/note.txt";
    write(note, "mine\n");
    ProcessResult r = run(c.args, c.cwd);
    const std::string command = c.args[0] == "rebase" ? "rebase" : "pull";
    EXPECT_EQ(r.exit_code, 2) << what << "\n" << r.err;
    EXPECT_EQ(r.err, "error: " + (work_ / "wc/routes/x.toml").string() +
                         " is a folder, where the " + command + " to r2 writes a spec file; the " +
                         command + " removes the spec files in it, but not " + note.string() +
                         ": move that out of the way and run the " + command + " again\n")
        << what;
    EXPECT_EQ(working_files(disk(work_ / "wc")), (Tree{{"a.toml", "a = 2\n"},
                                                       {"routes/x.toml/note.txt", "mine\n"},
                                                       {"routes/x.toml/y.toml", "y = 2\n"}}))
        << what;
    fs::rename(note, work_ / "note.txt");
    r = run(c.args, c.cwd);
    EXPECT_EQ(r.exit_code, 0) << what << "\n" << r.err;
    EXPECT_EQ(working_files(disk(work_ / "wc")), file) << what;
    r = run({"status"}, work_ / "wc");
    EXPECT_EQ(r.out, "base r2\nno changes\n") << what << r.err;
  }
}

// Between the two renames of a swap on a file system without the atomic exchange (the writer
// still holding the lock), the record names the old revision and no snapshot is in place: a
// reader says that the working copy changed, never that every file was added.
TEST_F(WorkcopyFaultsTest, AReaderBetweenTheTwoRenamesOfASwapSaysTheCopyChanged) {
  pull_fixture(1, {{"a.toml", "a = 1\n"}});
  const fs::path wc = work_ / "wc";
  fs::rename(wc / ".orvelle/base", wc / ".orvelle/base.old");
  write(wc / ".orvelle/base.new/a.toml", "a = 2\n");
  write(wc / ".orvelle/base.new/.base.json", "{\n  \"revision\": 2\n}\n");
  auto lock = ov::lib::try_lock_file(wc / ".orvelle/lock");
  ASSERT_TRUE(lock && *lock);
  platform_.on("POST", "/api/v1/preview/validate", json_answer(R"({"ok": true})"));
  platform_.clear_requests();
  const std::string changed = "error: the working copy at " + wc.string() +
                              " changed while it was read; run the command again\n";
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"status"}, {"diff", "--stat"}, {"validate"}}) {
    const ProcessResult r = run(args, wc);
    EXPECT_EQ(r.exit_code, 1) << joined(args) << r.out;
    EXPECT_EQ(r.err, changed) << joined(args);
  }
  EXPECT_TRUE(targets().empty()) << targets().front();
}

// A pull that an earlier version left unfinished (its mark a list of the files it removes) is
// still finished by running the pull again: the files it had still to write are written where
// they are missing; one that holds something else may be an edit, which the list cannot tell,
// and is left as it is and named; then the pull refuses to pull over them, as over any change.
TEST_F(WorkcopyFaultsTest, AnEarlierVersionsUnfinishedPullIsFinished) {
  pull_fixture(1, {{"a.toml", "a = 1\n"}, {"old.toml", "o = 1\n"}});
  const Tree two = {{"a.toml", "a = 2\n"}, {"new/x.toml", "x = 1\n"}};
  serve_revision(2, two);
  // As that version left it: the new snapshot with its mark, the record, no working file yet.
  fs::remove_all(work_ / "wc/.orvelle/base");
  for (const auto& [path, text] : two) write(work_ / "wc/.orvelle/base" / path, text);
  write(work_ / "wc/.orvelle/base/.unfinished-pull", "old.toml\n");
  write(work_ / "wc/.orvelle/base.json", "{\n  \"revision\": 2\n}\n");
  const std::string wc = (work_ / "wc").string();
  const std::string unfinished = "the last pull into " + wc + " did not finish; run `orvellectl " +
                                 "spec pull " + wc + "` to finish it";
  ProcessResult r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.err, "warning: " + unfinished + "\n");
  r = run({"changeset", "submit", "-m", "x"}, work_ / "wc");
  EXPECT_EQ(r.err, "error: " + unfinished + "\n");

  r = run({"spec", "pull", "--revision", "2"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.err, untold("pull", "a.toml") + untold("pull", "old.toml") +
                       "error: the pull finished: the working copy is at r2 with 2 changed "
                       "file(s), kept as they were edited or with the pull's change merged in; "
                       "submit them before pulling again\n");
  r = run({"status"}, work_ / "wc");
  EXPECT_TRUE(r.out.starts_with("base r2\nM a.toml  (1 syntax error(s))\nA old.toml ")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(working_files(disk(work_ / "wc")),
            (Tree{{"a.toml", "a = 1\n"}, {"new/x.toml", "x = 1\n"}, {"old.toml", "o = 1\n"}}));
}

// While one command writes to a working copy (here: the test holds its lock), every other that
// would write fails at once, asks nothing and changes nothing; readers run beside it and leave
// what an interrupted command left for the writer to settle.
TEST_F(WorkcopyFaultsTest, OneWritingCommandAtATime) {
  pull_fixture(5, {{"a.toml", "a = 1\n"}});
  write(work_ / "wc/a.toml", "a = 2\n");
  write(work_ / "wc/.orvelle/base.new/a.toml", "left by a killed rebase\n");
  serve_latest(6);
  serve_revision(6, {{"a.toml", "a = 3\n"}});
  platform_.on("GET", "/api/v1/spec/revisions", json_answer(R"({"items":[]})"));
  platform_.on("POST", "/api/v1/change-sets",
               json_answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":1})"));
  platform_.clear_requests();

  const auto all = writers();
  auto lock = ov::lib::try_lock_file(work_ / "wc/.orvelle/lock");
  ASSERT_TRUE(lock && *lock);
  const Tree before = disk(work_ / "wc");
  const std::string busy =
      "error: another orvellectl command is using the working copy at " + (work_ / "wc").string();
  for (const auto& [args, cwd] : all) {
    const std::string what = joined(args);
    const ProcessResult r = run(args, cwd);
    EXPECT_EQ(r.exit_code, 1) << what;
    // A pull from the root names it as reached, "wc/.".
    EXPECT_EQ(r.err, busy + (cwd == work_ ? "\n" : args[0] == "spec" ? "/.\n" : "\n")) << what;
    EXPECT_EQ(r.out, "") << what;
  }
  EXPECT_TRUE(targets().empty()) << targets().front();
  EXPECT_EQ(disk(work_ / "wc"), before);

  for (const auto& args : std::vector<std::vector<std::string>>{{"status"}, {"diff"}, {"log"}}) {
    const ProcessResult r = run(args, work_ / "wc");
    EXPECT_EQ(r.exit_code, 0) << args[0] << r.err;
  }
  EXPECT_EQ(disk(work_ / "wc"), before);

  // Once the lock is free, the next command settles the leftover.
  lock->reset();
  EXPECT_EQ(run({"status"}, work_ / "wc").exit_code, 0);
  EXPECT_FALSE(fs::exists(work_ / "wc/.orvelle/base.new"));
}

}  // namespace
