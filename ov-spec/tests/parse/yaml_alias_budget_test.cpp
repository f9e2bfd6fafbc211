// Alias bombs under the YAML reader: what aliases expand to is bounded in bytes, so that the
// memory a read takes stays within a small multiple of its input whatever the aliases repeat, and
// the read is refused at the alias that crosses the bound; and reads that run out of memory.
// Memory is counted by this test program's operator new (counted_memory.hpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "counted_memory.hpp"
#include "ov/spec/import/yaml_input.hpp"
#include "ov/spec/yaml_reader.hpp"

namespace ov::yaml {
namespace {

// The read of `text` and the most memory it held at once beyond what was held before it.
std::pair<std::expected<nlohmann::json, ReadError>, std::int64_t> measured_read(
    const std::string& text) {
  testing::start_counting();
  auto read = yaml::read(text);
  return {std::move(read), testing::stop_counting().peak};
}

// "key: [*a, *a, …]" with `n` aliases.
std::string aliases(std::string_view key, int n) {
  std::string out = std::string(key) + ": [*a";
  for (int i = 1; i < n; ++i) out += ", *a";
  return out + "]\n";
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The entries "k{i}{entry}, " of a flow mapping, with distinct keys, up to about `bytes`.
std::string entries(std::string_view entry, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i)
    out += "k" + std::to_string(i) + std::string(entry) + ", ";
  return out;
}

// The character at a "line L, column C" of a text whose lines end with "\n", and that all ASCII.
char at_place(const std::string& text, std::size_t line, std::size_t column) {
  std::size_t offset = 0;
  for (std::size_t l = 1; l < line; ++l) offset = text.find('\n', offset) + 1;
  return text[offset + column - 1];
}

TEST(YamlAliasBudget, BombsAreRefusedAtTheAliasWithinBoundedMemory) {
  constexpr std::size_t kInput = 4 << 20;
  std::string laughs = "l0: &l0 {a: x, b: x, c: x, d: x, e: x, f: x, g: x, h: x, i: x, j: x}\n";
  for (int i = 1; i < 10; ++i) {
    const std::string prev = "*l" + std::to_string(i - 1);
    laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " {";
    for (char k = 'a'; k <= 'j'; ++k) laughs += std::string(k == 'a' ? "" : ", ") + k + ": " + prev;
    laughs += "}\n";
  }
  struct Case {
    std::string name, text;
    // Besides the expansion: what the input's own nodes may take, per input byte (a text a few
    // bytes per byte; a list or a map of short values some tens, about a node and a value each).
    std::size_t bytes_per_input_byte;
  } cases[] = {
      {"a long text", "a: &a \"" + std::string(kInput, 'x') + "\"\n" + aliases("b", 1000), 4},
      {"a long list", "a: &a [" + repeated("1, ", kInput / 3) + "]\n" + aliases("b", 1000), 64},
      {"nested maps", "a: &a {" + entries(": {x: {y: z}}", kInput) + "}\n" + aliases("b", 1000),
       48},
      {"a long key",
       "a: &a " + std::string(kInput, 'k') + "\nb: [" + repeated("{*a : 1}, ", 1000) + "]\n", 4},
      {"merges of a long map",
       "a: &a {" + entries(": v", kInput) + "}\nb: [" + repeated("{<<: *a}, ", 1000) + "]\n", 48},
      {"a billion laughs", laughs, 0},
  };
  const std::regex refusal(R"(line (\d+), column (\d+): aliases expand to more than (\d+) bytes)");
  for (const Case& c : cases) {
    auto [read, held] = measured_read(c.text);
    ASSERT_FALSE(read) << c.name;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(read.error().message, m, refusal))
        << c.name << ": " << read.error().message;
    EXPECT_EQ(at_place(c.text, std::stoul(m[1]), std::stoul(m[2])), '*') << c.name << ": " << m[0];
    EXPECT_EQ(std::stoull(m[3]), std::max<std::size_t>(32 << 20, 8 * c.text.size())) << c.name;
    // What the expansion may take besides the input's own nodes: the budget, twice over for the
    // slack of containers.
    const auto bound =
        static_cast<std::int64_t>(2 * std::max<std::size_t>(32 << 20, 8 * c.text.size()) +
                                  c.bytes_per_input_byte * c.text.size());
    if (testing::memory_counted()) {
      EXPECT_LE(held, bound) << c.name << ": " << held / (1 << 20) << " MiB held for "
                             << c.text.size() / 1024 << " KiB read";
    }
  }
}

// Aliases that stay within the budget expand as before, however they nest: the shared node is
// copied into each place that names it.
TEST(YamlAliasBudget, AliasesWithinTheBudgetExpandFully) {
  const std::string text = "a: &a {k: [1, 2], t: " + std::string(1000, 'x') +
                           "}\nb: [*a, *a]\nc: {<<: *a, k: 3}\n" + aliases("d", 100);
  auto read = yaml::read(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ((*read)["b"][1], (*read)["a"]);
  EXPECT_EQ((*read)["c"]["k"], 3u);
  EXPECT_EQ((*read)["c"]["t"], (*read)["a"]["t"]);
  EXPECT_EQ((*read)["d"].size(), 100u);
  EXPECT_EQ((*read)["d"][99], (*read)["a"]);
}

// Memory that runs out anywhere in a read ends it with "out of memory", and what the read had
// built is freed without taking memory: nlohmann::json frees a tree through a stack of all its
// values, which a read that ran out of memory cannot get (it would end the program). Each text is
// read with an allowance of some fraction of what its read takes; every read ends with the error
// and holds nothing after it.
TEST(YamlMemory, RunningOutEndsTheReadWithAnErrorAndHoldsNothing) {
  if (!testing::memory_counted())
    GTEST_SKIP() << "the sanitizer's operator new is not this program's";
  struct Case {
    std::string name, text;
    Keys keys = Keys::in_order;
  } cases[] = {
      {"a long list", "a: [" + repeated("1, ", 100'000) + "1]\n"},
      {"nested maps", "a: {" + entries(": {x: [1, 2], y: {z: w}}", 1 << 20) + "}\n"},
      {"merges taken in order", "m: &m {" + entries(": [1, 2, 3]", 1 << 16) + "}\nv: [" +
                                    repeated("{a: 1, <<: *m, b: 2}, ", 20) + "]\n"},
      {"merges of unique keys",
       "m: &m {" + entries(": [1, 2, 3]", 1 << 16) + "}\nv: [" + repeated("{a: 1, <<: *m}, ", 20) +
           "]\n",
       Keys::unique},
  };
  for (const Case& c : cases) {
    ReadOptions options;
    options.keys = c.keys;
    testing::start_counting();
    const bool whole = yaml::read(c.text, options).has_value();
    const std::int64_t needed = testing::stop_counting().peak;
    ASSERT_TRUE(whole) << c.name << ": " << yaml::read(c.text, options).error().message;
    for (int tenth = 1; tenth < 10; ++tenth) {
      testing::start_counting(needed * tenth / 10);
      auto read = yaml::read(c.text, options);
      const std::int64_t held = testing::stop_counting().held;
      ASSERT_FALSE(read) << c.name << " within " << tenth << "/10";
      EXPECT_TRUE(read.error().out_of_memory) << c.name << ": " << read.error().message;
      EXPECT_EQ(read.error().message, "out of memory") << c.name;
      EXPECT_EQ(held, 0) << c.name << " within " << tenth << "/10";
    }
  }
  // An importer's reader says so, naming the file; the text is not called invalid.
  testing::start_counting(1 << 20);
  auto imported = import::read_yaml("list.yaml", cases[0].text, import::kYaml12Unique);
  testing::stop_counting();
  ASSERT_FALSE(imported);
  EXPECT_EQ(imported.error().full_text(), "list.yaml: out of memory");
}

}  // namespace
}  // namespace ov::yaml
