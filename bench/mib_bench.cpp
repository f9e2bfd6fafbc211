// The MIB reader on the 24 real modules and on a generated set of 10^4 objects, the Telegraf
// settings for 100 names over that set, and a whole `mib` command on the real modules.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "mib_corpus.hpp"
#include "ov/commands/cmds/tools/mib.hpp"
#include "ov/core/file_io.hpp"
#include "ov/mib/reader.hpp"
#include "ov/mib/settings.hpp"

namespace {

std::vector<ov::mib::MibSource> corpus() {
  std::vector<ov::mib::MibSource> sources;
  // An unreadable file contributes empty text; a corpus that was not fetched gives no sources at
  // all.
  for (const auto& f : ov::test::mib_corpus_files())
    sources.push_back({f.string(), ov::lib::read_file(f).value_or("")});
  return sources;
}

// 100 tables of one row and 97 columns each, beside 100 scalars: 10^4 definitions.
std::vector<ov::mib::MibSource> generated() {
  std::string text =
      "GEN-MIB DEFINITIONS ::= BEGIN\ngen OBJECT IDENTIFIER ::= { enterprises 9999 }\n";
  // Each table adds one scalar, the table, its entry and 97 columns, which is 100 objects, and 100
  // tables make 10,000.
  for (int t = 0; t < 100; ++t) {
    const std::string table = "genTable" + std::to_string(t);
    const std::string entry = "genEntry" + std::to_string(t);
    text += "genScalar" + std::to_string(t) +
            " OBJECT-TYPE\n    SYNTAX Counter64\n    UNITS \"octets\"\n    MAX-ACCESS read-only\n"
            "    STATUS current\n    DESCRIPTION \"A counter.\"\n    ::= { gen " +
            std::to_string(1000 + t) + " }\n";
    text += table +
            " OBJECT-TYPE SYNTAX SEQUENCE OF GenEntry MAX-ACCESS not-accessible\n"
            "    STATUS current DESCRIPTION \"A table.\" ::= { gen " +
            std::to_string(t) + " }\n";
    // The entry's index is column 0 of the same table.
    text += entry +
            " OBJECT-TYPE SYNTAX GenEntry MAX-ACCESS not-accessible STATUS current\n"
            "    INDEX { genIndex" +
            std::to_string(t) + "x0 } ::= { " + table + " 1 }\n";
    for (int c = 0; c < 97; ++c)
      text += "genIndex" + std::to_string(t) + "x" + std::to_string(c) +
              " OBJECT-TYPE\n    SYNTAX DisplayString (SIZE (0..255))\n    MAX-ACCESS read-only\n"
              "    STATUS current\n    DESCRIPTION\n        \"A column of the table,\n"
              "         over two lines.\"\n    ::= { " +
              entry + " " + std::to_string(c + 1) + " }\n";
  }
  return {{"gen.mib", text + "END\n"}};
}

void BM_ParseRealModules(benchmark::State& state) {
  const auto sources = corpus();
  // An empty corpus skips the benchmark.
  if (sources.empty()) return state.SkipWithError("MIB corpus not fetched (scripts/setup.sh)");
  for (auto _ : state) benchmark::DoNotOptimize(ov::mib::parse_modules(sources));
}
BENCHMARK(BM_ParseRealModules)->Unit(benchmark::kMillisecond);

void BM_ParseGenerated10k(benchmark::State& state) {
  const auto sources = generated();
  for (auto _ : state) {
    const auto set = ov::mib::parse_modules(sources);
    // 10001 is the 10,000 generated definitions plus the root node "gen".
    if (set.objects.size() != 10001) return state.SkipWithError("unexpected object count");
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_ParseGenerated10k)->Unit(benchmark::kMillisecond);

void BM_TelegrafSettings100Names(benchmark::State& state) {
  const auto set = ov::mib::parse_modules(generated());
  std::vector<std::string> names;
  // With i stepping by 3 from 0 to 99, there are 34 steps of three names each, 102 in all, and
  // with "gen" added there are 103.
  for (int i = 0; i < 100; i += 3) {
    names.push_back("genScalar" + std::to_string(i));
    names.push_back("genTable" + std::to_string(i));
    names.push_back("genIndex" + std::to_string(i + 1) + "x5");
  }
  names.push_back("gen");
  for (auto _ : state)
    benchmark::DoNotOptimize(ov::mib::telegraf_snmp_options(set, names, "inputs.snmp"));
}
BENCHMARK(BM_TelegrafSettings100Names)->Unit(benchmark::kMillisecond);

class Discard : public ov::Writer {
 public:
  ov::Result<void> write(std::string_view bytes) override {
    // Passing the data to DoNotOptimize keeps the writes from being optimized away.
    benchmark::DoNotOptimize(bytes.data());
    return {};
  }
};

void BM_MibCommandOnRealModules(benchmark::State& state) {
  ov::tools::MibArgs args;
  // The command receives only the paths and reads the files itself, so file reading is part of the
  // timing.
  for (const auto& f : ov::test::mib_corpus_files()) args.files.push_back(f);
  if (args.files.empty()) return state.SkipWithError("MIB corpus not fetched (scripts/setup.sh)");
  ov::CommandContext ctx;
  ctx.out = std::make_unique<Discard>();
  ctx.err = std::make_unique<Discard>();
  for (auto _ : state) benchmark::DoNotOptimize(ov::tools::run_mib(ctx, args));
}
BENCHMARK(BM_MibCommandOnRealModules)->Unit(benchmark::kMillisecond);

}  // namespace
