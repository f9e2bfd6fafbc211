// Ctrl-C while a command listens for it abandons a transfer under way.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "fake_platform.hpp"
#include "ov/app/http_transport.hpp"

namespace ov::http {
namespace {

// The sleeper's sleeps return at once, and interrupted() reports a flag that the test sets between
// requests.
class FlagSleeper : public Sleeper {
 public:
  bool sleep_for(std::chrono::milliseconds) override { return true; }
  bool interrupted() override { return flag; }
  std::atomic<bool> flag = false;
};

TEST(TransportInterrupt, CtrlCAbandonsTheTransfer) {
  testing::FakePlatform platform;
  char pattern[] = "/tmp/ov-intr-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const auto files = testing::write_pki(platform.pki(), dir);
  // The /slow route answers only after 1.5 s, which leaves time for the raised flag to be seen
  // before the body arrives; /fast answers at once.
  platform.on("GET", "/slow", testing::Answer{200, {}, "late", std::chrono::milliseconds(1500)});
  platform.on("GET", "/fast", testing::Answer{200, {}, "ok", {}});

  auto transport = build_transport(platform.url(), "ovt_x", files.ca_cert);
  ASSERT_TRUE(transport.has_value());
  auto sleeper = std::make_shared<FlagSleeper>();
  (*transport)->set_sleeper(sleeper);

  // The first request runs while the flag is clear, which shows that the transport itself works.
  api::ApiRequest request;
  request.path = "/fast";
  auto ok = (*transport)->send(request);
  ASSERT_TRUE(ok.has_value()) << ok.error().full_text();
  EXPECT_EQ(ok->body, "ok");

  // Once the flag is set, the slow request must fail, with error text that begins with the method,
  // the full URL and a colon.
  sleeper->flag = true;
  request.path = "/slow";
  auto abandoned = (*transport)->send(request);
  ASSERT_FALSE(abandoned.has_value());
  EXPECT_TRUE(abandoned.error().full_text().starts_with("GET " + platform.url() + "/slow: "))
      << abandoned.error().full_text();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ov::http
