// Working files edited while a pull or a rebase moves the working copy: during the command's own
// download, or after it stopped and before it is run again. Each file is judged by what the move
// found there and what it wrote: one edited after the move wrote it is the user's, kept; one
// edited before the move reached it is merged with the move's change as a rebase merges; each is
// named, with a diff command that works from where the command ran. Nothing is reverted
// silently, and what is submitted afterwards is the user's change alone.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::json_answer;
using Tree = std::map<std::string, std::string>;

// The working files below a working copy's root, its own directory left out.
Tree working_files(Tree disk) {
  std::erase_if(disk, [](const auto& e) { return e.first.starts_with(".orvelle"); });
  return disk;
}

std::string block(const std::string& mine, const std::string& theirs) {
  return "<<<<<<< working copy\n" + mine + "=======\n" + theirs + ">>>>>>> r2\n";
}

// r1 and r2 of the spec. The a-files come before "m/x.toml" (r2's new folder, where a stopped
// move is stopped) in path order, so a stopped move has written them; the z-files come after.
const Tree one = {
    {"a1.toml", "a = 1\n"},  {"a2.toml", "b = 1\n"},         {"a3.toml", "c = 1\n"},
    {"d/k.toml", "k = 1\n"}, {"z1.toml", "1\n2\n3\n4\n5\n"}, {"z2.toml", "z = 1\n"},
    {"z3.toml", "y = 1\n"},  {"z4.toml", "q = 1\n"},         {"z6.toml", "u = 1\n"},
    {"z7.toml", "t = 1\n"},
};
const Tree two = {
    {"a1.toml", "a = 2\n"},  {"a2.toml", "b = 2\n"},  {"a4.toml", "d = 2\n"},
    {"d/k.toml", "k = 1\n"}, {"m/x.toml", "x = 2\n"}, {"z1.toml", "one\n2\n3\n4\n5\n"},
    {"z2.toml", "z = 2\n"},  {"z3.toml", "y = 2\n"},  {"z5.toml", "n = 2\n"},
    {"z6.toml", "u = 2\n"},  {"z7.toml", "t = 2\n"},
};

