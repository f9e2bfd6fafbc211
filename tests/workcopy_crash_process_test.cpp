// Interrupted working-copy writes: `spec pull` and `rebase` killed with SIGKILL at seeded random
// moments over a large tree must leave a record that parses and a base snapshot that is wholly
// the old or the new tree, and the next commands must work. A rebase that writes conflict blocks
// and is killed anywhere, its working-file writes included, is finished by running it again:
// every conflict listed, and never a block nested in another. A killed pull, into a working copy
// or into a new directory, is finished by running it again. A reader beside a writer answers for
// one state or says the working copy changed; `validate` sends a base revision and changes of one
// state. The files a move writes are on disk before its journal is cleared.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "build_flavour.hpp"
#include "child_exec.hpp"
#include "ov/core/file_lock.hpp"
#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using ov::test::ProcessResult;

constexpr const char* strace_bin = "/usr/bin/strace";

// The conflicts a rebase listed on its standard output.
std::set<std::string> listed_conflicts(const std::string& out) {
  std::set<std::string> listed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("conflict: ")) listed.insert(line.substr(10));
  return listed;
}

class WorkcopyCrashTest : public ov::testing::WorkcopyFixture {
 protected:
  // Runs the command in `cwd` and kills it after `delay`; returns, once it is gone, what it
  // wrote to standard output.
  std::string run_killed(const std::vector<std::string>& args, const fs::path& cwd,
                         std::chrono::microseconds delay) const {
    const ov::test::ProcessOptions o = options(args, cwd);
    ov::test::ExecArgs exec(ORVELLECTL_BIN, o);
    const fs::path out_file = home_ / "killed.out";
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out, 1);
      ::dup2(null, 2);
      if (::chdir(o.cwd.c_str()) != 0) ::_exit(127);
      ::execve(ORVELLECTL_BIN, exec.argv(), exec.envp());
      ::_exit(127);
    }
    ::close(null);
    ::close(out);
    EXPECT_GE(pid, 0);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return read(out_file);
  }

  // Every regular file below `dir`, hidden ones too; a working copy's own directory left out.
  static Tree tree_of(const fs::path& dir) {
    Tree out;
    if (!fs::exists(dir)) return out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->path().filename() == ".orvelle") {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) out[fs::relative(it->path(), dir).string()] = read(it->path());
    }
    return out;
  }

  // The working files that hold a conflict block.
  static std::set<std::string> files_with_markers(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& [path, text] : tree_of(root))
      if (text.find("<<<<<<< working copy\n") != std::string::npos) out.insert(path);
    return out;
  }

  // The snapshot, without the journal of a command that is still to be finished.
  Tree snapshot_of(const fs::path& root) const {
    Tree snapshot = tree_of(root / ".orvelle/base");
    std::erase_if(snapshot, [](const auto& entry) { return entry.first.starts_with(".unfinished-"); });
    return snapshot;
  }

  // The working files that hold a conflict block inside another.
  static std::set<std::string> files_with_nested_blocks(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& [path, text] : tree_of(root)) {
      const auto first = text.find("<<<<<<< working copy\n");
      if (first != std::string::npos &&
          text.find("<<<<<<< working copy\n", first + 1) != std::string::npos)
        out.insert(path);
    }
    return out;
  }

  // The invariants after an interrupted command: a record that parses, a status that works and
  // settles what was left, and a snapshot that is wholly the old or the new tree.
  void check_whole(const fs::path& root, const Tree& old_tree, const Tree& new_tree,
                   const std::string& what) {
    const auto record =
        nlohmann::json::parse(read(root / ".orvelle/base.json"), nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << what;
    const auto status = run({"status"}, root);
    ASSERT_EQ(status.exit_code, 0) << what << status.err;
    const Tree snapshot = snapshot_of(root);
    EXPECT_TRUE(snapshot == old_tree || snapshot == new_tree) << what;
    for (const char* leftover :
         {"base.new", "base.old", "base.json.tmp", ".orvelle-write.tmp", "base/.base.json"})
      EXPECT_FALSE(fs::exists(root / ".orvelle" / leftover)) << what << leftover;
    EXPECT_EQ(status.out.find(".orvelle-write"), std::string::npos) << what;
  }

  // Running the killed pull again finishes it: the working copy at the new revision, unchanged.
  void check_pull_finishes(const std::vector<std::string>& pull, const fs::path& cwd,
                           const fs::path& root, const Tree& new_tree, const std::string& what) {
    const auto again = run(pull, cwd);
    ASSERT_EQ(again.exit_code, 0) << what << again.err;
    const auto status = run({"status"}, root);
    EXPECT_EQ(status.out, "base r2\nno changes\n") << what << status.err;
    EXPECT_EQ(status.err, "") << what;
    EXPECT_EQ(tree_of(root), new_tree) << what;
    EXPECT_EQ(tree_of(root / ".orvelle/base"), new_tree) << what;
  }

  // A rebase run after an interrupted one finishes it: no block nested in another, and every
  // file holding a block listed, by this run or, when the killed one had finished ("already at
  // ..."), by that one (`killed_listed`).
  void check_rebase_after(const Tree& new_tree, const std::set<std::string>& killed_listed,
                          const std::string& what) {
    const auto rebase = run({"rebase"}, work_ / "wc");
    const auto marked = files_with_markers(work_ / "wc");
    EXPECT_EQ(files_with_nested_blocks(work_ / "wc"), std::set<std::string>()) << what;
    if (rebase.out.starts_with("already at the latest revision")) {
      EXPECT_EQ(rebase.exit_code, 0) << what << rebase.err;
      EXPECT_EQ(marked, killed_listed) << what << ": blocks that no command listed";
    } else {
      EXPECT_EQ(rebase.exit_code, 3) << what << rebase.out << rebase.err;
      EXPECT_EQ(listed_conflicts(rebase.out), marked) << what << ": " << rebase.out;
    }
    EXPECT_EQ(tree_of(work_ / "wc/.orvelle/base"), new_tree) << what;
  }

  // The calls an strace output file holds, a line each.
  static std::vector<std::string> traced_calls(const fs::path& trace) {
    std::vector<std::string> calls;
    std::istringstream lines(read(trace));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    return calls;
  }
  // The first call (by a part of its name: "rename", "unlink") on the entry `name`, or the
  // last with `last`; the end when there is none.
  static std::vector<std::string>::const_iterator call_on(const std::vector<std::string>& calls,
                                                          const std::string& call,
                                                          const std::string& name,
                                                          bool last = false) {
    const auto on = [&](const std::string& c) {
      return c.find(call) != std::string::npos && c.find("\"" + name + "\"") != std::string::npos;
    };
    if (!last) return std::find_if(calls.begin(), calls.end(), on);
    const auto found = std::find_if(calls.rbegin(), calls.rend(), on);
    return found == calls.rend() ? calls.end() : found.base() - 1;
  }

  // The command `args` run in `cwd` under strace with `strace_args`.
  ProcessResult run_traced(std::vector<std::string> strace_args,
                           const std::vector<std::string>& args, const fs::path& cwd) const {
    strace_args.push_back(ORVELLECTL_BIN);
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    ov::test::ProcessOptions o = options(strace_args, cwd);
    // The leak checker of a sanitizer build cannot run under a tracer.
    o.env["ASAN_OPTIONS"] = "detect_leaks=0";
    return ov::test::run_process(strace_bin, o);
  }

  // Runs the move `args` (a pull or a rebase) in `cwd` on the working copy "wc" undisturbed, every
  // call of its main thread traced; then, each time from "wc" as it was, killed at one call from
  // its staging of the new base to its end, and run again: the run again finishes the move with
  // the output, tree, snapshot and record of the undisturbed run (a rebase killed once its journal
  // was cleared had said all of it, and the next one finds nothing to do). A kill at a call that
  // changes nothing outside the process (a stat, a read, a close) leaves what a kill at the next
  // call that does leaves, so the kills are made at those: every open, write, rename, removal,
  // folder made and flush, and the exit. Under the sanitizer every run is many times slower: there
  // the kills are made at every fifth point and at the last ones (the final flush and what follows
  // it). Returns the undisturbed run, "wc" left as it left it; nothing when strace cannot trace
  // here (the test is skipped) or when the undisturbed run did not finish the move.
  std::optional<ProcessResult> expect_finished_wherever_killed(const std::vector<std::string>& args,
                                                               const fs::path& cwd,
                                                               const std::string& what) {
    const fs::path wc = work_ / "wc", pristine = home_ / "pristine", done = home_ / "done";
    const fs::path trace = home_ / "trace";
    fs::remove_all(pristine);
    fs::remove_all(done);
    fs::copy(wc, pristine, fs::copy_options::recursive);
    const ProcessResult expected = run_traced({"-qq", "-o", trace.string()}, args, cwd);
    if (!fs::exists(trace) || read(trace).empty()) {
      [&] { GTEST_SKIP() << "strace cannot trace here: " << expected.err; }();
      return std::nullopt;
    }
    if (expected.exit_code != 0 && expected.exit_code != 3) {
      ADD_FAILURE() << what << ": the undisturbed run ended with " << expected.exit_code << "\n"
                    << expected.err;
      return std::nullopt;
    }
    const bool rebase = args[0] == "rebase";
    const Tree finished = tree_of(wc), snapshot = snapshot_of(wc);
    const std::string record = read(wc / ".orvelle/base.json");
    fs::copy(wc, done, fs::copy_options::recursive);
    // Each call from the staging on that changes what is outside the process, as the n-th call
    // of its name.
    static const std::set<std::string> changing = {
        "openat",   "open",      "creat",     "write",  "pwrite64", "writev",
        "rename",   "renameat",  "renameat2", "unlink", "unlinkat", "rmdir",
        "mkdir",    "mkdirat",   "link",      "linkat", "symlink",  "symlinkat",
        "truncate", "ftruncate", "fallocate", "fchmod", "fchmodat", "fchown",
        "fchownat", "fsync",     "fdatasync", "syncfs", "sync",     "exit_group"};
    std::map<std::string, int> seen;
    std::vector<std::pair<std::string, int>> points;
    bool staging = false;
    for (const auto& call : traced_calls(trace)) {
      const auto paren = call.find('(');
      if (paren == std::string::npos || call.starts_with("---") || call.starts_with("+++"))
        continue;
      const std::string name = call.substr(0, paren);
      const int n = ++seen[name];
      staging =
          staging || (name.starts_with("mkdir") && call.find("\"base.new\"") != std::string::npos);
      if (staging && changing.contains(name)) points.emplace_back(name, n);
    }
    if (points.size() <= 20u) {
      ADD_FAILURE() << what << ": " << points.size() << " kill points\n" << read(trace);
      return std::nullopt;
    }
    const std::size_t stride = ov::test::kAddressSanitizer ? 5 : 1;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i % stride != 0 && i + 8 < points.size()) continue;
      const auto& [name, n] = points[i];
      const std::string at = what + ", killed at " + name + " #" + std::to_string(n);
      fs::remove_all(wc);
      fs::copy(pristine, wc, fs::copy_options::recursive);
      const ProcessResult killed =
          run_traced({"-qq", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                      "inject=" + name + ":signal=KILL:when=" + std::to_string(n)},
                     args, cwd);
      if (killed.signal != SIGKILL) {
        EXPECT_EQ(killed.out, expected.out) << at;
        EXPECT_EQ(tree_of(wc), finished) << at;
        continue;
      }
      const ProcessResult again = run(args, cwd);
      const std::string latest = "already at the latest revision";
      if (rebase && again.out.starts_with(latest)) {
        EXPECT_EQ(again.exit_code, 0) << at << "\n" << again.err;
        EXPECT_EQ(killed.out, expected.out) << at;
      } else {
        EXPECT_EQ(again.exit_code, expected.exit_code) << at << "\n" << again.err;
        EXPECT_EQ(again.out, expected.out) << at;
      }
      EXPECT_EQ(again.err, expected.err) << at;
      EXPECT_EQ(tree_of(wc), finished) << at;
      EXPECT_EQ(snapshot_of(wc), snapshot) << at;
      EXPECT_EQ(read(wc / ".orvelle/base.json"), record) << at;
      EXPECT_FALSE(fs::exists(wc / ".orvelle/base/.unfinished-pull")) << at;
      EXPECT_FALSE(fs::exists(wc / ".orvelle/base/.unfinished-rebase")) << at;
      if (::testing::Test::HasFailure()) return std::nullopt;
    }
    fs::remove_all(wc);
    fs::copy(done, wc, fs::copy_options::recursive);
    return expected;
  }
};

