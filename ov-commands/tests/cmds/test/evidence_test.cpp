#include "ov/commands/cmds/test/evidence.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/quote.hpp"

namespace ov::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read(const fs::path& path) {
  auto text = lib::read_file(path);
  EXPECT_TRUE(text) << path;
  return text ? *text : std::string();
}

class EvidenceDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ov-evidence-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "outside");
    dir_ = root_ / "out" / "evidence";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path dir_;
};

TEST(EvidenceFileName, NamesByKindIdxAndMediaType) {
  const struct {
    const char* item;
    const char* name;
  } cases[] = {
      {R"({"kind":"network","media_type":"application/json","idx":4})", "network.json"},
      {R"({"kind":"trace","media_type":"application/zip"})", "trace.bin"},
      {R"({"kind":"console","media_type":"text/plain"})", "console.txt"},
      {R"({"kind":"frame","media_type":"image/jpeg","idx":7})", "frames/0007.jpg"},
      {R"({"kind":"frame","media_type":"image/jpeg","idx":12345})", "frames/12345.jpg"},
      {R"({"kind":"frame","media_type":"image/png"})", "frames/0000.png"},
      {R"({"kind":"screenshot","media_type":"image/png","idx":3})", "3-screenshot.png"},
      {R"({"kind":"snapshot","media_type":"text/html","idx":2})", "2-snapshot.html"},
      {R"({"media_type":"image/PNG","idx":5})", "5-evidence.bin"},
      {R"({"kind":7,"idx":"9"})", "0-evidence.bin"},
      // Kinds that are no plain file-name word never reach the file system.
      {R"({"kind":"../../../package","media_type":"application/json","idx":3})", "3-evidence.json"},
      {R"({"kind":"/etc/passwd","idx":1})", "1-evidence.bin"},
      {R"({"kind":"..","idx":1})", "1-evidence.bin"},
      {R"({"kind":".","idx":1})", "1-evidence.bin"},
      {R"({"kind":"a b","idx":1})", "1-evidence.bin"},
      {R"({"kind":"","idx":1})", "1-evidence.bin"},
      {R"({"kind":"step_1.v-2","idx":1})", "1-step_1.v-2.bin"},
      {R"("not an object")", "0-evidence.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(evidence_file_name(json::parse(c.item)), c.name) << c.item;
}

TEST(TrialPartFileName, TakesTheLastComponentOfEitherSeparatorElseTheDefault) {
  using namespace std::string_literals;
  const struct {
    std::string part;
    const char* name;
  } cases[] = {
      {"step-2.json", "step-2.json"},
      {"../../x.png", "x.png"},
      {"..\\..\\x.png", "x.png"},
      {"a/b\\c.txt", "c.txt"},
      {"a/b", "b"},
      // No file name of its own: the default.
      {"..", "evidence"},
      {".", "evidence"},
      {"a/.", "evidence"},
      {"dir/", "evidence"},
      {"", "evidence"},
      {"x\0y"s, "evidence"},
      {"a/x\0y"s, "evidence"},
  };
  for (const auto& c : cases) EXPECT_EQ(trial_part_file_name(c.part), c.name) << c.part;
}

TEST_F(EvidenceDir, ANameTakenInTheCommandGetsTheFirstFreeVariant) {
  EvidenceFiles files(dir_);
  const struct {
    const char* name;
    bool directory;
    const char* path;
  } cases[] = {
      {"0-shot.png", false, "0-shot.png"},
      {"0-shot.png", false, "0-shot-2.png"},
      {"0-shot-2.png", false, "0-shot-2-2.png"},
      {"0-shot.png", false, "0-shot-3.png"},
      {"frames/0007.jpg", false, "frames/0007.jpg"},
      {"frames/0007.jpg", false, "frames/0007-2.jpg"},
      {"a.json.json", false, "a.json.json"},
      {"a.json.json", false, "a.json-2.json"},
      {"evidence", false, "evidence"},
      {"evidence", false, "evidence-2"},
      {"try-1", true, "try-1"},
      {"try-1", true, "try-1-2"},
      {"a.b", true, "a.b"},
      {"a.b", true, "a.b-2"},
      // Told apart as the file system would.
      {"./0-shot.png", false, "./0-shot-4.png"},
  };
  for (const auto& c : cases) {
    if (c.directory) {
      EXPECT_EQ(files.claim_directory({}, c.name), fs::path(c.path)) << c.name;
      continue;
    }
    const auto written = files.add({}, c.name, c.path);
    ASSERT_TRUE(written) << written.error().full_text();
    EXPECT_EQ(*written, dir_ / c.path) << c.name;
    EXPECT_EQ(read(*written), c.path);
  }
}

TEST_F(EvidenceDir, DownloadsEachItemInOrderIntoItsFile) {
  testing::CapturedContext c;
  auto transport = std::make_shared<testing::FakeTransport>();
  transport->answer(200, "FRAME").answer(200, "[1]").answer(200, "PNG").answer(200, "[2]");
  c.ctx.transport = transport;
  const auto run = json::parse(R"({"evidence":[
      {"idx":7,"kind":"frame","media_type":"image/jpeg"},
      {"idx":1,"kind":"network","media_type":"application/json"},
      {"idx":3,"kind":"screenshot","media_type":"image/png"},
      {"idx":2,"kind":"network","media_type":"application/json"}]})");

  EvidenceFiles files(dir_);
  const auto written = download_evidence(c.ctx, "run 1/x", run, files);
  ASSERT_TRUE(written) << written.error().full_text();
  EXPECT_EQ(*written, (std::vector<fs::path>{dir_ / "frames/0007.jpg", dir_ / "network.json",
                                             dir_ / "3-screenshot.png", dir_ / "network-2.json"}));
  ASSERT_EQ(transport->requests.size(), 4u);
  EXPECT_EQ(transport->requests[0].path, "/api/v1/test-runs/run%201%2Fx/evidence/7");
  EXPECT_EQ(transport->requests[3].path, "/api/v1/test-runs/run%201%2Fx/evidence/2");
  EXPECT_EQ(read(dir_ / "frames/0007.jpg"), "FRAME");
  // Two items of one name are both kept, each where the list says.
  EXPECT_EQ(read(dir_ / "network.json"), "[1]");
  EXPECT_EQ(read(dir_ / "network-2.json"), "[2]");
}