class WorkcopyEditsTest : public ov::testing::WorkcopyFixture {
 protected:
  // Runs the command; once it has asked for r2's archive (answered a while later), makes the
  // edits while it waits for the answer, after it read the working tree.
  ProcessResult run_editing_during_download(const std::vector<std::string>& args,
                                            const fs::path& cwd,
                                            const std::function<void()>& edits) {
    platform_.on("GET", "/api/v1/spec/revisions/2/archive",
                 ov::testing::Answer{200,
                                     {{"content-type", "application/gzip"}},
                                     ov::testing::archive_of(two),
                                     std::chrono::milliseconds(700)});
    platform_.clear_requests();
    ProcessResult result;
    std::thread command([&] { result = run(args, cwd); });
    const auto asked = [&] {
      for (const auto& request : platform_.requests())
        if (request.path == "/api/v1/spec/revisions/2/archive") return true;
      return false;
    };
    const auto start = std::chrono::steady_clock::now();
    while (!asked() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    edits();
    command.join();
    return result;
  }

  // The same command stopped after its swap at r2's new folder "m", then the edits, then the
  // command run again.
  ProcessResult run_again_after_a_stop(const std::vector<std::string>& args, const fs::path& cwd,
                                       const std::function<void()>& edits) {
    serve_revision(2, two);
    block_writes(work_ / "wc/m");
    const ProcessResult stopped = run_unprivileged(args, cwd);
    EXPECT_EQ(stopped.exit_code, 1) << stopped.err;
    EXPECT_EQ(read(work_ / "wc/a1.toml"), "a = 2\n") << "the stopped move wrote nothing";
    fs::remove(work_ / "wc/m");
    edits();
    return run(args, cwd);
  }
};

// A table over the ways a move meets edited files: a pull and a rebase each stopped after their
// swap and run again, and each with the edits made during its own download. The a-files are
// edited after a stopped move wrote them (changed, set back to what the move found, put back
// after it removed it, deleted after it added it); the z-files before the move reached them
// (changed apart from its change, changed on its line, deleted, changed where it removes the
// file, made where it adds one, left alone, and made exactly what it writes).
TEST_F(WorkcopyEditsTest, EachEditedFileIsKeptOrMergedAndNamed) {
  const fs::path wc = work_ / "wc";
  const auto edit_after_writes = [&] {
    write(wc / "a1.toml", "a = 7\n");
    write(wc / "a2.toml", "b = 1\n");
    write(wc / "a3.toml", "c = 1\n");
    fs::remove(wc / "a4.toml");
  };
  const auto edit_before_reached = [&] {
    write(wc / "z1.toml", "1\n2\n3\n4\nfive\n");
    write(wc / "z2.toml", "z = 9\n");
    fs::remove(wc / "z3.toml");
    write(wc / "z4.toml", "q = 9\n");
    write(wc / "z5.toml", "n = 9\n");
    write(wc / "z7.toml", "t = 2\n");
    write(wc / "mine.toml", "m = 1\n");
  };
  const Tree reached = {
      {"z1.toml", "one\n2\n3\n4\nfive\n"},
      {"z2.toml", block("z = 9\n", "z = 2\n")},
      {"z3.toml", block("# (deleted)\n", "y = 2\n")},
      {"z4.toml", block("q = 9\n", "# (deleted)\n")},
      {"z5.toml", block("n = 9\n", "n = 2\n")},
      {"z6.toml", "u = 2\n"},
      {"z7.toml", "t = 2\n"},
      {"d/k.toml", "k = 1\n"},
      {"m/x.toml", "x = 2\n"},
      {"mine.toml", "m = 1\n"},
  };
  Tree stopped_tree = reached, download_tree = reached;
  stopped_tree.insert({{"a1.toml", "a = 7\n"}, {"a2.toml", "b = 1\n"}, {"a3.toml", "c = 1\n"}});
  download_tree.insert({{"a1.toml", "a = 2\n"}, {"a2.toml", "b = 2\n"}, {"a4.toml", "d = 2\n"}});

  // The warnings of a run, said of each edited file in path order: `when` the edit was made
  // for the z-files, `diff` the way to the diff from where the command ran.
  const auto warnings = [&](const std::string& command, const std::string& when,
                            const std::function<std::string(const std::string&)>& diff,
                            bool after_writes) {
    std::string out;
    const auto line = [&](const std::string& rel, const std::string& what) {
      out += "warning: " + (wc / rel).string() + " " + what + "; " + diff(rel) +
             " shows it against the new base\n";
    };
    if (after_writes) {
      line("a1.toml", "changed after the " + command + " wrote it, so it was kept as it is");
      line("a2.toml", "changed after the " + command + " wrote it, so it was kept as it is");
      line("a3.toml", "was put back after the " + command + " removed it, so it was kept as it is");
      line("a4.toml", "was deleted after the " + command + " wrote it, so it stays deleted");
    }
    const std::string merged = ", so the " + command + "'s change was merged into it";
    line("z1.toml", "changed " + when + merged);
    line("z2.toml", "changed " + when + merged + " with conflicts marked");
    line("z3.toml", "was deleted " + when + ", so the " + command +
                        "'s change was written back in a conflict block with the deletion");
    line("z4.toml", "changed " + when + merged + " with conflicts marked");
    line("z5.toml", "changed " + when + merged + " with conflicts marked");
    return out;
  };
  const auto from_root = [](const std::string& rel) { return "`orvellectl diff " + rel + "`"; };
  const auto from_above = [&](const std::string& rel) {
    return "`cd " + wc.string() + " && orvellectl diff " + rel + "`";
  };
  const auto from_d = [](const std::string& rel) { return "`orvellectl diff ../" + rel + "`"; };
  const std::string conflicts =
      "conflict: z2.toml\nconflict: z3.toml\nconflict: z4.toml\nconflict: z5.toml\n";

  const struct {
    const char* what;
    std::function<ProcessResult()> run;
    int code;
    std::string out, err;
    Tree tree;
  } rows[] = {
      {"a stopped pull run again from the folder above",
       [&] {
         return run_again_after_a_stop({"spec", "pull", "wc", "--revision", "2"}, work_, [&] {
           edit_after_writes();
           edit_before_reached();
         });
       },
       3, "r2: 11 files in " + wc.string() + "\n" + conflicts,
       warnings("pull", "since the last pull began", from_above, true), stopped_tree},
      {"a stopped rebase run again",
       [&] {
         return run_again_after_a_stop({"rebase"}, wc, [&] {
           edit_after_writes();
           edit_before_reached();
         });
       },
       3, "rebased:       r1 \u2192 r2\nfiles updated: 8\n" + conflicts,
       warnings("rebase", "since the last rebase began", from_root, true), stopped_tree},
      {"a pull into its root with edits during its download",
       [&] {
         return run_editing_during_download({"spec", "pull", "--revision", "2"}, wc,
                                            edit_before_reached);
       },
       3, "r2: 11 files in " + wc.string() + "/.\n" + conflicts,
       warnings("pull", "while the pull ran", from_root, false), download_tree},
      {"a rebase from a folder below the root with edits during its download",
       [&] { return run_editing_during_download({"rebase"}, wc / "d", edit_before_reached); }, 3,
       "rebased:       r1 \u2192 r2\nfiles updated: 12\n" + conflicts,
       warnings("rebase", "while the rebase ran", from_d, false), download_tree},
  };
  for (const auto& row : rows) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    pull_fixture(1, one);
    serve_latest(2);
    const ProcessResult r = row.run();
    EXPECT_EQ(r.exit_code, row.code) << row.what << "\n" << r.err;
    EXPECT_EQ(r.out, row.out) << row.what;
    EXPECT_EQ(r.err, row.err) << row.what;
    EXPECT_EQ(working_files(disk(wc)), row.tree) << row.what;
    // The move is over: no reader warns, and the base is r2.
    const ProcessResult status = run({"status"}, wc);
    EXPECT_EQ(status.err, "") << row.what;
    EXPECT_TRUE(status.out.starts_with("base r2\n")) << row.what << "\n" << status.out;
    EXPECT_EQ(working_files(disk(wc / ".orvelle/base")), two) << row.what;
  }
}

