// Startup is on every command's path: building the definition, parsing a long command line,
// and answering `commands --json`.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"
#include "ov/commands/registry/registry.hpp"
#include "ov/core/json_text.hpp"

namespace {

// Each iteration builds and finalizes the whole command definition from scratch, as every start of
// the program does.
void BM_BuildDefinition(benchmark::State& state) {
  for (auto _ : state) {
    ov::cli::Command cmd = ov::cli::command();
    ov::cli::finalize(cmd);
    benchmark::DoNotOptimize(cmd);
  }
}
BENCHMARK(BM_BuildDefinition);

void BM_ParseLongCommandLine(benchmark::State& state) {
  std::vector<std::string> words{"orvellectl", "-o", "json", "--context", "prod", "agents"};
  // The 50 repeated options add 100 words, which stresses the handling of repeated list-valued
  // flags.
  for (int i = 0; i < 50; ++i) {
    words.push_back("--kind");
    words.push_back("telegraf,vector,logstash,alloy");
  }
  words.insert(words.end(), {"--selector", "stage in (prod),!decommissioned", "--health",
                             "healthy,degraded", "--sort", "-last_seen_at", "--no-wait"});
  for (auto _ : state) {
    // The definition is rebuilt inside the loop, so parsing is timed together with the
    // construction that precedes it at every startup.
    ov::cli::Command cmd = ov::cli::command();
    auto matches = ov::cli::parse(cmd, words);
    auto cli = ov::cli::cli_from_matches(*matches);
    benchmark::DoNotOptimize(cli);
  }
}
BENCHMARK(BM_ParseLongCommandLine);

void BM_CommandsJson(benchmark::State& state) {
  for (auto _ : state) {
    // Both steps are timed: building the registry JSON and pretty-printing it into text.
    std::string text = ov::json::to_pretty(ov::registry::registry_json(false));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_CommandsJson);

}  // namespace
