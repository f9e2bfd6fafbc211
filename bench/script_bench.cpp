// Speed of the script tools: both tokenizers and the module scan over the lodash-es modules and
// over 1, 4 and 16 MiB of script (time per byte should stay flat), and the whole check of a
// 1 MiB script.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ov/runner/check.hpp"
#include "ov/spec/js_module.hpp"

namespace {

namespace fs = std::filesystem;

// The lodash-es modules from the npm cache of scripts/setup.sh (empty when absent).
const std::vector<std::string>& lodash() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    const char* cache = std::getenv("OV_NPM_CACHE");
    const char* home = std::getenv("HOME");
    const fs::path dir = cache ? fs::path(cache) / "lodash-es"
                               : fs::path(home ? home : "/") / ".cache/orvellectl-npm/lodash-es";
    if (!fs::exists(dir)) return out;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".js") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.push_back(text.str());
    }
    return out;
  }();
  return files;
}

// A script of at least `bytes` bytes: test-script statements with strings, templates, regular
// expressions, comments and nested braces.
std::string script_of_size(std::size_t bytes) {
  static const std::string unit =
      "// step\napp.step(\"Checkout\");\nconst total = items.reduce((a, b) => a + b.price, 0) / 2;\n"
      "if (/^\\d+$/.test(code)) { app.click({ role: \"button\", name: `Pay ${total} now` }); }\n"
      "app.fill({ css: \"#name\" }, 'Jane \\'J\\' Doe');\n/* block\n comment */\n";
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

// Runs `work` over every lodash-es module per iteration.
template <class Work>
void over_lodash(benchmark::State& state, Work work) {
  const auto& files = lodash();
  if (files.empty()) {
    state.SkipWithError("no lodash-es in the npm cache");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& file : files) {
      work(file);
      bytes += file.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_LodashModuleScan(benchmark::State& state) {
  over_lodash(state, [](const std::string& file) {
    benchmark::DoNotOptimize(ov::js_module::scan(file, std::nullopt, true));
  });
}
BENCHMARK(BM_LodashModuleScan);

void BM_LodashScriptTokenize(benchmark::State& state) {
  over_lodash(state, [](const std::string& file) { benchmark::DoNotOptimize(ov::runner_check::tokenize(file)); });
}
BENCHMARK(BM_LodashScriptTokenize);

void BM_ModuleTokenize(benchmark::State& state) {
  const std::string script = script_of_size(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ov::js_module::tokenize(script, std::nullopt));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_ModuleTokenize)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ModuleScan(benchmark::State& state) {
  const std::string script = script_of_size(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ov::js_module::scan(script, std::nullopt, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_ModuleScan)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ScriptTokenize(benchmark::State& state) {
  const std::string script = script_of_size(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ov::runner_check::tokenize(script));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_ScriptTokenize)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_CheckScript1MiB(benchmark::State& state) {
  const std::string script = script_of_size(1 << 20);
  const ov::runner_check::CheckContext context{{"user"}, {"a.png"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ov::runner_check::check_script(script, context, ov::runner_check::ScriptTarget::Browser));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_CheckScript1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
