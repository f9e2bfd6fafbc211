#pragma once
// The frame of a process test against the fake platform over HTTPS: a scratch HOME with its
// XDG directories and a working directory, the platform's CA in a file, and the environment
// that points the built program at the platform with a token.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "process_runner.hpp"

namespace ov::testing {

// A condition for `interrupt_when`: the platform has received a request of this method whose
// raw target begins with `target_prefix` (a request it may still be holding).
inline std::function<bool(const test::ProcessResult&)> once_requested(const FakePlatform& platform,
                                                                      std::string method,
                                                                      std::string target_prefix) {
  return [&platform, method = std::move(method),
          prefix = std::move(target_prefix)](const test::ProcessResult&) {
    for (const auto& r : platform.requests())
      if (r.method == method && r.target.starts_with(prefix)) return true;
    return false;
  };
}

class PlatformProcessTest : public ::testing::Test {
 protected:
  static constexpr const char* token = "ovt_process_test";

  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("ov-process-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(work());
    files_ = write_pki(platform_.pki(), home_ / "pki");
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // The options of a run of the program with these arguments, in the working directory.
  test::ProcessOptions options(std::vector<std::string> args) const {
    test::ProcessOptions o;
    o.args = std::move(args);
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()},
             {"ORVELLECTL_SERVER", platform_.url()},
             {"ORVELLECTL_TOKEN", token},
             {"ORVELLECTL_CA_CERT", files_.ca_cert.string()}};
    o.cwd = work().string();
    return o;
  }
  test::ProcessResult run(std::vector<std::string> args) const {
    return test::run_process(ORVELLECTL_BIN, options(std::move(args)));
  }
  // The same with this text on standard input.
  test::ProcessResult run(std::vector<std::string> args, std::string input) const {
    auto o = options(std::move(args));
    o.input = std::move(input);
    return test::run_process(ORVELLECTL_BIN, o);
  }

  // The requests received since the last call, which are then forgotten.
  std::vector<RecordedRequest> take_requests() {
    auto requests = platform_.requests();
    platform_.clear_requests();
    return requests;
  }

  // The child's working directory, inside HOME.
  std::filesystem::path work() const { return home_ / "work"; }

  FakePlatform platform_;
  std::filesystem::path home_;
  PkiFiles files_;
};

}  // namespace ov::testing
