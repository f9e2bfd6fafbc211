// The working copy under faults, as the built program meets them: a record from earlier versions,
// file errors that must name their path, leftovers inside the snapshot, a pull or a rebase
// stopped on the way and finished by running it again, and a second writing command while one
// holds the copy.

#include <gtest/gtest.h>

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

class WorkcopyFaultsTest : public ov::testing::WorkcopyFixture {
 protected:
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

// A pull stopped after its new base was in place (a full disk, or here a file where a folder must
// go) leaves a working copy at the new revision that only the same pull may touch; run again, it
// finishes: the new revision's files, no local change.
TEST_F(WorkcopyFaultsTest, AStoppedPullIsFinishedByRunningItAgain) {
  pull_fixture(1, {{"a.toml", "a = 1\n"}, {"old.toml", "o = 1\n"}});
  const Tree two = {{"a.toml", "a = 2\n"}, {"new/x.toml", "x = 1\n"}};
  serve_revision(2, two);
  serve_latest(2);
  write(work_ / "wc/new", "in the way\n");
  const std::string wc = (work_ / "wc").string();
  ProcessResult r = run({"spec", "pull", "wc", "--revision", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: writing " + wc + "/new/x.toml: " + wc +
                       "/new: Not a directory (os error 20)\n");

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

// A rebase stopped after its new base is in place (here a file where a folder must go; a full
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

  write(work_ / "wc/new", "in the way\n");
  const std::string wc = (work_ / "wc").string();
  ProcessResult r = run({"rebase"}, work_ / "wc");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: writing " + wc + "/new/x.toml: " + wc +
                       "/new: Not a directory (os error 20)\n");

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

// A pull that an earlier version left unfinished (its mark a list of the files it removes) is
// still finished by running the pull again.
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
  EXPECT_EQ(r.exit_code, 0) << r.err;
  r = run({"status"}, work_ / "wc");
  EXPECT_EQ(r.out, "base r2\nno changes\n");
  EXPECT_EQ(r.err, "");
  Tree working = disk(work_ / "wc");
  std::erase_if(working, [](const auto& e) { return e.first.starts_with(".orvelle"); });
  EXPECT_EQ(working, two);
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
