// The plug-in host's costs: a warm run (host, module from its compiled-module cache file, run,
// answer decoded, host dropped) and the cold load of a large module compared with Wasmtime's
// bare compile and serialise.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>
#include <wasmtime.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ov/wasm/run.hpp"

namespace {

namespace fs = std::filesystem;

std::string assemble(const std::string& text) {
  wasm_byte_vec_t binary;
  if (wasmtime_error_t* error = wasmtime_wat2wasm(text.data(), text.size(), &binary)) {
    wasmtime_error_delete(error);
    std::abort();
  }
  std::string out(binary.data, binary.size);
  wasm_byte_vec_delete(&binary);
  return out;
}

// A Telegraf-parser module that writes a fixed answer.
std::string answer_module() {
  const std::string answer = R"({\"abi\":1,\"telegraf_version\":\"1.30.2\",\"results\":[{\"sample\":\"s\",\"line_protocol\":\"m v=1i\"}]})";
  const std::string unescaped = R"({"abi":1,"telegraf_version":"1.30.2","results":[{"sample":"s","line_protocol":"m v=1i"}]})";
  return assemble(fmt::format(R"((module
  (import "wasi_snapshot_preview1" "fd_write" (func $write (param i32 i32 i32 i32) (result i32)))
  (memory (export "memory") 1)
  (data (i32.const 1024) "{}")
  (func (export "_start")
    (i32.store (i32.const 0) (i32.const 1024))
    (i32.store (i32.const 4) (i32.const {}))
    (drop (call $write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8))))))",
                              answer, unescaped.size()));
}

// About 5 MB of code: many functions of arithmetic and branches.
std::string large_module() {
  std::string text = "(module (memory 1)\n";
  for (int f = 0; f < 4500; ++f) {
    text += fmt::format("(func (export \"f{}\") (param i32) (result i32) (local i32)\n", f);
    for (int i = 0; i < 40; ++i) {
      text += fmt::format(
          "(local.set 1 (i32.add (i32.mul (local.get 0) (i32.const {})) (local.get 1)))\n"
          "(if (i32.gt_u (local.get 1) (i32.const {})) (then (local.set 0 (i32.load (i32.const {})))))\n",
          i * 7 + f, i * 13 + 1, (i * 4) % 1024);
    }
    text += "(local.get 1))\n";
  }
  return assemble(text + ")");
}

fs::path scratch(const char* name) {
  auto dir = fs::temp_directory_path() / fmt::format("ov-wasm-bench-{}-{}", name, ::getpid());
  fs::remove_all(dir);
  return dir;
}

void BM_WarmRun(benchmark::State& state) {
  const std::string module = answer_module();
  ov::wasm::PluginHostConfig config;
  config.cache_dir = scratch("warm");
  {
    auto host = ov::wasm::host_new(config).value();
    (void)ov::wasm::load_module(host, module).value();  // writes the cache file
  }
  ov::wasm::TelegrafParseRequest request;
  request.parser = "json";
  request.samples = {{"s", ov::wasm::base64_encode("{\"v\":1}")}};
  for (auto _ : state) {
    auto host = ov::wasm::host_new(config).value();
    auto answer = ov::wasm::run_telegraf_parser(host, module, request);
    if (!answer) state.SkipWithError(answer.error().full_text().c_str());
    benchmark::DoNotOptimize(answer);
  }
  fs::remove_all(*config.cache_dir);
}
BENCHMARK(BM_WarmRun)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

const std::string& large() {
  static const std::string module = large_module();
  return module;
}

void BM_ColdLoadThroughTheCache(benchmark::State& state) {
  ov::wasm::PluginHostConfig config;
  config.cache_dir = scratch("cold");
  state.counters["module_bytes"] = static_cast<double>(large().size());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(*config.cache_dir);
    auto host = ov::wasm::host_new(config).value();
    state.ResumeTiming();
    auto id = ov::wasm::load_module(host, large());
    if (!id) state.SkipWithError(id.error().full_text().c_str());
    state.PauseTiming();
    {
      auto dropped = std::move(host);
    }
    state.ResumeTiming();
  }
  fs::remove_all(*config.cache_dir);
}
BENCHMARK(BM_ColdLoadThroughTheCache)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_BareCompileAndSerialise(benchmark::State& state) {
  wasm_config_t* config = wasm_config_new();
  wasmtime_config_epoch_interruption_set(config, true);
  wasm_engine_t* engine = wasm_engine_new_with_config(config);
  const std::string& bytes = large();
  for (auto _ : state) {
    wasmtime_module_t* module = nullptr;
    wasmtime_error_t* error = wasmtime_module_new(
        engine, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &module);
    if (error != nullptr) std::abort();
    wasm_byte_vec_t out;
    if (wasmtime_module_serialize(module, &out) != nullptr) std::abort();
    benchmark::DoNotOptimize(out.size);
    wasm_byte_vec_delete(&out);
    wasmtime_module_delete(module);
  }
  wasm_engine_delete(engine);
}
BENCHMARK(BM_BareCompileAndSerialise)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
