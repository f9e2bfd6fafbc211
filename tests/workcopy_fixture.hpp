#pragma once
// A scratch directory, the fake platform and helpers to serve revisions as the archives the API
// delivers, for the process tests of the working-copy and change-set commands.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_platform.hpp"
#include "process_runner.hpp"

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

  // A gzip-compressed tar archive of the files.
  static std::string archive_of(const std::map<std::string, std::string>& files) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    std::string out;
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* client, const void* buffer, size_t n) -> la_ssize_t {
          static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), n);
          return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& [path, data] : files) {
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, path.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
      archive_write_header(a, e);
      archive_write_data(a, data.data(), data.size());
      archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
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

  FakePlatform platform_;
  std::filesystem::path home_, work_;
  PkiFiles files_;
};

}  // namespace ov::testing