// A write that the file system refuses (here, one over the file-size limit, whose signal is
// ignored as the program ignores it) names the file.
TEST_F(EvidenceDir, AFailedWriteNamesItsPath) {
  testing::CapturedContext c;
  auto transport = std::make_shared<testing::FakeTransport>();
  transport->answer(200, "FRAME");
  c.ctx.transport = transport;
  EvidenceFiles files(dir_);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const rlimit one_byte{1, old.rlim_max};
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &one_byte), 0);
  const auto written = download_evidence(
      c.ctx, "r", json::parse(R"({"evidence":[{"idx":7,"kind":"frame"}]})"), files);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().full_text(),
            "writing " + (dir_ / "frames/0007.bin").string() + ": File too large (os error 27)");
}

// A file of the user's where an evidence directory would go stays as it is: the directory is
// made at the first free name beside it, every file of the command for that directory goes
// there, and a directory that the command names so itself takes the next. Variants of a name as
// long as the file system takes are cut to fit.
TEST_F(EvidenceDir, AUsersFileWhereADirectoryWouldGoKeepsItsName) {
  const std::string longest(255, 'd');
  const struct {
    const char* what;
    std::vector<std::string> files;  // the user's, below the named directory
    std::vector<std::pair<std::string, std::string>> added;  // below, name
    std::vector<std::string> written;
  } cases[] = {
      {"frames",
       {"frames"},
       {{"", "frames/0001.png"}, {"", "frames/0002.png"}, {"", "3-shot.png"}},
       {"frames-2/0001.png", "frames-2/0002.png", "3-shot.png"}},
      {"frames and its first variant",
       {"frames", "frames-2"},
       {{"", "frames/0001.png"}},
       {"frames-3/0001.png"}},
      {"a test's directory, and one named as its variant",
       {"checkout"},
       {{"checkout", "network.json"},
        {"checkout/eu", "frames/0001.png"},
        {"checkout-2", "network.json"}},
       {"checkout-2/network.json", "checkout-2/eu/frames/0001.png", "checkout-2-2/network.json"}},
      {"a case's directory",
       {"checkout/eu"},
       {{"checkout/eu", "1-shot.png"}},
       {"checkout/eu-2/1-shot.png"}},
      {"a directory of the longest name",
       {longest},
       {{longest, "trace.json"}},
       {longest.substr(0, 253) + "-2/trace.json"}},
      {"a file of the longest name",
       {std::string(251, 'f') + ".png"},
       {{"", std::string(251, 'f') + ".png"}},
       {std::string(249, 'f') + "-2.png"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    for (const auto& file : c.files) {
      fs::create_directories((dir_ / file).parent_path());
      std::ofstream(dir_ / file) << "mine";
    }
    EvidenceFiles files(dir_);
    std::vector<std::string> written;
    for (const auto& [below, name] : c.added) {
      const auto added = files.add(below, name, "NEW");
      ASSERT_TRUE(added) << c.what << ": " << added.error().full_text();
      written.push_back(added->lexically_relative(dir_).string());
      EXPECT_EQ(read(*added), "NEW") << c.what;
    }
    EXPECT_EQ(written, c.written) << c.what;
    for (const auto& file : c.files) EXPECT_EQ(read(dir_ / file), "mine") << c.what;
  }
}

// A name longer than the file system takes is refused, naming the file, before anything is
// fetched or written: the run's evidence is not downloaded, the trial's parts are not written.
TEST_F(EvidenceDir, ANameTooLongIsRefusedBeforeAnythingIsFetchedOrWritten) {
  const std::string kind(300, 'k');
  testing::CapturedContext c;
  auto transport = std::make_shared<testing::FakeTransport>();
  c.ctx.transport = transport;
  EvidenceFiles files(dir_);
  const auto run =
      json::parse(R"({"evidence":[{"idx":1,"kind":"trace"},{"idx":2,"kind":")" + kind + R"("}]})");
  const auto downloaded = download_evidence(c.ctx, "r", run, files);
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error().full_text(),
            "writing " + (dir_ / ("2-" + kind + ".bin")).string() +
                ": its name has 306 bytes, more than the 255 that a file name may have there");
  EXPECT_TRUE(transport->requests.empty());
  EXPECT_FALSE(fs::exists(dir_));

  const std::string part(255, 'p');
  const struct {
    std::string evidence;
    std::string refused;  // the file named
    int bytes;            // its name's length
  } trials[] = {
      {R"([{"part":"a.png","data":"UE5H"},{"part":"p)" + part + R"(","data":"UE5H"}])", "p" + part,
       256},
      // The part's name fits; the name of its text beside it does not.
      {R"([{"part":")" + part + R"(","data":"UE5H","text":"t"}])", part + ".txt", 259},
  };
  for (const auto& t : trials) {
    const auto tried = write_try_output(dir_, json::parse(R"({"evidence":)" + t.evidence + "}"));
    ASSERT_FALSE(tried) << t.refused;
    EXPECT_EQ(tried.error().full_text(),
              "writing " + (dir_ / t.refused).string() + ": its name has " +
                  std::to_string(t.bytes) +
                  " bytes, more than the 255 that a file name may have there");
    EXPECT_FALSE(fs::exists(dir_)) << t.refused;
  }
}

TEST_F(EvidenceDir, RunWithoutEvidenceStillMakesTheDirectory) {
  testing::CapturedContext c;
  c.ctx.transport = std::make_shared<testing::FakeTransport>();
  EvidenceFiles files(dir_);
  const auto written = download_evidence(c.ctx, "r", json::parse(R"({"id":"r"})"), files);
  ASSERT_TRUE(written);
  EXPECT_TRUE(written->empty());
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(EvidenceDir, FailedDownloadKeepsEarlierFiles) {
  testing::CapturedContext c;
  auto transport = std::make_shared<testing::FakeTransport>();
  transport->answer(200, "T").answer(404, R"({"title":"gone"})");
  c.ctx.transport = transport;
  const auto run = json::parse(R"({"evidence":[{"idx":0,"kind":"trace"},{"idx":1,"kind":"x"}]})");
  EvidenceFiles files(dir_);
  EXPECT_FALSE(download_evidence(c.ctx, "r", run, files));
  EXPECT_EQ(read(dir_ / "trace.bin"), "T");
  EXPECT_FALSE(fs::exists(dir_ / "1-x.bin"));
}

TEST_F(EvidenceDir, LinksPlantedInTheDirectoryLeaveTheOutsideUntouched) {
  fs::create_directories(dir_);
  fs::create_directory_symlink(root_ / "outside", dir_ / "frames");
  const auto outside_file = root_ / "outside" / "secret.txt";
  { std::ofstream(outside_file) << "keep"; }
  fs::create_symlink(outside_file, dir_ / "network.json");

  testing::CapturedContext c;
  auto transport = std::make_shared<testing::FakeTransport>();
  transport->answer(200, "NET").answer(200, "FRAME");
  c.ctx.transport = transport;
  const auto run = json::parse(R"({"evidence":[
      {"idx":1,"kind":"network","media_type":"application/json"},
      {"idx":7,"kind":"frame","media_type":"image/jpeg"}]})");
  EvidenceFiles files(dir_);
  const auto written = download_evidence(c.ctx, "r", run, files);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().full_text(), "writing " + (dir_ / "frames/0007.jpg").string() + ": " +
                                             quoted((dir_ / "frames").string()) +
                                             " is a symbolic link, not a directory");
  // The link at network.json is the user's: it stays, and the evidence went beside it.
  EXPECT_EQ(fs::read_symlink(dir_ / "network.json"), outside_file);
  EXPECT_EQ(read(dir_ / "network-2.json"), "NET");
  EXPECT_EQ(read(outside_file), "keep");
  EXPECT_FALSE(fs::exists(root_ / "outside" / "0007.jpg"));
}

