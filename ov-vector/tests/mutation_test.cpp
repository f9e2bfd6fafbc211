// Seeded mutations of Vector configurations in the three formats: every input reads, or fails
// with one error, and never crashes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "text_mutations.hpp"
#include "ov/vector/importer.hpp"

namespace ov::vector {
namespace {

// A seed configuration: the label is passed to parse_config as its name and must prefix every
// error message.
struct Seed {
  std::string_view label;
  std::string_view text;
};

// One seed per format, so each run mutates TOML, YAML and JSON text.
constexpr Seed kSeeds[] = {
    {"v.toml", R"(data_dir = "/var/lib/vector"
[sources.in]
type = "file"
include = ["/var/log/*.log"]
at = 1979-05-27T07:32:00Z
[transforms."My T"]
type = "remap"
inputs = ["in"]
source = '''
. = parse_json!(.message)
'''
[sinks.out]
type = "console"
inputs = ["My T"]
encoding.codec = "json"
)"},
    {"v.yaml", R"(sources:
  in: &src
    type: file
    include: ["/var/log/*.log"]
  again: *src
transforms:
  t:
    type: remap
    inputs: [in]
    source: |
      . = parse_json!(.message)
sinks:
  out: {type: console, inputs: [t], encoding: {codec: json}}
)"},
    {"v.json", R"({"sources": {"in": {"type": "stdin"}}, "sinks": {"out": {"type": "console",
"inputs": ["in"], "n": [1, -2.5e3, true, null, "\u00e9"]}}})"},
};

// Fragments handed to mutate_text as material for the mutations.
constexpr std::string_view kPieces[] = {"{", "}", "[", "]", "\"", "'", "\n", ": ", "- ", "&a",
                                        "*a", "= ", "[[", "\\", "\xff", "#", "<<: *src"};

TEST(VectorMutations, EveryConfigurationReadsOrFailsWithOneError) {
  // A fixed seed makes every run mutate the same inputs, so a failure repeats.
  std::mt19937_64 random(20240503);
  int read = 0;
  for (int i = 0; i < 15000; ++i) {
    // Seeds are taken in turn: i = 0, 1, 2 pick TOML, YAML, JSON, giving 5000 inputs each.
    const Seed& seed = kSeeds[i % std::size(kSeeds)];
    const std::string text = test::mutate_text(std::string(seed.text), random, "{[\"'-", kPieces);
    std::vector<std::string> warnings;
    auto result = parse_config(seed.label, text, warnings);
    if (result) {
      ++read;
      // A configuration that reads must come out as a JSON object.
      ASSERT_TRUE(result->is_object());
      continue;
    }
    const std::string message = result.error().full_text();
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // "label: ".
    ASSERT_EQ(message.rfind(std::string(seed.label) + ": ", 0), 0u) << message;
  }
  // At least one mutated input must still read.
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace ov::vector