// A finishing rebase's JSON lists the files it wrote, the files it kept as the user left them
// and those it merged an edit into; a kept file is not counted as written.
TEST_F(WorkcopyEditsTest, TheJsonReportListsWhatWasKeptAndWhatWasMerged) {
  const fs::path wc = work_ / "wc";
  pull_fixture(1, one);
  serve_latest(2);
  const ProcessResult r = run_again_after_a_stop({"-o", "json", "rebase"}, wc, [&] {
    write(wc / "a1.toml", "a = 7\n");
    write(wc / "z2.toml", "z = 9\n");
  });
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false), nlohmann::json::parse(R"({
    "changed": ["a2.toml", "a3.toml", "a4.toml", "m/x.toml", "z1.toml", "z2.toml", "z3.toml",
                "z4.toml", "z5.toml", "z6.toml", "z7.toml"],
    "conflicts": ["z2.toml"], "from": 1, "kept": ["a1.toml"], "merged": ["z2.toml"],
    "revision": 2})"));
}

// A pull that writes a conflict block lists it and ends as a rebase with conflicts does, in text
// and in JSON; one that only merged cleanly keeps its exit code and its report.
TEST_F(WorkcopyEditsTest, APullListsTheConflictBlocksItWroteAsARebaseDoes) {
  const fs::path wc = work_ / "wc";
  const std::string dir = wc.string() + "/.";
  const struct {
    const char* what;
    bool json;
    bool conflicting;
    int code;
    std::string out;
  } rows[] = {
      {"text, a conflict", false, true, 3, "r2: 11 files in " + dir + "\nconflict: z2.toml\n"},
      {"JSON, a conflict", true, true, 3,
       nlohmann::json{{"conflicts", {"z2.toml"}}, {"dir", dir}, {"files", 11}, {"revision", 2}}
           .dump()},
      {"text, a clean merge", false, false, 0, "r2: 11 files in " + dir + "\n"},
      {"JSON, a clean merge", true, false, 0,
       nlohmann::json{{"dir", dir}, {"files", 11}, {"revision", 2}}.dump()},
  };
  for (const auto& row : rows) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    pull_fixture(1, one);
    std::vector<std::string> args = {"spec", "pull", "--revision", "2"};
    if (row.json) args.insert(args.begin(), {"-o", "json"});
    const ProcessResult r = run_editing_during_download(args, wc, [&] {
      write(wc / "z1.toml", "1\n2\n3\n4\nfive\n");
      if (row.conflicting) write(wc / "z2.toml", "z = 9\n");
    });
    EXPECT_EQ(r.exit_code, row.code) << row.what << "\n" << r.err;
    if (row.json) {
      EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false).dump(), row.out) << row.what;
    } else {
      EXPECT_EQ(r.out, row.out) << row.what;
    }
    EXPECT_EQ(read(wc / "z1.toml"), "one\n2\n3\n4\nfive\n") << row.what;
  }
}

