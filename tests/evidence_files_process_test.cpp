// The evidence writers (`test run-show --evidence`, `test try --out`, `suite run --out`,
// `suite run-show --evidence`) as the built program against the fake platform: a file named by
// the answer never replaces what the user has, and no directory below the one the user named is
// entered through a symbolic link. Each case compares every file around the target before and
// after the command.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ov/core/quote.hpp"
#include "platform_process.hpp"
#include "scratch_files.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::json_answer;
using ov::testing::scratch_tree;
using ov::testing::write_scratch_file;

// A suite run with a matrix test (two cases), a test with two failed tries and a plain one; each
// test run has a screenshot and a frame.
constexpr const char* suite_run = R"({"id": "sr1", "suite": "s1", "state": "finished",
    "result": "failed", "counts": {"cases": 4, "failed": 4}, "cases": [
      {"test": "checkout", "case": "a", "state": "finished", "result": "failed", "test_run": "ta"},
      {"test": "checkout", "case": "b", "state": "finished", "result": "failed", "test_run": "tb"},
      {"test": "pay", "state": "finished", "result": "failed", "try": 2, "test_run": "p2",
       "tries": [{"try": 1, "result": "failed", "test_run": "p1"}]},
      {"test": "login", "state": "finished", "result": "failed", "test_run": "l1"}]})";

constexpr const char* test_file =
    "apiVersion = \"v1\"\nkind = \"Test\"\n\n[metadata]\nname = \"checkout\"\nowner = \"web\"\n\n"
    "[spec]\ntimeout = \"1m\"\nscript = \"app.step('x');\"\n"
    "browser = {startUrl = \"https://a.example/\"}\n";

class EvidenceFilesProcess : public ov::testing::PlatformProcessTest {
 protected:
  void SetUp() override {
    PlatformProcessTest::SetUp();
    platform_.on("POST", "/api/v1/suite-runs", json_answer(suite_run, 201));
    platform_.on("GET", "/api/v1/suite-runs/sr1", json_answer(suite_run));
    for (const std::string id : {"ta", "tb", "p1", "p2", "l1"}) {
      platform_.on("GET", "/api/v1/test-runs/" + id,
                   json_answer(R"({"id": ")" + id + R"(", "evidence": [
                     {"idx": 0, "kind": "screenshot", "media_type": "image/png"},
                     {"idx": 1, "kind": "frame", "media_type": "image/png"}]})"));
      platform_.on("GET", "/api/v1/test-runs/" + id + "/evidence/0", Answer{200, {}, "shot " + id});
      platform_.on("GET", "/api/v1/test-runs/" + id + "/evidence/1",
                   Answer{200, {}, "frame " + id});
    }
    platform_.on("POST", "/api/v1/tools/tests/try",
                 json_answer(R"({"test": "checkout", "result": "passed", "evidence": [
                   {"part": "shot.png", "data": "UE5H"},
                   {"part": "../step.json", "data": "e30=", "text": "step text"}]})"));
  }

  // A fresh working directory holding the Test file and an outside folder with one file.
  void fresh() {
    fs::remove_all(work());
    write_scratch_file(work() / "checkout.toml", test_file);
    write_scratch_file(work() / "outside/mine.txt", "mine");
  }

  // The paths of the "wrote" lines.
  static std::set<std::string> wrote(const std::string& out) {
    std::set<std::string> paths;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("wrote ")) paths.insert(line.substr(6));
    return paths;
  }
};