// Every directory an evidence writer makes or enters below the named one: a link in its place is
// refused before anything is written through it, whichever depth it is at, and the user's files
// around it stay as they were.
TEST_F(EvidenceDir, ALinkAtAnyDirectoryBelowTheNamedOneIsRefused) {
  const struct {
    const char* link;   // the directory below the named one that is a link
    const char* below;  // where the writer writes
    const char* name;
  } cases[] = {
      {"checkout", "checkout", "3-screenshot.png"},
      {"checkout", "checkout/try-1", "3-screenshot.png"},
      {"checkout/eu", "checkout/eu/try-2", "network.json"},
      {"checkout/frames", "checkout", "frames/0007.jpg"},
      {"frames", "", "frames/0000.png"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "outside");
    { std::ofstream(root_ / "outside" / "mine.txt") << "mine"; }
    fs::create_directories((dir_ / c.link).parent_path());
    { std::ofstream(dir_ / "notes.tmp") << "user's"; }
    fs::create_directory_symlink(root_ / "outside", dir_ / c.link);

    EvidenceFiles files(dir_);
    const auto written = files.add(c.below, c.name, "EVIDENCE");
    ASSERT_FALSE(written) << c.link;
    EXPECT_EQ(written.error().full_text(), "writing " + (dir_ / c.below / c.name).string() + ": " +
                                               quoted((dir_ / c.link).string()) +
                                               " is a symbolic link, not a directory")
        << c.link;
    EXPECT_EQ(fs::read_symlink(dir_ / c.link), root_ / "outside") << c.link;
    EXPECT_EQ(read(dir_ / "notes.tmp"), "user's");
    std::vector<fs::path> outside;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "outside"))
      outside.push_back(e.path());
    EXPECT_EQ(outside, std::vector<fs::path>{root_ / "outside" / "mine.txt"}) << c.link;
    EXPECT_EQ(read(root_ / "outside" / "mine.txt"), "mine");
    EXPECT_FALSE(files.make_directory(c.link)) << c.link;
  }
}