// After a pull that wrote conflict blocks, the next pull names the files that hold them, to be
// resolved and submitted, and no command that would take a block for an edit. Without a block
// left, the refusal is the one for a working copy with changes (here behind the latest revision,
// which a rebase would move it to).
TEST_F(WorkcopyEditsTest, APullAfterConflictsNamesTheFilesToResolve) {
  const fs::path wc = work_ / "wc";
  pull_fixture(1, one);
  serve_latest(3);
  const std::vector<std::string> pull = {"spec", "pull", "--revision", "2"};
  ProcessResult r = run_editing_during_download(pull, wc, [&] {
    write(wc / "z1.toml", "1\n2\n3\n4\nfive\n");
    write(wc / "z2.toml", "z = 9\n");
    write(wc / "z3.toml", "y = 9\n");
  });
  ASSERT_EQ(r.exit_code, 3) << r.err;
  ASSERT_EQ(r.out, "r2: 11 files in " + wc.string() + "/.\nconflict: z2.toml\nconflict: z3.toml\n");

  r = run(pull, wc);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.err,
            "error: the working copy has 3 changed file(s); resolve the conflicts in z2.toml, "
            "z3.toml, then submit them\n");
  write(wc / "z2.toml", "z = 9\n");
  r = run(pull, wc);
  EXPECT_EQ(r.err,
            "error: the working copy has 3 changed file(s); resolve the conflicts in z3.toml, "
            "then submit them\n");
  write(wc / "z3.toml", "y = 9\n");
  r = run(pull, wc);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(
      r.err,
      "error: the working copy has 3 changed file(s); submit them, or use `orvellectl rebase`\n");
}

