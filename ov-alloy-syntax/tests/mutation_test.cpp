// Seeded mutations of Alloy texts (bit flips, cuts, copies, runs of brackets, quotes and
// operators): every input gives a tree or one error with a place, and no crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text_mutations.hpp"
#include "ov/alloy_syntax/parser.hpp"

namespace ov::alloy_syntax {
namespace {

constexpr std::string_view kSeeds[] = {
    R"(// head
logging { level = "info" }
prometheus.scrape "main" {
  targets    = [{"__address__" = "localhost:9090", job = `raw`}]
  forward_to = [prometheus.remote_write.default.receiver]
  sample_limit = env("LIMIT") + 1 * -2 ^ 3 ^ x.y[0].z
  /* block
     comment */
  clustering { enabled = true }
}
loki.process "p" {
  stage.json { expressions = { a = "\x41\u00e9\U0001F600\101", b = null } }
  forward_to = [ ]
}
)",
};

constexpr std::string_view kPieces[] = {"{", "}", "[", "]", "(", ")", "\"", "`", "/*", "//",
                                        "\n", "=", ".", ",", "\\", "é", "\xff", "-", "^", "1e"};

TEST(AlloyMutations, EveryInputGivesATreeOrOnePlacedError) {
  std::mt19937_64 random(20240502);
  int parsed = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::string text = test::mutate_text(std::string(kSeeds[0]), random, "{[(-!", kPieces);
    auto result = parse(text);
    if (result) {
      ++parsed;
      continue;
    }
    ASSERT_GE(result.error().line, 1u) << text;
    ASSERT_GE(result.error().column, 1u) << text;
    ASSERT_FALSE(result.error().message.empty()) << text;
  }
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace ov::alloy_syntax
