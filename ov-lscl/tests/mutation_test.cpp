// Seeded mutations of pipeline texts (bit flips, cuts, copies, runs of brackets, quotes and
// operators): every input gives a tree or one error with a place, and no crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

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

std::string mutate(std::string text, std::mt19937_64& random) {
  const auto pick = [&](std::size_t bound) {
    return bound == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % bound);
  };
  for (int step = 1 + static_cast<int>(pick(4)); step > 0; --step) {
    const std::size_t at = pick(text.size() + 1);
    switch (pick(5)) {
      case 0:
        if (!text.empty()) text[pick(text.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1: text.erase(at, pick(24)); break;
      case 2: text.insert(at, text.substr(pick(text.size() + 1), pick(40))); break;
      case 3: text.insert(at, std::string(1 + pick(40), "{[(\"'"[pick(5)])); break;
      default: text.insert(at, kPieces[pick(std::size(kPieces))]); break;
    }
  }
  return text;
}

TEST(LsclMutations, EveryInputGivesATreeOrOnePlacedError) {
  std::mt19937_64 random(20240501);
  int parsed = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::string text = mutate(std::string(kSeeds[i % std::size(kSeeds)]), random);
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