// A name from the answer that meets something already on disk takes the first free variant
// beside it; what was there (a file, a link, a dangling link, a directory) stays as it was, and
// so does every other file around it (a "{name}.tmp" included).
TEST_F(EvidenceDir, ANameFromTheAnswerNeverReplacesWhatIsOnDisk) {
  const auto outside_file = root_ / "outside" / "secret.txt";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
    const char* written;
  } cases[] = {
      {"network.json", [](const fs::path& p) { std::ofstream(p) << "mine"; }, "network-2.json"},
      {"network.json", [&](const fs::path& p) { fs::create_symlink(outside_file, p); },
       "network-2.json"},
      {"network.json", [&](const fs::path& p) { fs::create_symlink(root_ / "none", p); },
       "network-2.json"},
      {"network.json", [](const fs::path& p) { fs::create_directory(p); }, "network-2.json"},
      {"frames/0007.jpg", [](const fs::path& p) { std::ofstream(p) << "mine"; },
       "frames/0007-2.jpg"},
      {".profile", [](const fs::path& p) { std::ofstream(p) << "mine"; }, ".profile-2"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "frames");
    { std::ofstream(outside_file) << "keep"; }
    { std::ofstream(dir_ / (std::string(c.name) + ".tmp")) << "user's tmp"; }
    const fs::path planted = dir_ / c.name;
    c.plant(planted);
    const auto before = fs::symlink_status(planted).type();

    EvidenceFiles files(dir_);
    const auto written = files.add({}, c.name, "NEW");
    ASSERT_TRUE(written) << written.error().full_text();
    EXPECT_EQ(*written, dir_ / c.written) << c.name;
    EXPECT_EQ(read(*written), "NEW");
    EXPECT_EQ(fs::symlink_status(planted).type(), before) << c.name;
    if (before == fs::file_type::regular) {
      EXPECT_EQ(read(planted), "mine");
    }
    EXPECT_EQ(read(dir_ / (std::string(c.name) + ".tmp")), "user's tmp") << c.name;
    EXPECT_EQ(read(outside_file), "keep");
    EXPECT_FALSE(fs::exists(root_ / "none"));
    // A second item of the name in the same command takes the next free one.
    const auto again = files.add({}, c.name, "AGAIN");
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *written);
    EXPECT_EQ(read(*written), "NEW");
  }
}

