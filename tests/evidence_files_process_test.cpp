// The evidence writers (`test run-show --evidence`, `test try --out`, `suite run --out`,
// `suite run-show --evidence`) as the built program against the fake platform: a file named by
// the answer never replaces what the user has, and no directory below the one the user named is
// entered through a symbolic link. Each case compares every file around the target before and
// after the command.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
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

// Two tries' evidence: "{name} picture" and "{name} step" in Base64.
const struct {
  std::string name, picture, step;
} two_tries[] = {{"first", "Zmlyc3QgcGljdHVyZQ==", "Zmlyc3Qgc3RlcA=="},
                 {"second", "c2Vjb25kIHBpY3R1cmU=", "c2Vjb25kIHN0ZXA="}};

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
       {"ev/result.json", "ev/shot-2.png", "ev/step-2.json", "ev/step-2.txt"}},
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
    // A trial's parts bear the answer's names, shown quoted; the others are made of plain
    // characters.
    std::set<std::string> lines;
    for (const auto& path : c.written) {
      const std::string shown = (work() / path).string();
      lines.insert(c.args[1] == "try" && path != "ev/result.json" ? ov::quoted(shown) : shown);
    }
    EXPECT_EQ(wrote(r.out), lines) << c.what << ":\n" << r.out;
  }
}

// `test try --out` run twice into one folder, as one does while working on a test, with a picture
// of the user's at the name of a part: after each run, every part that result.json names holds
// that run's bytes, the text beside a part that run's text, and the "wrote" lines name exactly
// those files; the user's picture and the first run's files stay byte for byte.
TEST_F(EvidenceFilesProcess, EachTryResultNamesTheFilesItWrote) {
  fresh();
  write_scratch_file(work() / "ev/screenshot.png", "the user's picture");
  std::map<std::string, std::string> kept = {{"ev/screenshot.png", "the user's picture"}};
  for (const auto& [name, picture, step] : two_tries) {
    const nlohmann::json answer = {{"test", "checkout"},
                                   {"result", "failed"},
                                   {"evidence",
                                    {{{"part", "screenshot.png"}, {"data", picture}},
                                     {{"part", "step-1.json"}, {"data", step}, {"text", name}}}}};
    platform_.on("POST", "/api/v1/tools/tests/try", json_answer(answer.dump()));
    const ProcessResult r = run({"test", "try", "checkout.toml", "--out", "ev"});
    ASSERT_EQ(r.exit_code, 3) << name << ": " << r.err;
    const auto saved =
        nlohmann::json::parse(ov::testing::read_scratch_file(work() / "ev/result.json"));
    ASSERT_EQ(saved["evidence"].size(), 2u) << saved.dump();
    const std::string shot = saved["evidence"][0]["part"], step_file = saved["evidence"][1]["part"];
    ASSERT_TRUE(step_file.ends_with(".json")) << step_file;
    const std::string text_file = step_file.substr(0, step_file.size() - 5) + ".txt";
    const auto tree = scratch_tree(work() / "ev");
    EXPECT_EQ(tree.at(shot), name + " picture") << name;
    EXPECT_EQ(tree.at(step_file), name + " step") << name;
    EXPECT_EQ(tree.at(text_file), name) << name;
    std::set<std::string> lines = {(work() / "ev/result.json").string()};
    for (const auto& file : {shot, step_file, text_file})
      lines.insert(ov::quoted((work() / "ev" / file).string()));
    EXPECT_EQ(wrote(r.out), lines) << name << ":\n" << r.out;
    // Nothing else in the folder changed: the user's picture, the earlier run's files.
    for (const auto& [file, bytes] : kept) EXPECT_EQ(tree.at(file.substr(3)), bytes) << name;
    EXPECT_EQ(tree.size(), kept.size() + 4) << name;
    for (const auto& file : {shot, step_file, text_file}) kept["ev/" + file] = tree.at(file);
  }
}

