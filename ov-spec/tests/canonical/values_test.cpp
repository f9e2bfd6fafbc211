/*
 * Tests the value writers on their own. write_value sets JSON values as TOML inline text,
 * write_float gives the float form, and write_string chooses between a literal multi-line string
 * and a basic quoted one with escapes. key_text quotes keys that cannot be bare, and ordered_keys
 * and write_inline_ordered put listed keys first.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "ov/spec/canonical.hpp"

namespace ov::canonical {
namespace {

using nlohmann::json;

// Null is written as an empty string, and integers keep their full 64-bit range. Inline tables
// order their keys by bytes, except param references (param before format) and targets clauses
// (targets, where, format).
TEST(CanonicalValue, Texts) {
  struct Case {
    json value;
    std::string want;
  };
  const Case cases[] = {
      {nullptr, R"("")"},
      {true, "true"},
      {false, "false"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {json(5), "5"},
      {json::array(), "[]"},
      {json::object(), "{}"},
      {json{1, "a", 2.5}, R"([1, "a", 2.5])"},
      {json::array({json{{"b", 1}}, json{{"a", 2}}}), "[{ b = 1 }, { a = 2 }]"},
      {json{{"z", 1}, {"a b", json{{"c", true}}}}, R"({ "a b" = { c = true }, z = 1 })"},
      // Parameter references and targets clauses in their own orders.
      {json{{"format", "x"}, {"param", "p"}}, R"({ param = "p", format = "x" })"},
      {json{{"each", true}}, "{ each = true }"},
      {json{{"where", "w"}, {"targets", "t"}, {"format", "f"}},
       R"({ targets = "t", where = "w", format = "f" })"},
      {json{{"where", "w"}, {"targets", 3}}, R"({ targets = 3, where = "w" })"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_value(c.value), c.want) << c.value.dump();
}

// Integral values get ".0", and -0.0 keeps its sign. Values of 1e16 and above, or below 1e-4, take
// exponent form without a '+', so 0.0001 stays plain while 0.00001 becomes 1e-5. Digits are the
// shortest that read back the same, as 0.1 + 0.2 shows.
TEST(CanonicalValue, Floats) {
  struct Case {
    double value;
    std::string want;
  };
  const Case cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {-3.0, "-3.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},
      {123456.789, "123456.789"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e15, "1000000000000000.0"},
      {0.00001, "1e-5"},
      {-2.5e-7, "-2.5e-7"},
      {1e21, "1e21"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_float(c.value), c.want) << c.want;
}

TEST(CanonicalValue, Strings) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"a\nb", "'''\na\nb'''"},
      {"a\r\nb", R"("a\r\nb")"},
      {"a'''\nb", R"("a'''\nb")"},
      {"a\nb'", R"("a\nb'")"},
      {"a\n", "'''\na\n'''"},
      {"it's", R"("it's")"},
      {"tab\there\nx", "'''\ntab\there\nx'''"},
      {"\x1B", R"("\u001B")"},
      {"\x7F", R"("\u007F")"},
      {"a\nb\x7F", R"("a\nb\u007F")"},
      {"\xC2\x85", R"("\u0085")"},
      {"\xC2\xA0", "\"\xC2\xA0\""},
      {"\b\t\f\"\\", R"("\b\t\f\"\\")"},
      {"\x01", R"("\u0001")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_string(c.text), c.want) << c.want;
}

// Bare keys hold letters, digits, '-' and '_'; anything else is quoted, including empty and
// non-ASCII keys. ordered_keys puts the listed keys that are present first, skipping "missing",
// and then the rest by bytes, so "Z" comes before "a". An empty ordered inline table writes "{
// }", unlike write_value's "{}".
TEST(CanonicalValue, KeysAndOrder) {
  EXPECT_EQ(key_text("abc-d_9"), "abc-d_9");
  EXPECT_EQ(key_text("a b"), R"("a b")");
  EXPECT_EQ(key_text("a.b"), R"("a.b")");
  EXPECT_EQ(key_text(""), R"("")");
  EXPECT_EQ(key_text("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  const json table{{"b", 1}, {"Z", 2}, {"a", 3}, {"ab", 4}, {"first", 5}};
  const std::array<std::string_view, 2> order{"first", "missing"};
  const std::vector<std::string_view> want{"first", "Z", "a", "ab", "b"};
  EXPECT_EQ(ordered_keys(table, order), want);
  EXPECT_EQ(write_inline_ordered(json::object(), order), "{  }");
}

}  // namespace
}  // namespace ov::canonical
