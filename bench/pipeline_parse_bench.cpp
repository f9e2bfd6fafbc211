// The Logstash and Alloy parsers on generated 10 MB texts (bytes per second), and the import of
// a directory of 300 pipeline files (time per layer).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ov/alloy_syntax/parser.hpp"
#include "ov/lscl/importer.hpp"
#include "ov/lscl/parser.hpp"

namespace {

namespace fs = std::filesystem;

// One filter section with branches, grok, mutate and date plugins, repeated.
std::string pipeline_chunk(int i) {
  // The number makes each chunk's strings distinct.
  const std::string n = std::to_string(i);
  // Each chunk holds a comment, a condition mixing and, or and in, a regex with escaped slashes,
  // single-quoted strings and nested hashes.
  return "filter {\n"
         "  # branch " + n + "\n"
         "  if [type] == \"nginx-" + n + "\" and [status] >= 500 or \"x\" in [tags] {\n"
         "    grok {\n"
         "      match => { \"message\" => \"%{COMBINEDAPACHELOG} " + n + "\" }\n"
         "      id => \"grok_" + n + "\"\n"
         "    }\n"
         "  } else if [path] =~ /\\/var\\/log\\/" + n + "/ {\n"
         "    mutate { add_field => { \"seen\" => \"" + n + "\" } add_tag => [\"a\", \"b\", 'c'] }\n"
         "  } else {\n"
         "    date { match => [\"timestamp\", \"dd/MMM/yyyy:HH:mm:ss Z\"] target => \"@timestamp\" }\n"
         "  }\n"
         "}\n";
}

std::string generated_pipeline(std::size_t bytes) {
  std::string text = "input { beats { port => 5044 } }\n";
  // Chunks are appended until the size is reached, and the output section comes after that, so the
  // text ends slightly above the target.
  for (int i = 0; text.size() < bytes; ++i) text += pipeline_chunk(i);
  return text + "output { elasticsearch { hosts => [\"http://es:9200\"] } }\n";
}

std::string generated_alloy(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "// scrape " + n + "\n"
            "prometheus.scrape \"job_" + n + "\" {\n"
            "  targets    = [{\"__address__\" = \"host-" + n + ":9100\", job = \"node\"}]\n"
            "  forward_to = [prometheus.remote_write.default.receiver]\n"
            "  scrape_interval = \"15s\"\n"
            "  sample_limit = env(\"LIMIT_" + n + "\") + 1 * 2\n"
            "  clustering {\n    enabled = true\n  }\n"
            "}\n\n";
  }
  return text;
}

void BM_LogstashParse10MB(benchmark::State& state) {
  // 10 << 20 is 10,485,760 bytes.
  const std::string text = generated_pipeline(10 << 20);
  for (auto _ : state) {
    auto parsed = ov::lscl::parse_config(text, false);
    if (!parsed) state.SkipWithError(parsed.error().text().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LogstashParse10MB)->Unit(benchmark::kMillisecond);

void BM_AlloyParse10MB(benchmark::State& state) {
  const std::string text = generated_alloy(10 << 20);
  for (auto _ : state) {
    auto parsed = ov::alloy_syntax::parse(text);
    if (!parsed) state.SkipWithError(parsed.error().display().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AlloyParse10MB)->Unit(benchmark::kMillisecond);

// A directory of 300 pipeline files, each an input, a few filters and an output.
void BM_LogstashImport300Files(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("ov-lscl-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int f = 0; f < 300; ++f) {
    // The names run from pipeline-1000 to pipeline-1299, all with the same number of digits, so
    // lexical and numeric order agree.
    std::ofstream out(dir / ("pipeline-" + std::to_string(1000 + f) + ".conf"));
    out << "input { beats { port => " << 5000 + f << " } }\n";
    // Chunk numbers are f*10+i, so no two files share a chunk number.
    for (int i = 0; i < 3; ++i) out << pipeline_chunk(f * 10 + i);
    out << "output { elasticsearch { hosts => [\"http://es:9200\"] index => \"logs-" << f << "\" } }\n";
  }
  double seconds = 0;
  for (auto _ : state) {
    // Only the import call is timed with steady_clock and summed; the per-layer counter is
    // computed from this wall time.
    const auto start = std::chrono::steady_clock::now();
    auto files = ov::logstash::import_pipeline(dir, ov::import::ImportOptions{}, false);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!files) state.SkipWithError(files.error().full_text().c_str());
    benchmark::DoNotOptimize(files);
  }
  // For example, 3 iterations totalling 0.9 s give 1000 × 0.9 / 900 = 1 ms per layer.
  state.counters["ms_per_layer"] = 1000.0 * seconds / (300.0 * static_cast<double>(state.iterations()));
  // The directory is removed only after the loop, so every iteration reads the same files.
  fs::remove_all(dir);
}
BENCHMARK(BM_LogstashImport300Files)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