TEST_F(WorkcopyCrashTest, KilledPullsAndRebasesLeaveAWholeSnapshot) {
  Tree one, two;
  for (int i = 0; i < 200; ++i) {
    const std::string path = "d" + std::to_string(i % 12) + "/f" + std::to_string(i) + ".toml";
    one[path] = "v = 1\nn = " + std::to_string(i) + "\n";
    if (i % 5 != 0)
      two[path] =
          (i % 3 == 0 ? "v = 2\n" : "v = 1\n") + std::string("n = ") + std::to_string(i) + "\n";
  }
  two["new/extra.toml"] = "x = 1\n";
  pull_fixture(1, one);
  serve_revision(2, two);
  serve_latest(2);
  const fs::path pristine = work_ / "pristine";
  fs::copy(work_ / "wc", pristine, fs::copy_options::recursive);
  const fs::path fresh = work_ / "fresh";
  const std::vector<std::string> pull = {"spec", "pull", "--revision", "2"};
  const std::vector<std::string> fresh_pull = {"spec", "pull", "fresh", "--revision", "2"};

  // The rebase rounds change the first line of every file the new revision changes too, so a
  // finished rebase leaves a conflict block in each of them, and one file without conflict.
  const auto edit = [&] {
    for (const auto& [path, text] : two)
      if (one.contains(path) && one.at(path) != text)
        write(work_ / "wc" / path, "v = 3\n" + text.substr(text.find('\n') + 1));
    write(work_ / "wc/d1/f1.toml", "v = 1\nn = 1\nmine = true\n");
  };
  const auto timed = [&](const std::vector<std::string>& args, const fs::path& cwd, int want) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(args, cwd).exit_code, want) << args[0];
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  // How long uninterrupted runs take sets the range of the kill moments.
  const auto full_pull = timed(pull, work_ / "wc", 0);
  const auto full_fresh_pull = timed(fresh_pull, work_, 0);
  fs::remove_all(work_ / "wc");
  fs::copy(pristine, work_ / "wc", fs::copy_options::recursive);
  edit();
  const auto full_rebase = timed({"rebase"}, work_ / "wc", 3);
  ASSERT_FALSE(files_with_markers(work_ / "wc").empty());

  // Each round flushes the file system a few times; on a busy machine that dominates its time.
  // The rebase rounds kill once in each eighth of the run, so that every stretch of it is hit;
  // the pull rounds alternate between a working copy and a new directory.
  std::mt19937 random(16);
  for (int round = 0; round < 16; ++round) {
    fs::remove_all(work_ / "wc");
    fs::remove_all(fresh);
    fs::copy(pristine, work_ / "wc", fs::copy_options::recursive);
    if (round % 2 == 0) {
      const bool into_copy = round % 4 == 0;
      const auto full = into_copy ? full_pull : full_fresh_pull;
      const std::chrono::microseconds delay(random() % (full.count() + 1));
      const std::string what = (into_copy ? "pull killed at " : "first pull killed at ") +
                               std::to_string(delay.count()) + "us";
      if (into_copy) {
        run_killed(pull, work_ / "wc", delay);
        check_whole(work_ / "wc", one, two, what);
        check_pull_finishes(pull, work_ / "wc", work_ / "wc", two, what);
        check_rebase_after(two, {}, what);
      } else {
        run_killed(fresh_pull, work_, delay);
        // Stopped before its new base was in place, it left no working copy, and no file.
        const auto status = run({"status"}, fresh);
        if (status.exit_code != 0) {
          EXPECT_EQ(tree_of(fresh), Tree()) << what << status.err;
        }
        check_pull_finishes(fresh_pull, work_, fresh, two, what);
      }
    } else {
      edit();
      const auto slice = full_rebase.count() / 8 + 1;
      const std::chrono::microseconds delay(round / 2 * slice + random() % slice);
      const std::string what = "rebase killed at " + std::to_string(delay.count()) + "us";
      const std::string out = run_killed({"rebase"}, work_ / "wc", delay);
      // The record names the new revision only once the result is out.
      const auto record =
          nlohmann::json::parse(read(work_ / "wc/.orvelle/base.json"), nullptr, false);
      const auto listed = listed_conflicts(out);
      if (!record.is_discarded() && record["revision"] == 2) {
        EXPECT_EQ(listed, files_with_markers(work_ / "wc")) << what << ": the killed run wrote \""
                                                            << out << "\"";
      }
      // Stopped before its swap, it left the working tree as it was.
      if (snapshot_of(work_ / "wc") == one) {
        EXPECT_EQ(files_with_markers(work_ / "wc"), std::set<std::string>()) << what;
      }
      check_whole(work_ / "wc", one, two, what);
      check_rebase_after(two, listed, what);
    }
    if (HasFailure()) break;
  }
}