TEST_F(EvidenceDir, TrialOutputWritesPartsAndTheResultWithoutThem) {
  const auto result = json::parse(R"({"result":"passed","evidence":[
      {"part":"step-2.json","data":"eyJhIjoxfQ==","text":"a is 1"},
      {"part":"..\\..\\shot.png","data":"UE5H"},
      {"part":"notes.json","text":"kept in the result"},
      {"part":"a.json.json","data":"","text":"t"},
      {"part":"..","data":"eA=="},
      {"part":"odd","data":5,"text":"stays"}]})");
  const auto written = write_try_output(dir_, result);
  ASSERT_TRUE(written) << written.error().full_text();
  EXPECT_EQ(written->written,
            (std::vector<fs::path>{dir_ / "result.json", dir_ / "step-2.json", dir_ / "step-2.txt",
                                   dir_ / "shot.png", dir_ / "a.json.json", dir_ / "a.txt",
                                   dir_ / "evidence"}));
  EXPECT_EQ(read(dir_ / "step-2.json"), R"({"a":1})");
  EXPECT_EQ(read(dir_ / "step-2.txt"), "a is 1");
  EXPECT_EQ(read(dir_ / "shot.png"), "PNG");
  EXPECT_EQ(read(dir_ / "a.json.json"), "");
  const auto saved = read(dir_ / "result.json");
  EXPECT_EQ(saved.back(), '\n');
  // Each part written names its file in the directory; the others keep the answer's text.
  EXPECT_EQ(json::parse(saved), json::parse(R"({"result":"passed","evidence":[
      {"part":"step-2.json"},
      {"part":"shot.png"},
      {"part":"notes.json","text":"kept in the result"},
      {"part":"a.json.json"},
      {"part":"evidence"},
      {"part":"odd","text":"stays"}]})"));
  // The document handed back, which the printed result is made from, is the one written.
  EXPECT_EQ(written->document, json::parse(saved));
  EXPECT_EQ(read(dir_ / "evidence"), "x");
  EXPECT_EQ(fs::directory_iterator(root_ / "outside"), fs::directory_iterator());
}

TEST_F(EvidenceDir, TrialPartsThatNameNoFileOrTheResultAreEachKeptApart) {
  using namespace std::string_literals;
  // Each part's bytes are its position, so every file can be told by what it holds.
  const std::vector<std::string> parts = {"result.json", "a/b", "..",         "x\0y"s,
                                          "b",           "",    "result.json"};
  const char* digits[] = {"MA==", "MQ==", "Mg==", "Mw==", "NA==", "NQ==", "Ng=="};  // "0".."6"
  json result = {{"result", "failed"}, {"evidence", json::array()}};
  for (std::size_t i = 0; i < parts.size(); ++i)
    result["evidence"].push_back({{"part", parts[i]}, {"data", digits[i]}});
  result["evidence"][0]["text"] = "the part's text";
  const auto written = write_try_output(dir_, result);
  ASSERT_TRUE(written) << written.error().full_text();
  EXPECT_EQ(
      written->written,
      (std::vector<fs::path>{dir_ / "result.json", dir_ / "result-2.json", dir_ / "result-2.txt",
                             dir_ / "b", dir_ / "evidence", dir_ / "evidence-2", dir_ / "b-2",
                             dir_ / "evidence-3", dir_ / "result-3.json"}));
  // Every path listed once, and each holds what was written there.
  const std::vector<std::string> held = {"0", "the part's text", "1", "2", "3", "4", "5", "6"};
  for (std::size_t i = 0; i < held.size(); ++i)
    EXPECT_EQ(read(written->written[i + 1]), held[i]) << i;
  const json saved = json::parse(read(dir_ / "result.json"));
  EXPECT_EQ(saved["result"], "failed");
  EXPECT_EQ(saved["evidence"].size(), parts.size());
  // Each part names the file that holds its bytes.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = saved["evidence"][i]["part"];
    EXPECT_EQ(read(dir_ / name), std::to_string(i)) << i;
  }
  EXPECT_EQ(saved["evidence"][0], json({{"part", "result-2.json"}}));
}

