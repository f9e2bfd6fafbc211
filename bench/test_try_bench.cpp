// `test try` on the local side: writing a large trial result with its inline evidence
// (Base64 decode and file writes), and gathering the module files of a large test-modules tree.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "ov/commands/cmds/test/evidence.hpp"
#include "ov/commands/cmds/test/try.hpp"
#include "ov/core/base64.hpp"
#include "ov/core/json_text.hpp"
#include "ov/wasm/telegraf_records.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch directory removed when the program ends.
struct ScratchDir {
  fs::path path;
  explicit ScratchDir(const std::string& name)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~ScratchDir() { fs::remove_all(path); }
};

// A trial result of about 50 MiB: 25 evidence parts of random bytes, Base64 inline.
const nlohmann::json& large_trial_result() {
  static const nlohmann::json result = [] {
    std::mt19937 random(7);
    nlohmann::json evidence = nlohmann::json::array();
    for (int i = 0; i < 25; ++i) {
      std::string bytes(1536 * 1024, '\0');
      for (auto& b : bytes) b = static_cast<char>(random());
      evidence.push_back({{"part", "step-" + std::to_string(i) + ".png"},
                          {"data", ov::wasm::base64_encode(bytes)},
                          {"text", "step " + std::to_string(i)}});
    }
    return nlohmann::json{{"test", "checkout"}, {"result", "passed"}, {"evidence", evidence}};
  }();
  return result;
}

void BM_WriteTryOutput(benchmark::State& state) {
  const auto& result = large_trial_result();
  const std::size_t size = ov::json::to_compact(result).size();
  ScratchDir dir("ov-bench-try");
  for (auto _ : state) {
    auto written = ov::test::write_try_output(dir.path, result);
    if (!written || written->written.size() != 51) state.SkipWithError("unexpected output");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["result_MiB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WriteTryOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Base64 decode alone, over the same parts.
void BM_DecodeTrialEvidence(benchmark::State& state) {
  const auto& result = large_trial_result();
  std::size_t size = 0;
  for (const auto& item : result["evidence"])
    size += item["data"].get_ref<const std::string&>().size();
  for (auto _ : state)
    for (const auto& item : result["evidence"]) {
      auto bytes = ov::base64::decode(item["data"].get_ref<const std::string&>());
      if (!bytes) state.SkipWithError("undecodable");
      benchmark::DoNotOptimize(bytes);
    }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DecodeTrialEvidence)->Unit(benchmark::kMillisecond);

// 2,000 module files in 40 directories of a test-modules tree.
void BM_CollectModuleFiles(benchmark::State& state) {
  ScratchDir dir("ov-bench-modules");
  for (int i = 0; i < 2000; ++i) {
    const fs::path sub = dir.path / ("group" + std::to_string(i % 40));
    fs::create_directories(sub);
    std::ofstream(sub / ("m" + std::to_string(i) + ".toml"))
        << "apiVersion = \"v1\"\nkind = \"TestModule\"\n\n[metadata]\nname = \"m" << i
        << "\"\nowner = \"web\"\n\n[spec]\nscript = \"export const x = " << i << ";\"\n";
  }
  for (auto _ : state) {
    std::vector<ov::test::SpecText> files;
    auto collected = ov::test::collect_module_files(dir.path, dir.path, files);
    if (!collected || files.size() != 2000) state.SkipWithError("unexpected modules");
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_CollectModuleFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