// `status` beside pulls that move an unchanged working copy back and forth between two
// revisions (files changed, removed and added each time): each answer is one of the two states,
// "no changes", or warns that the pull is still to finish, or says that the working copy
// changed while it was read; never an error about a file it has just listed.
TEST_F(WorkcopyCrashTest, AReaderBesideAWriterAnswersForOneState) {
  Tree one, two;
  for (int i = 0; i < 150; ++i) {
    const std::string dir = "d" + std::to_string(i % 6) + "/";
    one[dir + "both" + std::to_string(i) + ".toml"] = "n = " + std::to_string(i) + "\n";
    two[dir + "both" + std::to_string(i) + ".toml"] = "n = " + std::to_string(i + 1) + "\n";
    one[dir + "only1_" + std::to_string(i) + ".toml"] = "x = 1\n";
    two["only2/" + dir + "only2_" + std::to_string(i) + ".toml"] = "x = 2\n";
  }
  pull_fixture(1, one);
  serve_revision(2, two);
  const fs::path wc = work_ / "wc";
  const std::string changed =
      "error: the working copy at " + wc.string() + " changed while it was read; run the command again\n";

  std::atomic<bool> stop = false;
  std::atomic<int> moves = 0;
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      // A pull may meet the lock of a reader that settles a swap: it is then simply run again.
      if (run({"spec", "pull", "--revision", i % 2 == 0 ? "2" : "1"}, wc).exit_code == 0) ++moves;
    }
  });
  int answered = 0;
  // A few seconds and a few moves; on a slow machine the moves may take longer, up to a bound.
  const auto start = std::chrono::steady_clock::now();
  const auto enough = [&] {
    const auto spent = std::chrono::steady_clock::now() - start;
    return (spent > std::chrono::seconds(2) && moves >= 2) || spent > std::chrono::seconds(15);
  };
  while (!enough() && !HasFailure()) {
    const auto r = run({"status"}, wc);
    if (r.exit_code == 1) {
      EXPECT_EQ(r.err, changed);
      continue;
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ++answered;
    if (r.err.empty()) {
      EXPECT_TRUE(r.out == "base r1\nno changes\n" || r.out == "base r2\nno changes\n") << r.out;
    } else {
      EXPECT_TRUE(r.err.starts_with("warning: the last pull into " + wc.string() + " did not finish"))
          << r.err;
    }
  }
  stop = true;
  writer.join();
  EXPECT_GT(moves.load(), 0);
  EXPECT_GT(answered, 0);
}