// The user's files at the names the answer gives (and "{name}.tmp" beside them) stay as they
// were: the evidence goes to the first free name beside each, and the "wrote" lines name exactly
// the files that are new.
TEST_F(EvidenceFilesProcess, NamesFromTheAnswerNeverReplaceTheUsersFiles) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> planted;  // below work()
    std::set<std::string> written;               // below work()
  } cases[] = {
      {"test run-show",
       {"test", "run-show", "ta", "--evidence", "ev"},
       {{"ev/0-screenshot.png", "my picture"},
        {"ev/0-screenshot.png.tmp", "my temporary"},
        {"ev/frames/0001.png", "my frame"}},
       {"ev/0-screenshot-2.png", "ev/frames/0001-2.png"}},
      {"suite run-show",
       {"suite", "run-show", "sr1", "--evidence", "ev"},
       {{"ev/login/0-screenshot.png", "my picture"},
        {"ev/login/0-screenshot-2.png", "my second picture"},
        {"ev/checkout/a/frames/0001.png", "my frame"},
        {"ev/pay/try-1/0-screenshot.png.tmp", "my temporary"}},
       {"ev/checkout/a/0-screenshot.png", "ev/checkout/a/frames/0001-2.png",
        "ev/checkout/b/0-screenshot.png", "ev/checkout/b/frames/0001.png",
        "ev/pay/try-1/0-screenshot.png", "ev/pay/try-1/frames/0001.png",
        "ev/pay/try-2/0-screenshot.png", "ev/pay/try-2/frames/0001.png",
        "ev/login/0-screenshot-3.png", "ev/login/frames/0001.png"}},
      {"suite run",
       {"suite", "run", "s1", "--out", "ev"},
       {{"ev/checkout/b/0-screenshot.png", "my picture"}},
       {"ev/checkout/a/0-screenshot.png", "ev/checkout/a/frames/0001.png",
        "ev/checkout/b/0-screenshot-2.png", "ev/checkout/b/frames/0001.png",
        "ev/pay/try-1/0-screenshot.png", "ev/pay/try-1/frames/0001.png",
        "ev/pay/try-2/0-screenshot.png", "ev/pay/try-2/frames/0001.png",
        "ev/login/0-screenshot.png", "ev/login/frames/0001.png"}},
      {"test try",
       {"test", "try", "checkout.toml", "--out", "ev"},
       {{"ev/shot.png", "my picture"},
        {"ev/shot.png.tmp", "my temporary"},
        {"ev/step.txt", "my notes"},
        {"ev/result.txt", "not the result"}},
       {"ev/result.json", "ev/shot-2.png", "ev/step.json", "ev/step-2.txt"}},
  };
  for (const auto& c : cases) {
    fresh();
    for (const auto& [path, text] : c.planted) write_scratch_file(work() / path, text);
    const auto before = scratch_tree(work());
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, c.args[0] == "suite" && c.args[1] == "run" ? 4 : 0)
        << c.what << ": " << r.err;
    auto after = scratch_tree(work());
    std::set<std::string> new_files;
    for (const auto& [path, content] : after) {
      const auto old = before.find(path);
      if (old == before.end())
        new_files.insert(path);
      else
        EXPECT_EQ(content, old->second) << c.what << ": " << path;
    }
    EXPECT_EQ(after.size(), before.size() + new_files.size()) << c.what;
    EXPECT_EQ(new_files, c.written) << c.what;
    std::set<std::string> lines;
    for (const auto& path : c.written) lines.insert((work() / path).string());
    EXPECT_EQ(wrote(r.out), lines) << c.what << ":\n" << r.out;
  }
}

// A symbolic link at any directory that an evidence writer makes or enters below the one the user
// named (a test's, a case's, a try's, the frames) is refused: the command fails naming it,
// nothing lands where the link leads, and no "wrote" line names a path through it.
TEST_F(EvidenceFilesProcess, ALinkAtADirectoryBelowTheNamedOneIsRefused) {
  const std::vector<std::string> suite_links = {"checkout",  "checkout/a",   "pay",
                                                "pay/try-2", "login/frames", "checkout/b/frames"};
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> links;
  } writers[] = {
      // The same writer as run-show's behind another command line: its first and last folders.
      {"suite run", {"suite", "run", "s1", "--out", "ev"}, {"checkout", "login/frames"}},
      {"suite run-show", {"suite", "run-show", "sr1", "--evidence", "ev"}, suite_links},
      {"test run-show", {"test", "run-show", "ta", "--evidence", "ev"}, {"frames"}},
  };
  for (const auto& w : writers) {
    for (const auto& link : w.links) {
      fresh();
      fs::create_directories((work() / "ev" / link).parent_path());
      fs::create_directory_symlink(work() / "outside", work() / "ev" / link);
      const ProcessResult r = run(w.args);
      EXPECT_EQ(r.exit_code, 1) << w.what << " " << link << ": " << r.err;
      EXPECT_NE(r.err.find(ov::quoted((work() / "ev" / link).string()) +
                           " is a symbolic link, not a directory"),
                std::string::npos)
          << w.what << " " << link << ": " << r.err;
      EXPECT_EQ(scratch_tree(work() / "outside"),
                (std::map<std::string, std::string>{{"mine.txt", "mine"}}))
          << w.what << " " << link;
      EXPECT_TRUE(fs::is_symlink(work() / "ev" / link)) << w.what << " " << link;
      for (const auto& path : wrote(r.out))
        EXPECT_FALSE(path.starts_with((work() / "ev" / link).string() + "/"))
            << w.what << " " << link << ": " << path;
    }
  }
}

}  // namespace
