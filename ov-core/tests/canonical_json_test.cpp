/*
 * Tests the canonical JSON helpers. canonicalize copies a value with object members ordered by the
 * bytes of their names at every depth, keeping arrays in order and number kinds unchanged.
 * sorted_entries lists an object's members in the same order as pointers into the original.
 * exactly_equal treats unsigned, signed and floating numbers as different. to_compact renders the
 * results so they can be compared as text.
 */
#include "ov/core/canonical_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::json {
namespace {

using Json = nlohmann::json;

TEST(CanonicalJson, CopiesWithMembersInByteOrder) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  // Byte order puts "B" before "a", "a" before "ab", and the two-byte "é" (0xC3 0xA9) after every
  // ASCII name.
  const Case cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"42", "42"},
      {"-7", "-7"},
      {"1.5", "1.5"},
      {"\"text\"", "\"text\""},
      {"true", "true"},
      {"null", "null"},
      {R"({"b":{"y":1,"x":2},"a":{"y":1,"x":2},"B":{"y":1,"x":2}})",
       R"({"B":{"x":2,"y":1},"a":{"x":2,"y":1},"b":{"x":2,"y":1}})"},
      {R"([{"b":1,"a":2},{"d":[3,1],"c":null}])", R"([{"a":2,"b":1},{"c":null,"d":[3,1]}])"},
      {R"({"ab":1,"b":2,"a":3,"\u00e9":4})", "{\"a\":3,\"ab\":1,\"b\":2,\"\xC3\xA9\":4}"},
  };
  for (const auto& c : cases) {
    const Json input = Json::parse(c.input);
    EXPECT_EQ(to_compact(canonicalize(input)), c.want) << c.input;
  }
}

TEST(CanonicalJson, KeepsNumberKinds) {
  // u is 2^64 - 1, which only an unsigned integer can hold.
  const Json input = Json::parse(R"({"i":10,"d":10.0,"u":18446744073709551615,"n":-1})");
  const Json copy = canonicalize(input);
  EXPECT_TRUE(copy["i"].is_number_integer());
  EXPECT_TRUE(copy["d"].is_number_float());
  EXPECT_TRUE(copy["u"].is_number_unsigned());
  EXPECT_EQ(copy["u"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(copy["n"].get<std::int64_t>(), -1);
  // A float keeps its fraction when printed, so 10.0 does not become 10.
  EXPECT_EQ(to_compact(copy["d"]), "10.0");
  // Checks that canonicalize leaves its input unchanged.
  EXPECT_EQ(to_compact(input),
            to_compact(Json::parse(R"({"i":10,"d":10.0,"u":18446744073709551615,"n":-1})")));
}

TEST(CanonicalJson, SortedEntries) {
  EXPECT_TRUE(sorted_entries(Json::object()).empty());
  // A value that is not an object gives no entries and does not fail.
  EXPECT_TRUE(sorted_entries(Json::array({1, 2})).empty());
  const Json object = Json::parse(R"({"aa":1,"a":2,"b":3})");
  const std::vector<Entry> entries = sorted_entries(object);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[1].name, "aa");
  EXPECT_EQ(entries[2].name, "b");
  // The entry points into the original object, not a copy, so entries must not outlive object.
  EXPECT_EQ(entries[1].value, &object.at("aa"));
}

TEST(CanonicalJson, ExactlyEqual) {
  struct Case {
    Json a, b;
    bool equal;
  };
  const Case cases[] = {
      {Json(1u), Json(1u), true},
      {Json(1u), Json(1.0), false},
      {Json(1u), Json(std::int64_t{1}), false},
      {Json(-1), Json(-1), true},
      {Json(0.5), Json(0.5), true},
      {Json("a"), Json("a"), true},
      {Json("a"), Json("b"), false},
      {Json(nullptr), Json(nullptr), true},
      {Json(nullptr), Json::object(), false},
      {Json::parse("[1,2]"), Json::parse("[1,2]"), true},
      {Json::parse("[1,2]"), Json::parse("[2,1]"), false},
      {Json::parse("[1]"), Json::parse("[1.0]"), false},
      {Json::parse(R"({"a":1,"b":[true]})"), Json::parse(R"({"b":[true],"a":1})"), true},
      {Json::parse(R"({"a":1})"), Json::parse(R"({"a":1.0})"), false},
      {Json::parse(R"({"a":1})"), Json::parse(R"({"a":1,"b":1})"), false},
      {Json::parse(R"({"a":1})"), Json::parse(R"({"b":1})"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exactly_equal(c.a, c.b), c.equal) << c.a.dump() << " " << c.b.dump();
    // Each pair is checked both ways, so a one-sided type test would show up.
    EXPECT_EQ(exactly_equal(c.b, c.a), c.equal) << c.b.dump() << " " << c.a.dump();
  }
}

}  // namespace
}  // namespace ov::json