// `validate` beside a writer's swaps sends a base revision and changes of one state. Two
// snapshots, r1 (a.toml as the working file holds it) and r2, each carrying its record, are
// swapped back and forth as a writer swaps them, while the test holds the lock so that no reader
// settles them: a payload for r1 has no change, one for r2 changes a.toml. A run may instead say
// that the working copy changed while it was read.
TEST_F(WorkcopyCrashTest, APayloadTakesItsRevisionAndChangesFromOneState) {
  pull_fixture(1, {{"a.toml", "a = 1\n"}});
  const fs::path wc = work_ / "wc";
  const fs::path base = wc / ".orvelle/base", other = wc / ".orvelle/base.new";
  write(base / ".base.json", "{\n  \"revision\": 1\n}\n");
  write(other / "a.toml", "a = 2\n");
  write(other / ".base.json", "{\n  \"revision\": 2\n}\n");
  auto lock = ov::lib::try_lock_file(wc / ".orvelle/lock");
  ASSERT_TRUE(lock && *lock);
  const auto swap = [&] {
    return ::renameat2(AT_FDCWD, base.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
  };
  if (!swap()) GTEST_SKIP() << "no atomic exchange on this file system";
  platform_.on("POST", "/api/v1/preview/validate",
               ov::testing::json_answer(R"({"ok": true, "diagnostics": [],
                               "checked": {"files": 1, "artifacts": 1, "agent_versions": []}})"));
  platform_.clear_requests();
  const std::string changed = "error: the working copy at " + wc.string() +
                              " changed while it was read; run the command again\n";

  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    std::mt19937 random(5);
    while (!stop) {
      swap();
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
    }
  });
  for (int i = 0; i < 150 && !HasFailure(); ++i) {
    const auto r = run({"validate"}, wc);
    if (r.exit_code != 0) {
      EXPECT_EQ(r.err, changed);
    }
  }
  stop = true;
  swapper.join();

  int sent = 0;
  for (const auto& request : platform_.requests()) {
    if (request.path != "/api/v1/preview/validate") continue;
    ++sent;
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const auto revision = body.value("base_revision", nlohmann::json());
    if (revision == 1) {
      EXPECT_EQ(body["changes"], nlohmann::json::array()) << request.body;
    } else {
      EXPECT_EQ(revision, 2) << request.body;
      EXPECT_EQ(body["changes"].size(), 1u) << request.body;
    }
  }
  EXPECT_GT(sent, 0);
}

