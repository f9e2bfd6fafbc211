// The importers over many files: a Telegraf directory of 500 configuration files, and a Hiera
// hierarchy with 2,000 node data files; the counter "per_layer" is the time of one layer.

#include <benchmark/benchmark.h>
#include <string>

#include "ov/telegraf/hiera.hpp"
#include "ov/telegraf/import_conf.hpp"
#include "scratch_dir.hpp"

namespace {

// The rack, alias and port depend on i, so no two of the 500 files are identical.
std::string telegraf_conf(int i) {
  return "[global_tags]\n  rack = \"r" + std::to_string(i % 40) +
         "\"\n[agent]\n  interval = \"10s\"\n  flush_interval = \"10s\"\n"
         "[[inputs.cpu]]\n  percpu = true\n  totalcpu = true\n  collect_cpu_time = false\n"
         "[[inputs.disk]]\n  ignore_fs = [\"tmpfs\", \"devtmpfs\", \"overlay\"]\n"
         "[[inputs.exec]]\n  alias = \"app " + std::to_string(i) +
         "\"\n  commands = [\"/usr/local/bin/stats --port " + std::to_string(9000 + i) +
         "\"]\n  timeout = \"5s\"\n  data_format = \"influx\"\n"
         "[[outputs.influxdb_v2]]\n  urls = [\"https://influx:8086\"]\n  token = \"${INFLUX_TOKEN}\"\n"
         "  organization = \"ops\"\n  bucket = \"telegraf\"\n";
}

// The counter is inverted from a rate, so it gives seconds per layer; for example, 500 layers in a
// 50 ms iteration give 100 µs.
void report(benchmark::State& state, std::size_t layers) {
  state.counters["per_layer"] = benchmark::Counter(
      static_cast<double>(layers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TelegrafDirectory(benchmark::State& state) {
  const ov::testing::ScratchDir scratch("import-bench-telegraf");
  // The files are written before the loop, so only the import is timed.
  for (int i = 0; i < 500; ++i) scratch.write("telegraf.d/host-" + std::to_string(i) + ".conf", telegraf_conf(i));
  for (auto _ : state) {
    auto files = ov::telegraf::import_conf(scratch.root, ov::import::ImportOptions{});
    // One result is expected per configuration file; any other count, or an error, skips the
    // benchmark.
    if (!files || files->size() != 500) state.SkipWithError("the import failed");
    benchmark::DoNotOptimize(files);
  }
  report(state, 500);
}
BENCHMARK(BM_TelegrafDirectory)->Unit(benchmark::kMillisecond);

void BM_HieraNodes(benchmark::State& state) {
  const ov::testing::ScratchDir scratch("import-bench-hiera");
  // The hierarchy has three levels (per node, per role and common), which the node, role and
  // common data files below fill in.
  scratch.write("hiera.yaml",
                "version: 5\nhierarchy:\n  - name: Per-node data\n    path: nodes/%{trusted.certname}.yaml\n"
                "  - name: Per role\n    path: roles/%{facts.role}.yaml\n  - name: Common\n    path: common.yaml\n");
  // There are 2,000 node files, and their health-check ports cycle through 8000 to 8099.
  for (int i = 0; i < 2000; ++i)
    scratch.write("data/nodes/host-" + std::to_string(i) + ".example.com.yaml",
                  "telegraf::inputs:\n  procstat:\n    - pattern: app-" + std::to_string(i) +
                      "\n      pid_tag: true\n  http_response:\n    urls: [\"http://localhost:" +
                      std::to_string(8000 + i % 100) + "/health\"]\ntelegraf::global_tags:\n  node: n" +
                      std::to_string(i) + "\nprofile::base::ntp: true\n");
  scratch.write("data/roles/web.yaml", "telegraf::inputs:\n  nginx:\n    urls: [\"http://localhost/status\"]\n");
  scratch.write("data/common.yaml", "telegraf::inputs:\n  cpu: {}\n  mem: {}\ntelegraf::interval: 10s\n");
  for (auto _ : state) {
    auto run = ov::hiera::import_hiera(scratch.root, ov::hiera::HieraOptions{});
    // The expected 2002 is the 2,000 node files plus the role file and the common file.
    if (!run || run->files.size() != 2002) state.SkipWithError("the import failed");
    benchmark::DoNotOptimize(run);
  }
  report(state, 2002);
}
BENCHMARK(BM_HieraNodes)->Unit(benchmark::kMillisecond);

}  // namespace