// The refusal of a pull into a working copy whose files hold conflict blocks names the first
// three of them and counts the rest, however many there are.
TEST_F(WorkcopyEditsTest, APullRefusalNamesTheFirstConflictedFilesAndCountsTheRest) {
  const fs::path wc = work_ / "wc";
  const struct {
    int blocks;
    std::string named;
  } cases[] = {{3, "c000.toml, c001.toml, c002.toml"},
               {4, "c000.toml, c001.toml, c002.toml and 1 more"},
               {300, "c000.toml, c001.toml, c002.toml and 297 more"}};
  for (const auto& c : cases) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    Tree files = {{"plain.toml", "p = 1\n"}};
    for (int i = 0; i < c.blocks; ++i) files[fmt::format("c{:03}.toml", i)] = "v = 1\n";
    pull_fixture(1, files);
    for (int i = 0; i < c.blocks; ++i) {
      write(wc / fmt::format("c{:03}.toml", i),
            "<<<<<<< working copy\nv = 3\n=======\nv = 2\n>>>>>>> r2\n");
    }
    write(wc / "plain.toml", "p = 2\n");
    const ProcessResult r = run({"spec", "pull", "--revision", "1"}, wc);
    EXPECT_EQ(r.exit_code, 2) << c.blocks;
    EXPECT_EQ(r.err, fmt::format("error: the working copy has {} changed file(s); resolve the "
                                 "conflicts in {}, then submit them\n",
                                 c.blocks + 1, c.named));
  }
}

// A rebase stopped after it wrote a conflict block, then run again: the conflict is listed only
// where its block still stands, whatever the user did to the file meanwhile, and the file is
// left as the user has it.
TEST_F(WorkcopyEditsTest, AFinishingRebaseListsAConflictOnlyWhereItsBlockStands) {
  const fs::path wc = work_ / "wc";
  const std::string blocked = block("a = 5\n", "a = 2\n");
  const struct {
    const char* what;
    std::optional<std::string> after;  // absent: deleted
    bool listed;
  } rows[] = {
      {"left as it is", blocked, true},
      {"a note added beside the block", blocked + "# to do\n", true},
      {"resolved", "a = 5\n", false},
      {"deleted", std::nullopt, false},
      {"replaced", "a = 7\nmore = 1\n", false},
  };
  for (const auto& row : rows) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    pull_fixture(1, one);
    serve_revision(2, two);
    serve_latest(2);
    write(wc / "a1.toml", "a = 5\n");
    block_writes(wc / "m");
    const ProcessResult stopped = run_unprivileged({"rebase"}, wc);
    ASSERT_EQ(stopped.exit_code, 1) << row.what << "\n" << stopped.err;
    ASSERT_EQ(read(wc / "a1.toml"), blocked) << row.what;
    fs::remove(wc / "m");
    if (row.after) {
      write(wc / "a1.toml", *row.after);
    } else {
      fs::remove(wc / "a1.toml");
    }
    const ProcessResult r = run({"rebase"}, wc);
    EXPECT_EQ(r.exit_code, row.listed ? 3 : 0) << row.what << "\n" << r.err;
    EXPECT_EQ(r.out.find("conflict: a1.toml\n") != std::string::npos, row.listed)
        << row.what << "\n"
        << r.out;
    EXPECT_EQ(fs::exists(wc / "a1.toml"), row.after.has_value()) << row.what;
    if (row.after) {
      EXPECT_EQ(read(wc / "a1.toml"), *row.after) << row.what;
    }
  }
}

// A finishing pull that meets a symbolic link in the tree stops before it changes any file, as
// the first run does: no file applied, no edit named, and the warnings come once, from the run
// that finishes it once the link is gone.
TEST_F(WorkcopyEditsTest, AFinishingPullStopsAtALinkBeforeItChangesAnything) {
  const fs::path wc = work_ / "wc";
  const std::vector<std::string> pull = {"spec", "pull", "wc", "--revision", "2"};
  pull_fixture(1, one);
  serve_revision(2, two);
  block_writes(wc / "m");
  ASSERT_EQ(run_unprivileged(pull).exit_code, 1);
  fs::remove(wc / "m");
  write(wc / "z1.toml", "1\n2\n3\n4\nfive\n");
  write(wc / "z2.toml", "z = 9\n");
  write(work_ / "elsewhere.toml", "e = 1\n");
  fs::create_symlink(work_ / "elsewhere.toml", wc / "lnk.toml");
  const Tree before = working_files(disk(wc));
  ProcessResult r = run(pull);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(
      r.err,
      "error: " + (wc / "lnk.toml").string() +
          " is a symbolic link; the working copy does not follow links: put what it links to in "
          "its place, or move it out of the way, and run the command again\n");
  EXPECT_EQ(working_files(disk(wc)), before);

  fs::remove(wc / "lnk.toml");
  r = run(pull);
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out, "r2: 11 files in " + wc.string() + "\nconflict: z2.toml\n");
  EXPECT_NE(r.err.find("z1.toml changed since the last pull began"), std::string::npos) << r.err;
  EXPECT_EQ(read(wc / "z1.toml"), "one\n2\n3\n4\nfive\n");
}