// A finishing run that merges edits into files (cleanly, with a conflict, and into a file
// deleted meanwhile) is killed at each of the calls that open a file of its journal's folder in
// turn, each note of a file among them; the run after it finishes as the undisturbed run does:
// the same files, report and accounts, and no file merged twice. The note of a merge is on disk
// before the merged file takes its name.
TEST_F(WorkcopyCrashTest, AMergedFileIsWrittenOnceWhereverTheRunStops) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace here";
  const fs::path wc = work_ / "wc";
  pull_fixture(1, {{"a.toml", "a = 1\n"},
                   {"z1.toml", "1\n2\n3\n4\n5\n"},
                   {"z2.toml", "z = 1\n"},
                   {"z3.toml", "y = 1\n"}});
  serve_revision(2, {{"a.toml", "a = 2\n"},
                     {"m/x.toml", "x = 2\n"},
                     {"z1.toml", "one\n2\n3\n4\n5\n"},
                     {"z2.toml", "z = 2\n"},
                     {"z3.toml", "y = 2\n"}});
  const std::vector<std::string> pull = {"spec", "pull", "wc", "--revision", "2"};
  block_writes(wc / "m");
  ASSERT_EQ(run_unprivileged(pull).exit_code, 1);
  fs::remove(wc / "m");
  write(wc / "z1.toml", "1\n2\n3\n4\nfive\n");
  write(wc / "z2.toml", "z = 9\n");
  fs::remove(wc / "z3.toml");
  const fs::path stopped = work_ / "stopped";
  fs::copy(wc, stopped, fs::copy_options::recursive);
  const fs::path mark = wc / ".orvelle/base/.unfinished-pull";
  const auto traced = [&](std::vector<std::string> args) {
    args.insert(args.end(), {ORVELLECTL_BIN, "spec", "pull", "wc", "--revision", "2"});
    ov::test::ProcessOptions o = options(args, work_);
    // The leak checker of a sanitizer build cannot run under a tracer.
    o.env["ASAN_OPTIONS"] = "detect_leaks=0";
    return ov::test::run_process(strace, o);
  };

  // Undisturbed, traced: every merge noted and flushed before its rename.
  const fs::path trace = home_ / "trace";
  const ProcessResult expected = traced({"-f", "-qq", "-y", "-o", trace.string(), "-e",
                                         "trace=fdatasync,rename,renameat,renameat2"});
  if (!fs::exists(trace) || read(trace).empty())
    GTEST_SKIP() << "strace cannot trace here: " << expected.err;
  ASSERT_EQ(expected.exit_code, 3) << expected.err;
  const Tree finished = tree_of(wc);
  EXPECT_EQ(files_with_markers(wc), (std::set<std::string>{"z2.toml", "z3.toml"}));
  bool noted = false;
  std::set<std::string> merged;
  for (const auto& call : traced_calls(trace)) {
    // Each line begins with the process id.
    if (call.find(" fdatasync(") != std::string::npos &&
        call.find("/applied>") != std::string::npos)
      noted = true;
    if (call.find(" rename") == std::string::npos) continue;
    for (const char* file : {"z1.toml", "z2.toml", "z3.toml"}) {
      if (call.find("\"" + std::string(file) + "\"") == std::string::npos) continue;
      EXPECT_TRUE(noted) << file << " renamed before its merge was noted on disk:\n" << read(trace);
      merged.insert(file);
      noted = false;
    }
  }
  EXPECT_EQ(merged.size(), 3u) << read(trace);

  bool finished_once = false;
  const auto failures = [] {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  };
  const int failed_before = failures();
  for (int n = 1; n <= 300 && !finished_once && failures() == failed_before; ++n) {
    const std::string what = "killed at call " + std::to_string(n);
    fs::remove_all(wc);
    fs::copy(stopped, wc, fs::copy_options::recursive);
    const ProcessResult killed =
        traced({"-f", "-qq", "-o", "/dev/null", "-P", mark.string(), "-e", "trace=openat", "-e",
                "inject=openat:signal=KILL:when=" + std::to_string(n)});
    finished_once = killed.signal != SIGKILL;
    if (finished_once) {
      EXPECT_GT(n, 4) << "the kills never reached the notes";
      EXPECT_EQ(killed.out, expected.out) << what;
      break;
    }
    if (!fs::exists(mark / "journal.json")) {
      // Stopped while it tidied up its journal: its report was out before.
      EXPECT_EQ(killed.out, expected.out) << what;
      EXPECT_EQ(tree_of(wc), finished) << what;
      continue;
    }
    const ProcessResult again = run(pull);
    EXPECT_EQ(again.exit_code, 3) << what << "\n" << again.err;
    EXPECT_EQ(again.out, expected.out) << what;
    EXPECT_EQ(again.err, expected.err) << what;
    EXPECT_EQ(tree_of(wc), finished) << what;
    EXPECT_EQ(files_with_nested_blocks(wc), std::set<std::string>()) << what;
  }
  EXPECT_TRUE(finished_once);
}

