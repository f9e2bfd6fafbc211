// The rebase command in process, on a transport that lets a test change the disk while the
// revision is downloaded, so that the write of the record fails after the snapshot swap.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "cmds/invocation.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "workcopy/archive_writer.hpp"

namespace ov::workcopy {
namespace {

namespace fs = std::filesystem;

// Answers in order as FakeTransport does; runs `on_archive` once, when an archive is asked for.
class TamperingTransport : public testing::FakeTransport {
 public:
  Result<api::ApiResponse> send(api::ApiRequest request) override {
    if (request.path.ends_with("/archive") && on_archive) std::exchange(on_archive, nullptr)();
    return FakeTransport::send(std::move(request));
  }
  std::function<void()> on_archive;
};

// `rebase` run in `cwd`, with the latest revision and its archive answered.
struct RebaseRun : testing::Invocation {
  RebaseRun(const fs::path& cwd, std::int64_t latest, const SpecTree& tree)
      : Invocation("rebase") {
    transport = tampering;
    c.ctx.transport = tampering;
    c.ctx.cwd = cwd;
    std::vector<testing::Entry> entries;
    for (const auto& [path, bytes] : tree) entries.emplace_back(path, bytes);
    tampering->answer(200, "{\"revision\":" + std::to_string(latest) + "}")
        .answer(200, testing::make_archive(entries));
  }
  int run() { return execute(cli::Rebase{}); }
  std::shared_ptr<TamperingTransport> tampering = std::make_shared<TamperingTransport>();
};

class RebaseRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ov-rebase-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string get(const fs::path& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void put(const fs::path& rel, const std::string& text) const {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }

  fs::path root_;
};

// A rebase whose record cannot be written after the swap (a full disk) fails; the next rebase
// must find the working copy at the revision its snapshot holds, and never call the conflict
// blocks the first one wrote a clean rebase.
TEST_F(RebaseRecord, RecordFailingAfterTheSwapLeavesNoCleanRebaseOverConflictBlocks) {
  const SpecTree one = {{"a.toml", "v = 1\nn = 1\n"}, {"b.toml", "x = 1\n"}};
  const SpecTree two = {{"a.toml", "v = 2\nn = 1\n"}, {"b.toml", "x = 2\n"}};
  ASSERT_TRUE(write_pulled_tree(root_, 1, one));
  put("a.toml", "v = 3\nn = 1\n");
  const std::string old_record = get(".orvelle/base.json");

  RebaseRun first(root_, 2, two);
  first.tampering->on_archive = [&] {
    fs::remove(root_ / ".orvelle/base.json");
    put(".orvelle/base.json/blocker", "x");
  };
  EXPECT_EQ(first.run(), 1) << first.c.out;
  EXPECT_NE(first.c.err, "");
  EXPECT_NE(get("a.toml").find("<<<<<<< working copy\n"), std::string::npos);
  // The failed write left the old record, as a full disk leaves it.
  fs::remove_all(root_ / ".orvelle/base.json");
  put(".orvelle/base.json", old_record);

  RebaseRun second(root_, 2, two);
  const int code = second.run();
  EXPECT_FALSE(code == 0 && second.c.out.starts_with("rebased"))
      << "a clean rebase over conflict blocks: " << second.c.out;
  EXPECT_EQ(code, 0) << second.c.err;
  EXPECT_EQ(second.c.out, "already at the latest revision r2\n");
  EXPECT_EQ(get(".orvelle/base.json"), "{\n  \"revision\": 2\n}\n");
  const WorkCopy wc{root_, {2, std::nullopt}};
  EXPECT_EQ(*read_base_tree(wc), two);
  EXPECT_EQ(get("b.toml"), "x = 2\n");
}

}  // namespace
}  // namespace ov::workcopy