TEST_F(EvidenceDir, TrialPartsLeaveTheFilesAlreadyInTheDirectory) {
  fs::create_directories(dir_);
  const std::map<std::string, std::string> mine = {{"shot.png", "my picture"},
                                                   {"shot.png.tmp", "my temporary"},
                                                   {"step.txt", "my notes"},
                                                   {"result-2.json", "an older result"}};
  for (const auto& [name, text] : mine) std::ofstream(dir_ / name) << text;
  const auto result = json::parse(R"({"result":"passed","evidence":[
      {"part":"shot.png","data":"UE5H"},
      {"part":"step.json","data":"e30=","text":"step text"},
      {"part":"result.json","data":"e30="}]})");
  const auto written = write_try_output(dir_, result);
  ASSERT_TRUE(written) << written.error().full_text();
  EXPECT_EQ(written->written,
            (std::vector<fs::path>{dir_ / "result.json", dir_ / "shot-2.png", dir_ / "step-2.json",
                                   dir_ / "step-2.txt", dir_ / "result-3.json"}));
  for (const auto& [name, text] : mine) EXPECT_EQ(read(dir_ / name), text) << name;
  EXPECT_EQ(read(dir_ / "shot-2.png"), "PNG");
  EXPECT_EQ(read(dir_ / "step-2.txt"), "step text");
  EXPECT_EQ(read(dir_ / "result-3.json"), "{}");
  EXPECT_EQ(json::parse(read(dir_ / "result.json"))["evidence"], json::parse(R"([
      {"part":"shot-2.png"},{"part":"step-2.json"},{"part":"result-3.json"}])"));
  // The result document is the command's own: a second try replaces it, and the parts of the
  // second try take names of their own again.
  ASSERT_TRUE(write_try_output(dir_, json::parse(R"({"result":"failed"})")));
  EXPECT_EQ(json::parse(read(dir_ / "result.json")), json::parse(R"({"result":"failed"})"));
  EXPECT_EQ(read(dir_ / "shot-2.png"), "PNG");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, mine.size() + 5);  // no temporary file stays behind
}

// A part's text goes beside the file its data took, under that file's name, whichever of the two
// names the user's files hold; "result.json" names that file. A variant of a name as long as the
// file system takes is cut so that its text's name fits too.
TEST_F(EvidenceDir, ATrialPartsTextFollowsTheNameItsFileTook) {
  const std::string stem(247, 's');
  const struct {
    std::string part;
    std::vector<std::string> mine;  // the user's files
    std::string file, text;         // where the part and its text go
  } cases[] = {
      {"step.json", {}, "step.json", "step.txt"},
      {"step.json", {"step.json"}, "step-2.json", "step-2.txt"},
      {"step.json", {"step.txt"}, "step-2.json", "step-2.txt"},
      {"step.json", {"step.txt", "step-2.json"}, "step-3.json", "step-3.txt"},
      {"step.json", {"step-2.txt", "step.json"}, "step-3.json", "step-3.txt"},
      {"a.json.json", {"a.txt"}, "a.json-2.json", "a.json-2.txt"},
      {"../shot.png", {"shot.png"}, "shot-2.png", "shot-2.png.txt"},
      {"result.json", {}, "result-2.json", "result-2.txt"},
      {stem + ".png",
       {stem + ".png"},
       stem.substr(0, 245) + "-2.png",
       stem.substr(0, 245) + "-2.png.txt"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& name : c.mine) std::ofstream(dir_ / name) << "mine";
    const auto written = write_try_output(
        dir_, json{{"evidence", {{{"part", c.part}, {"data", "UE5H"}, {"text", "its text"}}}}});
    ASSERT_TRUE(written) << c.part << ": " << written.error().full_text();
    EXPECT_EQ(written->written,
              (std::vector<fs::path>{dir_ / "result.json", dir_ / c.file, dir_ / c.text}))
        << c.part;
    EXPECT_EQ(read(dir_ / c.file), "PNG") << c.part;
    EXPECT_EQ(read(dir_ / c.text), "its text") << c.part;
    EXPECT_EQ(json::parse(read(dir_ / "result.json")), json({{"evidence", {{{"part", c.file}}}}}))
        << c.part;
    for (const auto& name : c.mine) EXPECT_EQ(read(dir_ / name), "mine") << c.part;
  }
}

