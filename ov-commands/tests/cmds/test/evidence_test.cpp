#include "ov/commands/cmds/test/evidence.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/core/file_io.hpp"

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

TEST(TrialPartFileName, TakesTheLastComponentOfEitherSeparator) {
  const struct {
    const char* part;
    const char* name;
  } cases[] = {
      {"step-2.json", "step-2.json"},
      {"../../x.png", "x.png"},
      {"..\\..\\x.png", "x.png"},
      {"a/b\\c.txt", "c.txt"},
      {"..", ""},
      {"a/.", ""},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trial_part_file_name(c.part), c.name) << c.part;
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

  const auto written = download_evidence(c.ctx, "run 1/x", run, dir_);
  ASSERT_TRUE(written) << written.error().full_text();
  EXPECT_EQ(*written, (std::vector<fs::path>{dir_ / "frames/0007.jpg", dir_ / "network.json",
                                             dir_ / "3-screenshot.png", dir_ / "network.json"}));
  ASSERT_EQ(transport->requests.size(), 4u);
  EXPECT_EQ(transport->requests[0].path, "/api/v1/test-runs/run%201%2Fx/evidence/7");
  EXPECT_EQ(transport->requests[3].path, "/api/v1/test-runs/run%201%2Fx/evidence/2");
  EXPECT_EQ(read(dir_ / "frames/0007.jpg"), "FRAME");
  EXPECT_EQ(read(dir_ / "network.json"), "[2]");  // the later item of a kind stays
}

TEST_F(EvidenceDir, RunWithoutEvidenceStillMakesTheDirectory) {
  testing::CapturedContext c;
  c.ctx.transport = std::make_shared<testing::FakeTransport>();
  const auto written = download_evidence(c.ctx, "r", json::parse(R"({"id":"r"})"), dir_);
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
  EXPECT_FALSE(download_evidence(c.ctx, "r", run, dir_));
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
  const auto written = download_evidence(c.ctx, "r", run, dir_);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().full_text().find("is a symbolic link, not a directory"),
            std::string::npos);
  // The link at network.json was replaced by the file, not written through.
  EXPECT_FALSE(fs::is_symlink(dir_ / "network.json"));
  EXPECT_EQ(read(dir_ / "network.json"), "NET");
  EXPECT_EQ(read(outside_file), "keep");
  EXPECT_FALSE(fs::exists(root_ / "outside" / "0007.jpg"));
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
  EXPECT_EQ(*written,
            (std::vector<fs::path>{dir_ / "result.json", dir_ / "step-2.json", dir_ / "step-2.txt",
                                   dir_ / "shot.png", dir_ / "a.json.json", dir_ / "a.txt"}));
  EXPECT_EQ(read(dir_ / "step-2.json"), R"({"a":1})");
  EXPECT_EQ(read(dir_ / "step-2.txt"), "a is 1");
  EXPECT_EQ(read(dir_ / "shot.png"), "PNG");
  EXPECT_EQ(read(dir_ / "a.json.json"), "");
  const auto saved = read(dir_ / "result.json");
  EXPECT_EQ(saved.back(), '\n');
  EXPECT_EQ(json::parse(saved), json::parse(R"({"result":"passed","evidence":[
      {"part":"step-2.json"},
      {"part":"..\\..\\shot.png"},
      {"part":"notes.json","text":"kept in the result"},
      {"part":"a.json.json"},
      {"part":"..","data":"eA=="},
      {"part":"odd","text":"stays"}]})"));
  EXPECT_EQ(fs::directory_iterator(root_ / "outside"), fs::directory_iterator());
}

TEST_F(EvidenceDir, TrialPartNamedResultJsonIsReplacedByTheResult) {
  const auto result = json::parse(R"({"evidence":[{"part":"result.json","data":"eA=="}]})");
  const auto written = write_try_output(dir_, result);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (std::vector<fs::path>{dir_ / "result.json", dir_ / "result.json"}));
  EXPECT_EQ(json::parse(read(dir_ / "result.json")),
            json::parse(R"({"evidence":[{"part":"result.json"}]})"));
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
