// Interrupted working-copy writes: `spec pull` and `rebase` killed with SIGKILL at seeded random
// moments over a large tree must leave a record that parses and a base snapshot that is wholly
// the old or the new tree, and the next commands must work. A rebase that writes conflict blocks
// and is killed must never leave them for the next rebase to report as a clean success.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "child_exec.hpp"
#include "workcopy_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

class WorkcopyCrashTest : public ov::testing::WorkcopyFixture {
 protected:
  // Runs the command in the working copy and kills it after `delay`; returns once it is gone.
  void run_killed(const std::vector<std::string>& args, std::chrono::microseconds delay) const {
    const ov::test::ProcessOptions o = options(args, work_ / "wc");
    ov::test::ExecArgs exec(ORVELLECTL_BIN, o);
    const std::string& cwd = o.cwd;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::execve(ORVELLECTL_BIN, exec.argv(), exec.envp());
      ::_exit(127);
    }
    ::close(null);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  static Tree tree_of(const fs::path& dir) {
    Tree out;
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = read(e.path());
    return out;
  }

  // The working files that hold a conflict block.
  static std::vector<std::string> files_with_markers(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->path().filename() == ".orvelle") {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() &&
          read(it->path()).find("<<<<<<< working copy\n") != std::string::npos)
        out.push_back(fs::relative(it->path(), root).string());
    }
    return out;
  }

  // The invariants after an interrupted command, then a status and a rebase that work.
  void check_recovers(const Tree& old_tree, const Tree& new_tree, const std::string& what) {
    const auto record =
        nlohmann::json::parse(read(work_ / "wc/.orvelle/base.json"), nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << what;
    const auto status = run({"status"}, work_ / "wc");
    ASSERT_EQ(status.exit_code, 0) << what << status.err;
    const Tree snapshot = tree_of(work_ / "wc/.orvelle/base");
    EXPECT_TRUE(snapshot == old_tree || snapshot == new_tree) << what;
    for (const char* leftover :
         {"base.new", "base.old", "base.json.tmp", ".orvelle-write.tmp", "base/.base.json"})
      EXPECT_FALSE(fs::exists(work_ / "wc/.orvelle" / leftover)) << what << leftover;
    EXPECT_EQ(status.out.find(".orvelle-write"), std::string::npos) << what;
    const auto rebase = run({"rebase"}, work_ / "wc");
    EXPECT_TRUE(rebase.exit_code == 0 || rebase.exit_code == 3) << what << rebase.err;
    // A rebase that moved the working copy and says it is clean leaves no conflict block behind;
    // blocks may stay only when the killed run had already finished ("already at ...").
    if (rebase.exit_code == 0 && !rebase.out.starts_with("already at the latest revision")) {
      const auto marked = files_with_markers(work_ / "wc");
      EXPECT_TRUE(marked.empty()) << what << ": rebase exited 0 (" << rebase.out << ") but "
                                  << marked.size() << " file(s) hold conflict markers, first "
                                  << (marked.empty() ? std::string() : marked.front());
    }
    EXPECT_EQ(tree_of(work_ / "wc/.orvelle/base"), new_tree) << what;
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

  // The rebase rounds change the first line of every file the new revision changes too, so a
  // finished rebase leaves a conflict block in each of them, and one file without conflict.
  const auto edit = [&] {
    for (const auto& [path, text] : two)
      if (one.contains(path) && one.at(path) != text)
        write(work_ / "wc" / path, "v = 3\n" + text.substr(text.find('\n') + 1));
    write(work_ / "wc/d1/f1.toml", "v = 1\nn = 1\nmine = true\n");
  };
  const auto timed = [&](const std::vector<std::string>& args, int want) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(args, work_ / "wc").exit_code, want) << args[0];
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  // How long uninterrupted runs take sets the range of the kill moments.
  const auto full_pull = timed({"spec", "pull", "--revision", "2"}, 0);
  fs::remove_all(work_ / "wc");
  fs::copy(pristine, work_ / "wc", fs::copy_options::recursive);
  edit();
  const auto full_rebase = timed({"rebase"}, 3);
  ASSERT_FALSE(files_with_markers(work_ / "wc").empty());

  // Each round flushes the file system a few times; on a busy machine that dominates its time.
  // The rebase rounds kill once in each eighth of the run, so that every stretch of it is hit.
  std::mt19937 random(16);
  for (int round = 0; round < 16; ++round) {
    fs::remove_all(work_ / "wc");
    fs::copy(pristine, work_ / "wc", fs::copy_options::recursive);
    const bool pull = round % 2 == 0;
    if (!pull) edit();
    const auto slice = full_rebase.count() / 8 + 1;
    const std::chrono::microseconds delay(pull ? random() % (full_pull.count() + 1)
                                               : round / 2 * slice + random() % slice);
    run_killed(pull ? std::vector<std::string>{"spec", "pull", "--revision", "2"}
                    : std::vector<std::string>{"rebase"},
               delay);
    check_recovers(
        one, two,
        (pull ? "pull killed at " : "rebase killed at ") + std::to_string(delay.count()) + "us");
    if (HasFailure()) break;
  }
}

}  // namespace
