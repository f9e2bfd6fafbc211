// The PromQL check over 10,000 real rule expressions (the accepted expressions of the reference
// table, cycled), and the template check of a template with 50 alerts, each rendered and checked.

#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ov/promql/check.hpp"
#include "ov/spec/check.hpp"

namespace {

std::vector<std::string> rule_expressions(std::size_t count) {
  // OV_SOURCE_DIR comes from the build; a file that cannot be opened yields no lines, and so no
  // expressions.
  std::ifstream in(std::string(OV_SOURCE_DIR) + "/ov-promql/tests/data/cases.jsonl");
  std::vector<std::string> accepted;
  for (std::string line; std::getline(in, line);) {
    // Each line is one JSON object with an "ok" flag and an "expr"; nlohmann::json::parse throws
    // on a line that is not JSON.
    const auto row = nlohmann::json::parse(line);
    if (row.at("ok").get<bool>()) accepted.push_back(row.at("expr").get<std::string>());
  }
  std::vector<std::string> out;
  // Accepted expressions are cycled until the count is reached: with 250 accepted, each is
  // repeated 40 times. The emptiness test prevents a modulo by zero.
  for (std::size_t i = 0; !accepted.empty() && out.size() < count; ++i)
    out.push_back(accepted[i % accepted.size()]);
  return out;
}

void BM_CheckRuleExpressions(benchmark::State& state) {
  const auto exprs = rule_expressions(10'000);
  if (exprs.empty()) return state.SkipWithError("no expressions in ov-promql/tests/data/cases.jsonl");
  std::size_t bytes = 0;
  // The byte total is summed once, outside the loop, for the bytes-per-second rate.
  for (const auto& e : exprs) bytes += e.size();
  for (auto _ : state)
    for (const auto& e : exprs) benchmark::DoNotOptimize(ov::promql::check(e));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * exprs.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Seconds per expression, printed with an SI prefix ("2.5u" is 2.5 µs).
  state.counters["s_per_expr"] = benchmark::Counter(
      static_cast<double>(exprs.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckRuleExpressions)->Unit(benchmark::kMillisecond);

// The template has a list parameter "mounts", a number parameter marked as an alert threshold, a
// disk instance repeated for each mount, and count alerts that use $window and $param.fullPercent.
ov::spec::TemplateSpec template_with_alerts(int count) {
  ov::spec::TemplateSpec t;
  t.agent_kind = ov::types::AgentKind::Telegraf;
  t.use_tag = "service";
  t.params["mounts"].type = ov::spec::ParamType::list;
  ov::spec::Param threshold;
  threshold.type = ov::spec::ParamType::number;
  threshold.alert = true;
  t.params["fullPercent"] = threshold;
  ov::spec::TemplateInstance disk;
  disk.for_each = ov::spec::ForEach{"mounts", "mount"};
  disk.instance.options["mount_points"] = nlohmann::json::array({{{"each", true}}});
  t.instances["inputs.disk.mounts"] = disk;
  for (int i = 0; i < count; ++i) {
    ov::spec::Alert alert;
    // The path pattern differs per alert, so every expression is distinct.
    alert.expr = "max by (host, mount) (avg_over_time(disk_used_percent{path=~\"/data" +
                 std::to_string(i) + ".*\"}[$window]))\n  > $param.fullPercent";
    alert.window = "5m";
    alert.for_duration = "15m";
    alert.labels["severity"] = "page";
    t.alerts["DiskFull" + std::to_string(i)] = alert;
  }
  return t;
}

void BM_CheckTemplateWith50Alerts(benchmark::State& state) {
  const auto spec = template_with_alerts(50);
  for (auto _ : state) {
    std::vector<ov::Diagnostic> list;
    ov::templates::check_template("templates/disk.toml", spec, list);
    // The template is expected to check without diagnostics; the first one stops the benchmark
    // with its message.
    if (!list.empty()) return state.SkipWithError(list.front().message.c_str());
    benchmark::DoNotOptimize(list);
  }
}
// The unit is microseconds, because one template check is far shorter than the other benchmarks
// here.
BENCHMARK(BM_CheckTemplateWith50Alerts)->Unit(benchmark::kMicrosecond);

}  // namespace
