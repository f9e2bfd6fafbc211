// The canonical form: collecting the comments of a text and writing its canonical text, over a
// heavily commented 1 MiB file and over 10,000 typical files.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "ov/spec/canonical.hpp"
#include "ov/spec/toml_reader.hpp"

namespace {

// Passed as the kind argument of write_document for every generated Layer.
constexpr std::size_t layer_kind = 0;

// A Layer with commented instances, about `target` bytes.
std::string layer(std::mt19937& random, std::size_t target) {
  std::string out =
      "# generated layer\napiVersion = \"v1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"web\"\n"
      "owner = \"platform\"\nlabels = { tier = \"web\" }\n\n[spec]\nprecedence = 400\n"
      "agentKind = \"telegraf\"\nselector = { matchLabels = { env = \"prod\" } }\n";
  // Instances are appended one block at a time until the size reaches the target, so the text can
  // run past it by one block.
  for (int i = 0; out.size() < target; ++i) {
    // The key is quoted because it contains dots, which keeps it a single TOML key rather than a
    // nested path.
    const std::string key = "\"inputs.cpu.core-" + std::to_string(i) + "\"";
    // The precision comes from the caller's generator, so with a fixed seed the same texts come
    // out on every run.
    out += "\n# input " + std::to_string(i) + "\n[spec.instances." + key + ".options]\n" +
           "percpu = true  # per core\ninterval = \"10s\"\nprecision = " +
           std::to_string(random() % 100) + "\nfieldpass = [\"usage_user\", \"usage_idle\"]\n" +
           "tags = { core = \"" + std::to_string(i) + "\", rack = \"r1\" }\n";
  }
  return out;
}

// An Environment of 1 MiB (within the 10,000 keys of a spec file) with a comment line above
// every value and one after it.
std::string commented_megabyte() {
  std::string out = "apiVersion = \"v1\"\nkind = \"Environment\"\n\n[metadata]\nname = \"big\"\n\n"
                    "[spec.values]\n";
  // Each key adds a full-line comment above it and a trailing comment after it, and keys are added
  // until the text passes 1,040,000 bytes.
  for (int i = 0; out.size() < 1'040'000; ++i)
    out += "# the value of key number " + std::to_string(i) + ", kept as the operator wrote it\nkey_" +
           std::to_string(i) +
           " = \"value " + std::to_string(i) + "\"  # set by hand\n";
  return out;
}

struct Source {
  std::string text;
  nlohmann::json document;
};

Source source(std::string text) {
  // If the text does not read, an empty object takes its place, so the benchmark still runs, but
  // on an empty document.
  auto document = ov::toml::read(text, {});
  return {std::move(text), document ? std::move(*document) : nlohmann::json::object()};
}

void report(benchmark::State& state, std::size_t files) {
  // The counter is the number of files times the iterations, divided by the time, and then
  // inverted, which gives seconds per file. For example, 3 iterations of 10,000 files in 6 s give
  // 5,000 per second, inverted to 200 µs.
  state.counters["per_file"] = benchmark::Counter(
      static_cast<double>(files),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CanonicalTypicalFiles(benchmark::State& state) {
  // As a static, the 10,000 sources are built and read once per process, before the timed loop.
  static const std::vector<Source> files = [] {
    std::mt19937 random(7);
    std::vector<Source> out;
    out.reserve(10'000);
    // Each target size falls between 2,000 and 9,999 bytes.
    for (int n = 0; n < 10'000; ++n) out.push_back(source(layer(random, 2'000 + random() % 8'000)));
    return out;
  }();
  for (auto _ : state) {
    for (const Source& file : files) {
      // Collecting comments happens inside the loop, so both steps of the canonical form are
      // timed.
      auto text = ov::canonical::write_document(file.document, layer_kind,
                                                ov::canonical::collect_comments(file.text));
      benchmark::DoNotOptimize(text);
    }
  }
  report(state, files.size());
}
// The iteration count is fixed at 3, because each iteration already covers 10,000 files.
BENCHMARK(BM_CanonicalTypicalFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CanonicalCommentedMegabyte(benchmark::State& state) {
  // Read once per process, so only collecting comments and writing are timed.
  static const Source file = source(commented_megabyte());
  for (auto _ : state) {
    auto text = ov::canonical::write_document(file.document, 17,
                                              ov::canonical::collect_comments(file.text));
    benchmark::DoNotOptimize(text);
  }
  report(state, 1);
}
BENCHMARK(BM_CanonicalCommentedMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
