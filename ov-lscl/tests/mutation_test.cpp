// Seeded mutations of pipeline texts (bit flips, cuts, copies, runs of brackets, quotes and
// operators): every input gives a tree or one error with a place, and no crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text_mutations.hpp"
#include "ov/lscl/parser.hpp"

namespace ov::lscl {
namespace {

constexpr std::string_view kSeeds[] = {
    R"(input { beats { port => 5044 ssl => true codec => json { charset => "UTF-8" } } }
filter {
  if [type] == "nginx" and [status] =~ /^5\d\d/ or "x" in [tags] {
    grok { match => { "message" => "%{COMBINEDAPACHELOG}" } id => 'grok_1' }
  } else if ![a] xor ([b] != 1.5) { mutate { add_tag => ["a", 'b'] remove_field => [ "x" ] } }
  else { drop { } }
}
# comment
output { elasticsearch { hosts => ["http://es:9200"] index => "logs-%{+YYYY.MM.dd}" } }
)",
    "input {\r\n  stdin { }\r\n}\r\nfilter { if lower([a], \"b\") == 'c' nand [d] not in [1,2] { x { a => -1 } } }",
};

constexpr std::string_view kPieces[] = {"{", "}", "[", "]", "(", ")", "\"", "'", "/", "#", "\r",
                                        "=>", "if", "else", " not in ", "\\", "é", "\xff", "-0"};

TEST(LsclMutations, EveryInputGivesATreeOrOnePlacedError) {
  std::mt19937_64 random(20240501);
  int parsed = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::string text =
        test::mutate_text(std::string(kSeeds[i % std::size(kSeeds)]), random, "{[(\"'", kPieces);
    auto result = parse_config(text, i % 2 == 0);
    if (result) {
      ++parsed;
      continue;
    }
    ASSERT_GE(result.error().line, 1u) << text;
    ASSERT_GE(result.error().column, 1u) << text;
    ASSERT_LE(result.error().offset, text.size()) << text;
    ASSERT_FALSE(result.error().message.empty()) << text;
  }
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace ov::lscl