// A revision that turns a folder into a file of its name (r1 "d/x.toml/y.toml", r2 "d/x.toml"),
// one that does so where the folder's spec files stand only in a sub-folder of it (r1
// "d/x.toml/j/k.toml"), and one that turns the file back into a folder, moved in by a pull and by
// a rebase killed at each system call from its staging of the new base to its end, one call at a
// time: the same command run again finishes the move, with the tree and the output of the
// undisturbed run.
TEST_F(WorkcopyCrashTest, AFolderThatBecomesAFileFinishesWhereverTheMoveStops) {
  if (!fs::exists(strace_bin)) GTEST_SKIP() << "no strace here";
  const fs::path wc = work_ / "wc";
  const Tree folder = {{"a.toml", "a = 1\n"}, {"d/x.toml/y.toml", "y = 1\n"}};
  const Tree nested = {{"a.toml", "a = 1\n"}, {"d/x.toml/j/k.toml", "k = 1\n"}};
  const Tree file = {{"a.toml", "a = 2\n"}, {"d/x.toml", "x = 2\n"}};
  const struct {
    const char* what;
    const Tree &from, &to;
  } moves[] = {{"a folder that becomes a file", folder, file},
               {"a folder whose files are in a sub-folder that becomes a file", nested, file},
               {"a file that becomes a folder", file, folder}};
  const struct {
    std::vector<std::string> args;
    fs::path cwd;
  } commands[] = {{{"spec", "pull", "wc", "--revision", "2"}, work_}, {{"rebase"}, wc}};
  for (const auto& m : moves) {
    for (const auto& c : commands) {
      const std::string what = std::string(m.what) + ", " + c.args[0];
      fs::remove_all(work_);
      fs::create_directories(work_);
      pull_fixture(1, m.from);
      serve_revision(2, m.to);
      serve_latest(2);
      const auto expected = expect_finished_wherever_killed(c.args, c.cwd, what);
      if (!expected) return;
      ASSERT_EQ(expected->exit_code, 0) << what << "\n" << expected->err;
      EXPECT_EQ(expected->err, "") << what;
      EXPECT_EQ(tree_of(wc), m.to) << what;
      EXPECT_EQ(snapshot_of(wc), m.to) << what;
      EXPECT_EQ(read(wc / ".orvelle/base.json"), "{\n  \"revision\": 2\n}\n") << what;
      if (HasFailure()) return;
    }
  }
}

