#pragma once
// A scratch directory, the fake platform and helpers to serve revisions as the archives the API
// delivers, for the process tests of the working-copy and change-set commands.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "archive_writer.hpp"
#include "fake_platform.hpp"
#include "process_runner.hpp"
#include "scratch_files.hpp"

namespace ov::testing {

class WorkcopyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("ov-wcp-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    work_ = home_ / "work";
    std::filesystem::create_directories(work_);
    files_ = write_pki(platform_.pki(), home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // The program's options: its own HOME, the fake platform, and `cwd` (default: the scratch
  // directory).
  test::ProcessOptions options(std::vector<std::string> args,
                               const std::filesystem::path& cwd = {}) const {
    test::ProcessOptions o;
    o.args = std::move(args);
    o.cwd = (cwd.empty() ? work_ : cwd).string();
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()},
             {"ORVELLECTL_SERVER", platform_.url()},
             {"ORVELLECTL_TOKEN", "ovt_process_test"},
             {"ORVELLECTL_CA_CERT", files_.ca_cert.string()}};
    return o;
  }

  test::ProcessResult run(std::vector<std::string> args,
                          const std::filesystem::path& cwd = {}) const {
    return test::run_process(ORVELLECTL_BIN, options(std::move(args), cwd));
  }

  // `run` as a user's program runs even when the tests run as root: without the power to pass
  // over file permissions (through util-linux's setpriv), so that a folder without write
  // permission stops a write and a file without read permission a read.
  test::ProcessResult run_unprivileged(std::vector<std::string> args,
                                       const std::filesystem::path& cwd = {}) const {
    if (::geteuid() != 0) return run(std::move(args), cwd);
    args.insert(args.begin(),
                {"--bounding-set=-dac_override,-dac_read_search", "--", ORVELLECTL_BIN});
    return test::run_process("/usr/bin/setpriv", options(std::move(args), cwd));
  }

  // An empty folder that no unprivileged write can enter: where a move writes into it after its
  // swap, the move stops there, unfinished, as at a full disk.
  static void block_writes(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec,
        std::filesystem::perm_options::replace);
  }

  void serve_latest(std::int64_t revision) {
    platform_.on("GET", "/api/v1/spec/revisions/latest",
                 json_answer(nlohmann::json{{"revision", revision}}.dump()));
  }
  void serve_revision(std::int64_t revision, const std::map<std::string, std::string>& files) {
    platform_.on("GET", "/api/v1/spec/revisions/" + std::to_string(revision) + "/archive",
                 Answer{200, {{"content-type", "application/gzip"}}, archive_of(files)});
  }

  // A working copy "wc" below the scratch directory, pulled at the revision.
  void pull_fixture(std::int64_t revision, const std::map<std::string, std::string>& files) {
    serve_revision(revision, files);
    const auto r = run({"spec", "pull", "wc", "--revision", std::to_string(revision)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Every file and link below `dir` by its path there, with its bytes or its target.
  static std::map<std::string, std::string> disk(const std::filesystem::path& dir) {
    return scratch_tree(dir);
  }

  FakePlatform platform_;
  std::filesystem::path home_, work_;
  PkiFiles files_;
};

}  // namespace ov::testing
