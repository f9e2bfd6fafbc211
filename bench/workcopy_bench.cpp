// The working copy's hot paths: the overlay of `status` on a large tree with a few changes, and
// the unified diff of two long files.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ov/commands/workcopy/diff_text.hpp"
#include "ov/commands/workcopy/journaled_move.hpp"
#include "ov/commands/workcopy/overlay.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch directory removed when the program ends.
struct ScratchDir {
  fs::path path;
  ~ScratchDir() { fs::remove_all(path); }
};

// 10,000 files in 100 directories, pulled as a working copy; 100 of them then changed.
const ov::workcopy::WorkCopy& large_working_copy() {
  static ScratchDir scratch;
  static const ov::workcopy::WorkCopy wc = [] {
    const fs::path root = fs::temp_directory_path() / ("ov-bench-wc-" + std::to_string(::getpid()));
    fs::remove_all(root);
    scratch.path = root;
    ov::workcopy::SpecTree tree;
    for (int i = 0; i < 10000; ++i)
      tree["d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".toml"] =
          "[metadata]\nname = \"f" + std::to_string(i) +
          "\"\n[spec]\nvalue = " + std::to_string(i) + "\n";
    auto pulled = ov::workcopy::write_pulled_tree(root, 1, tree, {});
    if (!pulled) std::abort();
    for (int i = 0; i < 10000; i += 100)
      std::ofstream(root / ("d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".toml"))
          << "changed = true\n";
    return ov::workcopy::WorkCopy{root, {1, std::nullopt}};
  }();
  return wc;
}

void BM_StatusOverlay(benchmark::State& state) {
  const auto& wc = large_working_copy();
  for (auto _ : state) {
    auto overlay = ov::workcopy::compute_overlay(wc);
    if (!overlay || overlay->size() != 100) state.SkipWithError("unexpected overlay");
    benchmark::DoNotOptimize(overlay);
  }
}
BENCHMARK(BM_StatusOverlay)->Unit(benchmark::kMillisecond);

// Two 100,000-line files with one line in a hundred changed.
void BM_UnifiedDiff(benchmark::State& state) {
  std::mt19937 random(7);
  std::string a, b;
  for (int i = 0; i < 100000; ++i) {
    const std::string line =
        "key_" + std::to_string(i) + " = " + std::to_string(random() % 1000) + "\n";
    a += line;
    b += random() % 100 == 0 ? "changed_" + line : line;
  }
  for (auto _ : state) {
    auto text = ov::workcopy::unified_diff("big.toml", a, b);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_UnifiedDiff)->Unit(benchmark::kMillisecond);

}  // namespace
