// The preview payload: every preview request reads the working copy and sends its changes, so
// building that payload (and its JSON text) on a large working copy is the hot path.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ov/commands/cmds/preview/payload.hpp"
#include "ov/commands/workcopy/journaled_move.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/json_text.hpp"

namespace {

namespace fs = std::filesystem;

struct ScratchDir {
  fs::path path;
  ~ScratchDir() { fs::remove_all(path); }
};

// 10,000 files in 100 directories, pulled as a working copy; 1,000 of them then changed.
const fs::path& large_working_copy() {
  static ScratchDir scratch;
  static const fs::path root = [] {
    const fs::path dir =
        fs::temp_directory_path() / ("ov-bench-preview-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    scratch.path = dir;
    ov::workcopy::SpecTree tree;
    for (int i = 0; i < 10000; ++i)
      tree["d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".toml"] =
          "[metadata]\nname = \"f" + std::to_string(i) +
          "\"\n[spec]\nvalue = " + std::to_string(i) + "\n";
    if (!ov::workcopy::write_pulled_tree(dir, 1, tree, {})) std::abort();
    for (int i = 0; i < 10000; i += 10)
      std::ofstream(dir / ("d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".toml"))
          << "[metadata]\nname = \"changed\"\n";
    return dir;
  }();
  return root;
}

void BM_ValidatePayload(benchmark::State& state) {
  ov::CommandContext ctx;
  ctx.cwd = large_working_copy();
  for (auto _ : state) {
    auto payload = ov::preview::working_copy_payload(ctx, false);
    if (!payload || (*payload)["changes"].size() != 1000) state.SkipWithError("unexpected payload");
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_ValidatePayload)->Unit(benchmark::kMillisecond);

// The same with the compact JSON text that goes on the wire.
void BM_ValidatePayloadText(benchmark::State& state) {
  ov::CommandContext ctx;
  ctx.cwd = large_working_copy();
  for (auto _ : state) {
    auto payload = ov::preview::working_copy_payload(ctx, false);
    if (!payload) state.SkipWithError("no payload");
    (*payload)["levels"] = nlohmann::json::array({"syntax", "spec", "schema"});
    auto text = ov::json::to_compact(*payload);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ValidatePayloadText)->Unit(benchmark::kMillisecond);

}  // namespace