// The way out of a file edited before a stopped move reached it, followed to the end: the move
// run again merges its change into the file, the diff shows only the user's edit, and a submit
// sends the user's change, never a reversal of the new revision's.
TEST_F(WorkcopyEditsTest, AMergedEditIsSubmittedAsTheUsersChangeAlone) {
  const fs::path wc = work_ / "wc";
  const std::string merged = "one\n2\n3\n4\nfive\n";
  const struct {
    std::vector<std::string> args;
    fs::path cwd;
    int code;
  } commands[] = {{{"spec", "pull", "wc", "--revision", "2"}, work_, 2}, {{"rebase"}, wc, 0}};
  for (const auto& c : commands) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    pull_fixture(1, one);
    serve_latest(2);
    ProcessResult r =
        run_again_after_a_stop(c.args, c.cwd, [&] { write(wc / "z1.toml", "1\n2\n3\n4\nfive\n"); });
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << r.err;
    EXPECT_EQ(read(wc / "z1.toml"), merged) << c.args[0];
    if (c.code == 2) {
      // The finished pull says where the copy stands: at the new revision, with the edit in it.
      EXPECT_TRUE(r.err.ends_with(
          "\nerror: the pull finished: the working copy is at r2 with 1 changed file(s), kept as "
          "they were edited or with the pull's change merged in; submit them before pulling "
          "again\n"))
          << r.err;
    }

    r = run({"rebase"}, wc);
    EXPECT_EQ(r.out, "already at the latest revision r2\n") << c.args[0] << r.err;
    r = run({"diff"}, wc);
    EXPECT_EQ(r.out, "--- a/z1.toml\n+++ b/z1.toml\n@@ -2,4 +2,4 @@\n 2\n 3\n 4\n-5\n+five\n")
        << c.args[0];

    platform_.on("POST", "/api/v1/change-sets",
                 json_answer(R"({"id":"cs-1","number":12,"state":"draft","files_changed":1})"));
    platform_.on("POST", "/api/v1/change-sets/cs-1/validate",
                 json_answer(R"({"id":"op-1","kind":"validate","state":"succeeded"})"));
    platform_.on("GET", "/api/v1/change-sets/cs-1",
                 json_answer(R"({"id":"cs-1","number":12,"validation":{"ok":true,
                                 "diagnostics":[]},"validated":true,"digest":"d1"})"));
    platform_.on("POST", "/api/v1/change-sets/cs-1/submit",
                 json_answer(R"({"id":"cs-1","number":12,"state":"in_review"})"));
    platform_.clear_requests();
    r = run({"changeset", "submit", "-m", "five"}, wc);
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << r.err;
    std::optional<nlohmann::json> sent;
    for (const auto& request : platform_.requests())
      if (request.method == "POST" && request.path == "/api/v1/change-sets")
        sent = nlohmann::json::parse(request.body, nullptr, false);
    ASSERT_TRUE(sent) << c.args[0];
    EXPECT_EQ((*sent)["base_revision"], 2) << c.args[0];
    EXPECT_EQ((*sent)["changes"],
              nlohmann::json::parse(R"([{"content": "one\n2\n3\n4\nfive\n", "path": "z1.toml"}])"))
        << c.args[0];
  }
}

}  // namespace