// A rebase to a revision below the base (the server answering an earlier latest revision: another
// context's, one restored from a backup) is a move like any other: files the lower revision has
// otherwise are replaced, an edit to a file both revisions hold alike is kept, one to a file the
// lower revision has otherwise is merged (a conflict listed, 3), and a rebase killed at each
// system call of it finishes when it is run again, as the undisturbed one did. The next rebase
// finds nothing to do.
TEST_F(WorkcopyCrashTest, ARebaseToAnEarlierRevisionFinishesWhereverItStops) {
  if (!fs::exists(strace_bin)) GTEST_SKIP() << "no strace here";
  const fs::path wc = work_ / "wc";
  const Tree three = {{"a.toml", "a = 3\n"},
                      {"m.toml", "1\n2\n3\n4\n5\n"},
                      {"only3/n.toml", "n = 3\n"},
                      {"s.toml", "s = 1\n"}};
  const Tree two = {{"a.toml", "a = 2\n"},
                    {"m.toml", "one\n2\n3\n4\n5\n"},
                    {"only2.toml", "o = 2\n"},
                    {"s.toml", "s = 1\n"}};
  const struct {
    const char* what;
    Tree edits;
    int code;
    Tree after;
    std::string out;
  } cases[] = {
      {"no change", {}, 0, two, "rebased:       r3 \u2192 r2\nfiles updated: 4\n"},
      {"an edit to a file both revisions hold alike",
       {{"s.toml", "s = 9\n"}},
       0,
       {{"a.toml", "a = 2\n"},
        {"m.toml", "one\n2\n3\n4\n5\n"},
        {"only2.toml", "o = 2\n"},
        {"s.toml", "s = 9\n"}},
       "rebased:       r3 \u2192 r2\nfiles updated: 4\n"},
      {"edits to files the lower revision has otherwise",
       {{"a.toml", "a = 9\n"}, {"m.toml", "1\n2\n3\n4\nfive\n"}},
       3,
       {{"a.toml", "<<<<<<< working copy\na = 9\n=======\na = 2\n>>>>>>> r2\n"},
        {"m.toml", "one\n2\n3\n4\nfive\n"},
        {"only2.toml", "o = 2\n"},
        {"s.toml", "s = 1\n"}},
       "rebased:       r3 \u2192 r2\nfiles updated: 4\nconflict: a.toml\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    pull_fixture(3, three);
    serve_revision(2, two);
    serve_latest(2);
    for (const auto& [path, text] : c.edits) write(wc / path, text);
    const auto expected = expect_finished_wherever_killed({"rebase"}, wc, c.what);
    if (!expected) return;
    EXPECT_EQ(expected->exit_code, c.code) << c.what << "\n" << expected->err;
    EXPECT_EQ(expected->out, c.out) << c.what;
    EXPECT_EQ(expected->err, "") << c.what;
    EXPECT_EQ(tree_of(wc), c.after) << c.what;
    EXPECT_EQ(snapshot_of(wc), two) << c.what;
    EXPECT_EQ(read(wc / ".orvelle/base.json"), "{\n  \"revision\": 2\n}\n") << c.what;
    const ProcessResult again = run({"rebase"}, wc);
    EXPECT_EQ(again.exit_code, 0) << c.what << "\n" << again.err;
    EXPECT_EQ(again.out, "already at the latest revision r2\n") << c.what;
    EXPECT_EQ(tree_of(wc), c.after) << c.what;
    if (HasFailure()) return;
  }
}

// The working files a move writes reach the disk, their contents and their names, before its
// journal is cleared: a power cut after that cannot leave them empty with nothing left to redo
// them. Seen in the order of a rebase's system calls.
TEST_F(WorkcopyCrashTest, AppliedFilesAreFlushedBeforeTheJournalIsCleared) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace here";
  pull_fixture(1, {{"a.toml", "a = 1\n"}, {"b.toml", "b = 1\n"}});
  serve_revision(2, {{"a.toml", "a = 2\n"}, {"b.toml", "b = 1\n"}, {"c/n.toml", "n = 2\n"}});
  serve_latest(2);
  const fs::path trace = home_ / "trace";
  ov::test::ProcessOptions traced =
      options({"-f", "-qq", "-o", trace.string(), "-e",
               "trace=fsync,fdatasync,syncfs,sync,rename,renameat,renameat2,unlink,unlinkat",
               ORVELLECTL_BIN, "rebase"},
              work_ / "wc");
  // The leak checker of a sanitizer build cannot run under a tracer.
  traced.env["ASAN_OPTIONS"] = "detect_leaks=0";
  const auto r = ov::test::run_process(strace, traced);
  if (!fs::exists(trace) || read(trace).empty())
    GTEST_SKIP() << "strace cannot trace here: " << r.err;
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(read(work_ / "wc/c/n.toml"), "n = 2\n");

  const auto calls = traced_calls(trace);
  // The last of its renames puts the working file in place (the first, its staged copy).
  const auto written = call_on(calls, "rename", "n.toml", true);
  const auto cleared = call_on(calls, "unlink", "journal.json");
  ASSERT_NE(written, calls.end()) << read(trace);
  ASSERT_NE(cleared, calls.end()) << read(trace);
  ASSERT_LT(written, cleared) << read(trace);
  EXPECT_TRUE(std::any_of(written, cleared,
                          [](const std::string& c) {
                            return c.find("syncfs(") != std::string::npos && c.ends_with("= 0");
                          }))
      << "nothing flushed between the last working-file write and the journal's removal:\n"
      << read(trace);
}