// `-o json test try --out` run twice into one folder with a picture of the user's at a part's
// name: each time the printed result is what result.json holds, without the parts' texts and with
// "files" added, so the printed parts name the files result.json names, each holding that run's
// bytes.
TEST_F(EvidenceFilesProcess, ThePrintedResultNamesTheFilesResultJsonNames) {
  fresh();
  write_scratch_file(work() / "ev/screenshot.png", "the user's picture");
  for (const auto& [name, picture, step] : two_tries) {
    const nlohmann::json answer = {
        {"test", "checkout"},
        {"result", "failed"},
        {"runner", {{"name", "lab 1"}}},
        {"evidence",
         {{{"part", "screenshot.png"}, {"kind", "screenshot"}, {"data", picture}},
          {{"part", "step-1.json"}, {"data", step}, {"text", name}},
          {{"part", "notes.json"}, {"text", "only a text"}}}}};
    platform_.on("POST", "/api/v1/tools/tests/try", json_answer(answer.dump()));
    const ProcessResult r = run({"-o", "json", "test", "try", "checkout.toml", "--out", "ev"});
    ASSERT_EQ(r.exit_code, 3) << name << ": " << r.err;
    const auto printed = nlohmann::json::parse(r.out);
    const auto saved =
        nlohmann::json::parse(ov::testing::read_scratch_file(work() / "ev/result.json"));
    auto expected = saved;
    for (auto& item : expected["evidence"]) item.erase("text");
    const std::string shot = saved["evidence"][0]["part"], step_file = saved["evidence"][1]["part"];
    const std::string text_file = step_file.substr(0, step_file.size() - 5) + ".txt";
    expected["files"] = nlohmann::json::array();
    for (const std::string file :
         {"result.json", shot.c_str(), step_file.c_str(), text_file.c_str()})
      expected["files"].push_back((work() / "ev" / file).string());
    EXPECT_EQ(printed, expected) << name;
    const auto tree = scratch_tree(work() / "ev");
    EXPECT_EQ(tree.at(printed["evidence"][0]["part"].get<std::string>()), name + " picture")
        << name;
    EXPECT_EQ(tree.at(printed["evidence"][1]["part"].get<std::string>()), name + " step") << name;
    EXPECT_EQ(tree.at(text_file), name) << name;
    EXPECT_EQ(tree.at("screenshot.png"), "the user's picture") << name;
  }
}

