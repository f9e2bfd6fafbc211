#pragma once
// A fixture for process tests of remote commands: a temporary HOME, the fake platform over HTTPS
// and the environment that points the program at it. For the process tests, which define
// ORVELLECTL_BIN.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "process_runner.hpp"

namespace ov::testing {

class PlatformProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("ov-process-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(home_);
    files_ = write_pki(platform_.pki(), home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // The options of a run in the temporary HOME, with standard input as given.
  test::ProcessOptions options(std::vector<std::string> args, std::string input = {}) const {
    test::ProcessOptions o;
    o.args = std::move(args);
    o.input = std::move(input);
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()},
             {"ORVELLECTL_SERVER", platform_.url()},
             {"ORVELLECTL_TOKEN", "ovt_process_test"},
             {"ORVELLECTL_CA_CERT", files_.ca_cert.string()}};
    return o;
  }

  test::ProcessResult run(std::vector<std::string> args, std::string input = {}) const {
    return test::run_process(ORVELLECTL_BIN, options(std::move(args), std::move(input)));
  }

  // The requests received since the last call, and forgets them.
  std::vector<RecordedRequest> take_requests() {
    auto requests = platform_.requests();
    platform_.clear_requests();
    return requests;
  }

  FakePlatform platform_;
  std::filesystem::path home_;
  PkiFiles files_;
};

}  // namespace ov::testing
