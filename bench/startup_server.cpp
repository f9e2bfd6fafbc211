// The loopback server of bench/startup.sh: answers GET /api/v1/agents with one page of 200
// agents over plain HTTP, so `orvellectl agents` and curl can be timed on the same request.
// Prints its URL on a line of its own, then serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "fake_platform.hpp"
#include "ov/core/json_text.hpp"

namespace {

constexpr int agent_count = 200;

std::string agents_page() {
  static constexpr const char* kinds[] = {"telegraf", "vector", "orvelle-agent", "alloy"};
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < agent_count; ++i) {
    items.push_back({{"host_name", "host-" + std::to_string(i) + ".eu-west.example.net"},
                     {"kind", kinds[i % 4]},
                     {"version", "1.30." + std::to_string(i % 5)},
                     {"health", i % 17 == 0 ? "degraded" : "healthy"},
                     {"sync", i % 11 == 0 ? "drifted" : "in-sync"},
                     {"desired", {{"revision", 40 + i % 3}}},
                     {"applied", {{"revision", 40 + i % 2}}},
                     {"pending_approval", i % 23 == 0},
                     {"quarantined", false}});
  }
  return ov::json::to_compact({{"items", std::move(items)}, {"next_cursor", nullptr}});
}

}  // namespace

int main() {
  // The signals are taken by sigwait below, also in the server's threads, which inherit the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  ov::testing::FakePlatform server(ov::testing::FakePlatform::Options{.tls = false});
  server.on("GET", "/api/v1/agents", ov::testing::json_answer(agents_page()));
  std::printf("%s\n", server.url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