// An evidence item the run wrote no file for (no "data", or "data" that is no text) keeps the
// answer's part only where that is a plain name that nothing in the folder holds; otherwise its
// part is null, in result.json and in the printed result alike, so that no reader takes an
// earlier run's file, the user's, another item's or the result document for this item's. Without
// --out nothing is written and the printed parts are the answer's.
TEST_F(EvidenceFilesProcess, AnItemWithoutAFileOfTheRunNamesNoFileOfTheFolder) {
  using nlohmann::json;
  // A first run into the folder: its screenshot.png holds "first picture".
  const std::string first = R"([{"part": "screenshot.png", "data": "Zmlyc3QgcGljdHVyZQ=="}])";
  const struct {
    const char* what;
    std::vector<std::string> earlier;         // the evidence of the runs before, into ev
    std::map<std::string, std::string> mine;  // the user's entries in ev ("-> x": a link)
    std::string evidence;                     // this run's items
    json parts;                               // the part each item is left with
  } cases[] = {
      {"a text only, at an earlier run's file",
       {first},
       {},
       R"([{"part": "screenshot.png", "kind": "screenshot", "text": "seen"}])",
       {nullptr}},
      {"neither data nor text, at an earlier run's file",
       {first},
       {},
       R"([{"part": "screenshot.png", "kind": "screenshot"}])",
       {nullptr}},
      {"data that is no text, at an earlier run's file",
       {first},
       {},
       R"([{"part": "screenshot.png", "data": 5}, {"part": "screenshot.png", "data": null},
           {"part": "screenshot.png", "data": {"a": 1}, "text": "t"}])",
       {nullptr, nullptr, nullptr}},
      {"at the user's file, folder and links",
       {},
       {{"screenshot.png", "the user's picture"},
        {"shots/a.png", "the user's other picture"},
        {"link.png", "-> screenshot.png"},
        {"dangling.png", "-> nowhere.png"}},
       R"([{"part": "screenshot.png", "text": "t"}, {"part": "shots"}, {"part": "link.png"},
           {"part": "dangling.png", "text": "t"}])",
       {nullptr, nullptr, nullptr, nullptr}},
      {"at a file another item of the run took",
       {},
       {},
       R"([{"part": "shot.png", "text": "t"}, {"part": "shot.png", "data": "UE5H"},
           {"part": "step.json", "data": "e30=", "text": "x"}, {"part": "step.txt"}])",
       {nullptr, "shot.png", "step.json", nullptr}},
      {"at the result document", {}, {}, R"([{"part": "result.json", "text": "t"}])", {nullptr}},
      {"a name with folders or none",
       {first},
       {},
       R"([{"part": "../screenshot.png", "text": "t"}, {"part": "a/notes.json", "text": "t"},
           {"part": "..\\notes.json"}, {"part": ".."}, {"part": ""}])",
       {nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"kept where nothing is",
       {first},
       {{"notes-2.json", "the user's notes"}},
       R"([{"part": "notes.json", "text": "t"}, {"part": "screenshot-2.png"}, {"part": 5}])",
       {"notes.json", "screenshot-2.png", 5}},
  };
  for (const auto& c : cases) {
    fresh();
    fs::create_directories(work() / "ev");
    for (const auto& [name, content] : c.mine) {
      if (content.starts_with("-> ")) {
        fs::create_symlink(content.substr(3), work() / "ev" / name);
      } else {
        write_scratch_file(work() / "ev" / name, content);
      }
    }
    for (const auto& evidence : c.earlier) {
      platform_.on("POST", "/api/v1/tools/tests/try",
                   json_answer(R"({"result": "passed", "evidence": )" + evidence + "}"));
      ASSERT_EQ(run({"test", "try", "checkout.toml", "--out", "ev"}).exit_code, 0) << c.what;
    }
    const auto before = scratch_tree(work() / "ev");
    const json answer = {
        {"test", "checkout"}, {"result", "passed"}, {"evidence", json::parse(c.evidence)}};
    platform_.on("POST", "/api/v1/tools/tests/try", json_answer(answer.dump()));
    const ProcessResult r = run({"-o", "json", "test", "try", "checkout.toml", "--out", "ev"});
    ASSERT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    const json printed = json::parse(r.out);
    json shown_parts = json::array();
    for (const auto& item : printed["evidence"]) shown_parts.push_back(item["part"]);
    EXPECT_EQ(shown_parts, c.parts) << c.what;
    const json saved = json::parse(ov::testing::read_scratch_file(work() / "ev/result.json"));
    json saved_parts = json::array();
    for (const auto& item : saved["evidence"]) saved_parts.push_back(item["part"]);
    EXPECT_EQ(saved_parts, c.parts) << c.what;
    // Every part that names something in the folder names a file this run wrote.
    std::set<std::string> written;
    for (const std::string path : printed["files"]) written.insert(fs::path(path).filename());
    for (const auto& part : shown_parts) {
      if (!part.is_string()) continue;
      const fs::path at = work() / "ev" / part.get<std::string>();
      EXPECT_TRUE(written.contains(part.get<std::string>()) || !fs::exists(fs::symlink_status(at)))
          << c.what << ": " << part;
    }
    // What was in the folder before the run is as it was.
    const auto after = scratch_tree(work() / "ev");
    for (const auto& [path, content] : before) {
      if (path != "result.json") {
        EXPECT_EQ(after.at(path), content) << c.what << ": " << path;
      }
    }
  }
  // Without --out no file is written, and the answer's parts are printed as it gave them.
  const json answer = {{"test", "checkout"},
                       {"result", "passed"},
                       {"evidence", json::parse(R"([{"part": "screenshot.png", "text": "seen"},
                                                    {"part": "../x.png"}])")}};
  platform_.on("POST", "/api/v1/tools/tests/try", json_answer(answer.dump()));
  const auto before = scratch_tree(work() / "ev");
  const ProcessResult r = run({"-o", "json", "test", "try", "checkout.toml"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json printed = json::parse(r.out);
  EXPECT_EQ(printed["evidence"],
            json::parse(R"([{"part": "screenshot.png"}, {"part": "../x.png"}])"));
  EXPECT_EQ(printed["files"], json::array());
  EXPECT_EQ(scratch_tree(work() / "ev"), before);
}

// Root run through sudo for the user whose folder the evidence goes into makes every folder and
// file there theirs, as the user's own run would have; root not through sudo, or run for someone
// else, keeps them its own.
TEST_F(EvidenceFilesProcess, WhatRootWritesForItsUserInTheirFolderIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as root for another user needs root";
  constexpr uid_t user = 65534;
  constexpr gid_t group = 65534;
  const std::vector<std::vector<std::string>> writers = {
      {"test", "run-show", "ta", "--evidence", "ev"},
      {"suite", "run-show", "sr1", "--evidence", "ev"},
      {"suite", "run", "s1", "--out", "ev"},
      {"test", "try", "checkout.toml", "--out", "ev"},
  };
  const struct {
    const char* what;
    const char* sudo_uid;  // empty: not through sudo
    uid_t uid;
  } rows[] = {
      {"root for the folder's user", "65534", user},
      {"root for another user", "4321", 0},
      {"root not through sudo", "", 0},
  };
  for (const auto& args : writers) {
    for (const auto& row : rows) {
      const std::string what = args[0] + " " + args[1] + ", " + row.what;
      fresh();
      ASSERT_EQ(::chown(work().c_str(), user, group), 0);
      auto o = options(args);
      if (*row.sudo_uid) o.env["SUDO_UID"] = row.sudo_uid;
      const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
      EXPECT_EQ(r.exit_code, args[0] == "suite" && args[1] == "run" ? 4 : 0)
          << what << ": " << r.err;
      std::size_t entries = 0;
      for (auto it = fs::recursive_directory_iterator(work() / "ev");
           it != fs::recursive_directory_iterator(); ++it, ++entries) {
        struct stat st {};
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0) << what;
        EXPECT_EQ(st.st_uid, row.uid) << what << ": " << it->path();
      }
      struct stat top {};
      ASSERT_EQ(::lstat((work() / "ev").c_str(), &top), 0) << what;
      EXPECT_EQ(top.st_uid, row.uid) << what;
      EXPECT_GT(entries, 1u) << what;
    }
  }
}

// A result.json that root replaces in the evidence folder of the user it runs for through sudo
// keeps its owner and group (root's, of a service's group), as the owner rule keeps them in a
// folder closed to others, with SUDO_UID as without it; what it writes new beside it is the
// user's. Not through sudo, the user's folder is another user's: the file is root's own.
TEST_F(EvidenceFilesProcess, AResultRootReplacesForItsUserKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as root for another user needs root";
  constexpr uid_t user = 65534;
  constexpr gid_t group = 65534, service = 4242;
  for (const bool through_sudo : {true, false}) {
    const std::string what = through_sudo ? "through sudo" : "not through sudo";
    fresh();
    const fs::path ev = work() / "ev";
    write_scratch_file(ev / "result.json", "old");
    ASSERT_EQ(::chown(ev.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(ev.c_str(), 0755), 0);
    ASSERT_EQ(::chown((ev / "result.json").c_str(), 0, service), 0);
    ASSERT_EQ(::chmod((ev / "result.json").c_str(), 0640), 0);
    auto o = options({"test", "try", "checkout.toml", "--out", "ev"});
    if (through_sudo) o.env["SUDO_UID"] = std::to_string(user);
    const ProcessResult r = ov::test::run_process(ORVELLECTL_BIN, o);
    ASSERT_EQ(r.exit_code, 0) << what << ": " << r.err;
    EXPECT_NE(ov::testing::read_scratch_file(ev / "result.json"), "old") << what;
    struct stat st {};
    ASSERT_EQ(::lstat((ev / "result.json").c_str(), &st), 0) << what;
    EXPECT_EQ(st.st_uid, 0u) << what;
    EXPECT_EQ(st.st_gid, through_sudo ? service : 0u) << what;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << what;
    ASSERT_EQ(::lstat((ev / "shot.png").c_str(), &st), 0) << what;
    EXPECT_EQ(st.st_uid, through_sudo ? user : 0u) << what;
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

// A trial's parts bear the answer's names, shown quoted in the "wrote" lines so that a name that
// only looks like another (a trailing blank, a no-break space, an accent written as a combining
// mark beside the precomposed one the user has) is told apart.
TEST_F(EvidenceFilesProcess, TrialPartsAreShownQuoted) {
  platform_.on("POST", "/api/v1/tools/tests/try",
               json_answer(R"({"test": "checkout", "result": "passed", "evidence": [
                 {"part": "shot.png ", "data": "UE5H"}, {"part": "shot.png\u00a0", "data": "UE5H"},
                 {"part": "cafe\u0301.png", "data": "UE5H"}]})"));
  fresh();
  write_scratch_file(work() / "ev/caf\u00e9.png", "mine");
  const ProcessResult r = run({"test", "try", "checkout.toml", "--out", "ev"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string ev = (work() / "ev").string();
  EXPECT_TRUE(r.out.ends_with("wrote " + ev + "/result.json\n" + "wrote \"" + ev +
                              "/shot.png \"\n" + "wrote \"" + ev + "/shot.png\\u{a0}\"\n" +
                              "wrote \"" + ev + "/cafe\\u{301}.png\"\n"))
      << r.out;
  EXPECT_EQ(ov::testing::read_scratch_file(work() / "ev/caf\u00e9.png"), "mine");
}

// A name longer than the file system takes is refused, naming the file, before anything is
// fetched or written for it: a trial's part, or the text beside a part whose own name fits, before
// any part is written; a run's evidence before any of it is downloaded; a JUnit file before it is
// downloaded. Nothing is written and no "wrote" line printed.
TEST_F(EvidenceFilesProcess, ANameThatCannotBeWrittenIsRefusedBeforeAnythingIsFetched) {
  const std::string part(255, 'p'), kind(300, 'k');
  const std::string too_long = " bytes, more than the 255 that a file name may have there\n";
  const std::string ev = (work() / "ev").string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string answer;  // of the trial, or of the run "ta"
    std::string err;
    const char* not_fetched;  // a request the platform must not see
  } cases[] = {
      {"a part's text",
       {"test", "try", "checkout.toml", "--out", "ev"},
       R"({"result": "passed", "evidence": [{"part": "a.png", "data": "UE5H"},
          {"part": ")" +
           part + R"(", "data": "UE5H", "text": "t"}]})",
       "error: writing " + ev + "/" + part + ".txt: its name has 259" + too_long,
       nullptr},
      {"a part",
       {"test", "try", "checkout.toml", "--out", "ev"},
       R"({"result": "passed", "evidence": [{"part": "a.png", "data": "UE5H"},
          {"part": "p)" +
           part + R"(", "data": "UE5H"}]})",
       "error: writing " + ev + "/p" + part + ": its name has 256" + too_long,
       nullptr},
      {"an evidence item",
       {"test", "run-show", "ta", "--evidence", "ev"},
       R"({"id": "ta", "evidence": [{"idx": 0, "kind": "trace"},
          {"idx": 1, "kind": ")" +
           kind + R"("}]})",
       "error: writing " + ev + "/1-" + kind + ".bin: its name has 306" + too_long,
       "/api/v1/test-runs/ta/evidence/"},
      {"a JUnit file",
       {"suite", "run-show", "sr1", "--junit", std::string(256, 'j'), "--evidence", "ev"},
       "",
       "error: writing " + (work() / std::string(256, 'j')).string() + ": its name has 256" +
           too_long,
       "/api/v1/suite-runs/sr1/junit"},
  };
  for (const auto& c : cases) {
    fresh();
    if (c.args[1] == "try") platform_.on("POST", "/api/v1/tools/tests/try", json_answer(c.answer));
    if (c.args[1] == "run-show" && c.args[0] == "test")
      platform_.on("GET", "/api/v1/test-runs/ta", json_answer(c.answer));
    platform_.clear_requests();
    const auto before = scratch_tree(work());
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(scratch_tree(work()), before) << c.what;
    EXPECT_FALSE(fs::exists(work() / "ev")) << c.what;
    if (c.not_fetched) {
      for (const auto& request : platform_.requests())
        EXPECT_FALSE(request.target.starts_with(c.not_fetched)) << c.what << ": " << request.target;
    }
  }
}