// Tried twice into one directory that holds a file of the user's at a part's name: after each
// try, every part "result.json" names holds that try's bytes and its text that try's text; the
// first try's files and the user's stay as they were.
TEST_F(EvidenceDir, EachTrysResultNamesItsOwnFiles) {
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "screenshot.png") << "the user's picture"; }
  std::set<fs::path> earlier;
  // Each try's picture and step in Base64: "{run} picture", "{run} step".
  const struct {
    std::string run, picture, step;
  } runs[] = {{"first", "Zmlyc3QgcGljdHVyZQ==", "Zmlyc3Qgc3RlcA=="},
              {"second", "c2Vjb25kIHBpY3R1cmU=", "c2Vjb25kIHN0ZXA="}};
  for (const auto& [run, picture, step_data] : runs) {
    const auto result = json{{"result", "failed"},
                             {"evidence",
                              {{{"part", "screenshot.png"}, {"data", picture}},
                               {{"part", "step-1.json"}, {"data", step_data}, {"text", run}}}}};
    const auto written = write_try_output(dir_, result);
    ASSERT_TRUE(written) << written.error().full_text();
    const json saved = json::parse(read(dir_ / "result.json"));
    ASSERT_EQ(saved["evidence"].size(), 2u);
    const std::string shot = saved["evidence"][0]["part"], step = saved["evidence"][1]["part"];
    EXPECT_EQ(read(dir_ / shot), run + " picture") << run;
    EXPECT_EQ(read(dir_ / step), run + " step") << run;
    EXPECT_EQ(read(dir_ / trial_text_file_name(step)), run) << run;
    EXPECT_EQ(written->written,
              (std::vector<fs::path>{dir_ / "result.json", dir_ / shot, dir_ / step,
                                     dir_ / trial_text_file_name(step)}))
        << run;
    for (const auto& path : std::span(written->written).subspan(1))
      EXPECT_TRUE(earlier.insert(path).second) << path;
  }
  EXPECT_EQ(read(dir_ / "screenshot.png"), "the user's picture");
  EXPECT_EQ(read(dir_ / "screenshot-2.png"), "first picture");
  EXPECT_EQ(read(dir_ / "step-1.json"), "first step");
  EXPECT_EQ(read(dir_ / "step-1.txt"), "first");
}

TEST_F(EvidenceDir, BadBase64StopsBeforeTheResultDocument) {
  const auto result = json::parse(R"({"evidence":[{"part":"a.png","data":"UE5H"},
                                                   {"part":"b.png","data":"UE 5"}]})");
  const auto written = write_try_output(dir_, result);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().full_text(), "base64 does not decode: invalid symbol at 2");
  EXPECT_TRUE(fs::exists(dir_ / "a.png"));
  EXPECT_FALSE(fs::exists(dir_ / "result.json"));
}

TEST_F(EvidenceDir, ResultJsonLinkIsReplacedNotFollowed) {
  fs::create_directories(dir_);
  const auto outside_file = root_ / "outside" / "package.json";
  { std::ofstream(outside_file) << "{}"; }
  fs::create_symlink(outside_file, dir_ / "result.json");
  ASSERT_TRUE(write_try_output(dir_, json::parse(R"({"result":"failed"})")));
  EXPECT_EQ(read(outside_file), "{}");
  EXPECT_FALSE(fs::is_symlink(dir_ / "result.json"));
}

}  // namespace
}  // namespace ov::test
