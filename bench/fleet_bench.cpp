// `hosts` on a large fleet: 50 pages of 1,000 hosts gathered through the paging of the API layer
// and rendered as one table; one iteration is 50,000 hosts.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ov/commands/cmds/fleet/hosts.hpp"
#include "ov/commands/paging.hpp"
#include "ov/core/json_text.hpp"
#include "counting_writer.hpp"

namespace {

constexpr int pages = 50;
constexpr int hosts_per_page = 1000;

// Answers the n-th GET with the n-th page, by the cursor in its query.
class PagedHosts final : public ov::api::Transport {
 public:
  PagedHosts() {
    for (int p = 0; p < pages; ++p) {
      nlohmann::json items = nlohmann::json::array();
      for (int i = 0; i < hosts_per_page; ++i) {
        const int n = p * hosts_per_page + i;
        items.push_back({{"name", "host-" + std::to_string(n) + ".eu-west.example.net"},
                         {"kind", n % 7 == 0 ? "pod" : "server"},
                         {"owner", n % 3 == 0 ? nlohmann::json(nullptr) : nlohmann::json("ops")},
                         {"last_seen_at", "2026-03-01T10:20:30.123456+02:00"},
                         {"labels", {{"env", "prod"}, {"tier", "web"}, {"zone", "eu-west-1a"}}}});
      }
      nlohmann::json page = {{"items", std::move(items)}};
      page["next_cursor"] = p + 1 < pages ? nlohmann::json("p" + std::to_string(p + 1)) : nullptr;
      bodies_.push_back(ov::json::to_compact(page));
    }
  }
  std::optional<std::string> server() const override { return "https://bench.test"; }
  ov::Result<ov::api::ApiResponse> send(ov::api::ApiRequest request) override {
    const auto at = request.path.find("cursor=p");
    const std::size_t page = at == std::string::npos ? 0 : std::stoul(request.path.substr(at + 8));
    return ov::api::ApiResponse{{}, bodies_.at(page), 200};
  }

 private:
  std::vector<std::string> bodies_;
};

using ov::bench::CountingWriter;

void BM_HostsFiftyPages(benchmark::State& state) {
  ov::CommandContext ctx;
  ctx.transport = std::make_shared<PagedHosts>();
  ctx.out = std::make_unique<CountingWriter>();
  ctx.err = std::make_unique<CountingWriter>();
  for (auto _ : state) {
    auto code = ov::fleet::run_hosts(ctx, ov::cli::HostsArgs{});
    if (!code || *code != 0) state.SkipWithError("hosts failed");
  }
  state.SetItemsProcessed(state.iterations() * pages * hosts_per_page);
}
BENCHMARK(BM_HostsFiftyPages)->Unit(benchmark::kMillisecond);

// The gathering alone (reading and joining the pages), to tell it from the rendering.
void BM_HostsGatherOnly(benchmark::State& state) {
  PagedHosts transport;
  for (auto _ : state) {
    auto all = ov::api::list_all(transport, "/api/v1/hosts");
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(state.iterations() * pages * hosts_per_page);
}
BENCHMARK(BM_HostsGatherOnly)->Unit(benchmark::kMillisecond);

}  // namespace