// A file of the user's where an evidence folder would go (a run's "frames", a suite's test
// folder) stays as it is: the folder is made at the first free name beside it, all the evidence
// is fetched, and the "wrote" lines say where each file went.
TEST_F(EvidenceFilesProcess, AUsersFileWhereAFolderWouldGoKeepsItsName) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string planted;  // a file, below work()
    std::set<std::string> written;
  } cases[] = {
      {"test run-show",
       {"test", "run-show", "ta", "--evidence", "ev"},
       "ev/frames",
       {"ev/0-screenshot.png", "ev/frames-2/0001.png"}},
      {"suite run-show",
       {"suite", "run-show", "sr1", "--evidence", "ev"},
       "ev/login",
       {"ev/checkout/a/0-screenshot.png", "ev/checkout/a/frames/0001.png",
        "ev/checkout/b/0-screenshot.png", "ev/checkout/b/frames/0001.png",
        "ev/pay/try-1/0-screenshot.png", "ev/pay/try-1/frames/0001.png",
        "ev/pay/try-2/0-screenshot.png", "ev/pay/try-2/frames/0001.png",
        "ev/login-2/0-screenshot.png", "ev/login-2/frames/0001.png"}},
  };
  for (const auto& c : cases) {
    fresh();
    write_scratch_file(work() / c.planted, "mine");
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    std::set<std::string> lines;
    for (const auto& path : c.written) lines.insert((work() / path).string());
    EXPECT_EQ(wrote(r.out), lines) << c.what << ":\n" << r.out;
    auto files = scratch_tree(work() / "ev");
    EXPECT_EQ(files.at(c.planted.substr(3)), "mine") << c.what;
    files.erase(c.planted.substr(3));
    std::set<std::string> found;
    for (const auto& [path, content] : files) found.insert("ev/" + path);
    EXPECT_EQ(found, c.written) << c.what;
  }
}

}  // namespace
