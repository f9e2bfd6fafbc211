#pragma once
// `agent enroll` run as the built program against the fake platform as the agent listener over
// HTTPS, for the process tests of enrolment.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform_process.hpp"
#include "scratch_files.hpp"

namespace ov::testing {

inline constexpr const char* enrol_token = "ove_SENTINEL_enrolment";

class EnrollFixture : public PlatformProcessTest {
 protected:
  // `agent enroll` with these arguments, the token, the listener and the host name.
  test::ProcessResult enroll(std::vector<std::string> args, bool json = false) {
    std::vector<std::string> all = {"agent", "enroll"};
    if (json) all.insert(all.begin(), {"--output", "json"});
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(),
               {"--token", enrol_token, "--agent-url", platform_.url(), "--hostname", "h1"});
    return run(all);
  }

  // The one enrolment request, checked for what every enrolment sends.
  RecordedRequest the_enrolment(const std::string& kind) {
    const auto requests = take_requests();
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty()) return {};
    const auto& r = requests.front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/agent/v1/" + kind + "/enroll");
    EXPECT_EQ(r.header("authorization"), std::string("Bearer ") + enrol_token);
    EXPECT_EQ(r.header("accept"), "application/json");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("idempotency-key"), std::nullopt);
    return r;
  }

  // Every file under HOME is free of the enrolment token.
  void expect_token_nowhere_else() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
      if (!entry.is_regular_file()) continue;
      EXPECT_EQ(read_scratch_file(entry.path()).find(enrol_token), std::string::npos)
          << entry.path();
    }
  }

  std::filesystem::path root() const { return work() / "root"; }
};

}  // namespace ov::testing