// Where a folder of the working tree is another file system (here a tmpfs mounted in a mount
// namespace of the test's own), the files the move writes there are flushed too, with that file
// system's own flush, before the journal is cleared.
TEST_F(WorkcopyCrashTest, AppliedFilesAreFlushedOnEveryFileSystemTheyAreOn) {
  const std::string strace = "/usr/bin/strace", unshare = "/usr/bin/unshare";
  if (!fs::exists(strace) || !fs::exists(unshare)) GTEST_SKIP() << "no strace or unshare here";
  pull_fixture(1, {{"a.toml", "a = 1\n"}});
  serve_revision(2, {{"a.toml", "a = 2\n"}, {"routes/r.toml", "r = 2\n"}});
  serve_latest(2);
  const fs::path routes = work_ / "wc/routes";
  fs::create_directories(routes);
  const fs::path trace = home_ / "trace";
  ov::test::ProcessOptions traced =
      options({"-rm", "sh", "-c", "mount -t tmpfs ov-test \"$1\" || exit 99; shift; exec \"$@\"",
               "sh", routes.string(), strace, "-f", "-qq", "-y", "-o", trace.string(), "-e",
               "trace=syncfs,rename,renameat,renameat2,unlink,unlinkat", ORVELLECTL_BIN, "rebase"},
              work_ / "wc");
  traced.env["ASAN_OPTIONS"] = "detect_leaks=0";
  const auto r = ov::test::run_process(unshare, traced);
  if (r.exit_code == 99 || !fs::exists(trace) || read(trace).empty())
    GTEST_SKIP() << "no mount namespace or no tracing here: " << r.err;
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const auto calls = traced_calls(trace);
  const auto placed = call_on(calls, "rename", "r.toml", true);
  const auto cleared = call_on(calls, "unlink", "journal.json");
  ASSERT_NE(placed, calls.end()) << read(trace);
  ASSERT_NE(cleared, calls.end()) << read(trace);
  ASSERT_LT(placed, cleared) << read(trace);
  // strace -y shows each descriptor's path: a flush through one of the tmpfs's folders.
  EXPECT_TRUE(std::any_of(placed, cleared,
                          [&](const std::string& c) {
                            return c.find("syncfs(") != std::string::npos &&
                                   c.find("<" + routes.string()) != std::string::npos &&
                                   c.ends_with("= 0");
                          }))
      << "the tmpfs holding routes/ was not flushed before the journal's removal:\n"
      << read(trace);
}

}  // namespace
