// `suite list` over 200 Suites with test selectors and 2,000 Tests (the Test files' labels are
// loaded once per command, not once per Suite), and the progress text of a 5,000-case run
// polled 100 times while its cases finish.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ov/commands/cmds/suite/suites.hpp"
#include "ov/commands/output/suite_progress.hpp"
#include "ov/core/json_text.hpp"
#include "counting_writer.hpp"

namespace {

constexpr int suite_count = 200;
constexpr int test_count = 2000;

std::string object(const std::string& kind, const std::string& name, const std::string& labels,
                   const std::string& spec) {
  return "apiVersion = \"v1\"\nkind = \"" + kind + "\"\n[metadata]\nname = \"" + name +
         "\"\nowner = \"team\"\nlabels = {" + labels + "}\n" + spec;
}

nlohmann::json listing(const std::string& dir, int count, auto content) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    const std::string name = dir.substr(0, dir.size() - 2) + "-" + std::to_string(i);
    items.push_back({{"path", dir + name + ".toml"}, {"name", name}, {"owner", "team"},
                     {"content", content(name, i)}});
  }
  return {{"revision", 42}, {"items", std::move(items)}};
}

// Answers the Suite listing, then the Test listing, by the kind in the query.
class Listings final : public ov::api::Transport {
 public:
  Listings() {
    suites_ = ov::json::to_compact(listing("suites/", suite_count, [](const std::string& name, int i) {
      return object("Suite", name, "", "[spec]\ntests = [\"tests-" + std::to_string(i) +
                                           "*\"]\ntestSelector = {matchLabels = {area = \"a" +
                                           std::to_string(i % 20) + "\"}}\n");
    }));
    tests_ = ov::json::to_compact(listing("tests/", test_count, [](const std::string& name, int i) {
      return object("Test", name, "area = \"a" + std::to_string(i % 20) + "\"",
                    "[spec]\ntimeout = \"1m\"\nscript = \"x\"\n"
                    "browser = {startUrl = \"https://a.example/\"}\n");
    }));
  }
  std::optional<std::string> server() const override { return "https://bench.test"; }
  ov::Result<ov::api::ApiResponse> send(ov::api::ApiRequest request) override {
    const bool suites = request.path.find("kind=Suite") != std::string::npos;
    return ov::api::ApiResponse{{}, suites ? suites_ : tests_, 200};
  }

 private:
  std::string suites_, tests_;
};

using ov::bench::CountingWriter;

void BM_SuiteList(benchmark::State& state) {
  ov::CommandContext ctx;
  ctx.transport = std::make_shared<Listings>();
  ctx.out = std::make_unique<CountingWriter>();
  ctx.err = std::make_unique<CountingWriter>();
  for (auto _ : state) {
    auto code = ov::suite::run_list(ctx);
    if (!code || *code != 0) state.SkipWithError("suite list failed");
  }
  state.SetItemsProcessed(state.iterations() * suite_count);
}
BENCHMARK(BM_SuiteList)->Unit(benchmark::kMillisecond);

// 100 polls of a run of 5,000 cases, 50 more of which finish at each poll.
void BM_ProgressText(benchmark::State& state) {
  constexpr int cases = 5000;
  constexpr int polls = 100;
  nlohmann::json run = {{"id", "sr1"}, {"state", "running"}, {"retries", 1}};
  for (int i = 0; i < cases; ++i)
    run["cases"].push_back({{"test", "test-" + std::to_string(i)}, {"variant", "chromium"},
                            {"state", "running"}, {"try", 1}, {"runner", {{"name", "r1"}}}});
  std::vector<nlohmann::json> snapshots;
  for (int p = 0; p < polls; ++p) {
    for (int i = p * 50; i < (p + 1) * 50; ++i) {
      auto& c = run["cases"][static_cast<std::size_t>(i)];
      c["state"] = "finished";
      c["result"] = i % 10 == 0 ? "failed" : "passed";
      c["duration_ms"] = 1000 + i;
    }
    snapshots.push_back(run);
  }
  for (auto _ : state) {
    ov::suite::ShownSet shown;
    const auto widths = ov::suite::progress_widths(snapshots.front());
    std::size_t bytes = 0;
    for (const auto& snapshot : snapshots) bytes += ov::suite::progress_text(snapshot, shown, widths).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * polls);
}
BENCHMARK(BM_ProgressText)->Unit(benchmark::kMillisecond);

}  // namespace
