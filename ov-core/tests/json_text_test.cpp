/*
 * Tests the JSON text writers. format_double prints a double in its shortest form that reads back
 * exactly. append_string quotes and escapes a string. to_pretty and to_compact print values with
 * object members in byte order.
 */
#include "ov/core/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace ov::json {
namespace {

// The cases show the rule. Whole values keep ".0". Plain decimals are used from 1e-5 up to 1e15.
// Outside that range an exponent is used, with no "+" sign or leading zeros. NaN prints as null.
TEST(JsonText, DoublesInShortestRoundTripForm) {
  struct Case {
    double value;
    std::string_view want;
  };
  const Case cases[] = {
      {2.0, "2.0"},           {0.0, "0.0"},
      {-0.0, "-0.0"},         {0.1, "0.1"},
      {-2.5, "-2.5"},         {1.5e-7, "1.5e-7"},
      {1e-5, "0.00001"},      {1e-6, "1e-6"},
      {0.000123, "0.000123"}, {1e15, "1000000000000000.0"},
      {1e16, "1e16"},         {1.2345e16, "1.2345e16"},
      {1e21, "1e21"},         {123456.789, "123456.789"},
      {5e-324, "5e-324"},     {1.7976931348623157e308, "1.7976931348623157e308"},
      {NAN, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_double(c.value), c.want) << c.value;
}

TEST(JsonText, ShortestFormReadsBackExactly) {
  // 9007199254740993 is 2^53+1, which no double holds exactly; its rounded neighbour must still
  // read back identically.
  for (double d : {0.1, 1.0 / 3, 2.0 / 3 * 1e-300, 9007199254740993.0, 4.35, 1e23}) {
    EXPECT_EQ(std::stod(format_double(d)), d) << format_double(d);
  }
}

TEST(JsonText, StringEscapes) {
  std::string out;
  // Only the quote, the backslash and bytes below 0x20 are escaped. The slash, DEL and UTF-8 bytes
  // pass through unchanged.
  append_string(out, "q\" b\\ \b\f\n\r\t \x01\x1f / \x7f \xC3\xA9");
  EXPECT_EQ(out, "\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f / \x7f \xC3\xA9\"");
}

TEST(JsonText, PrettyLayoutOrdersMembersByBytes) {
  // "B" sorts first because uppercase letters come before lowercase ones in bytes.
  const auto v = nlohmann::json::parse(
      R"({"state": "x", "id": 1, "created_at": null, "items": [1, "a", 2.0, [], {}], "B": -3})");
  EXPECT_EQ(to_pretty(v),
            "{\n"
            "  \"B\": -3,\n"
            "  \"created_at\": null,\n"
            "  \"id\": 1,\n"
            "  \"items\": [\n"
            "    1,\n"
            "    \"a\",\n"
            "    2.0,\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"state\": \"x\"\n"
            "}");
  EXPECT_EQ(to_compact(v),
            R"({"B":-3,"created_at":null,"id":1,"items":[1,"a",2.0,[],{}],"state":"x"})");
  // The largest unsigned 64-bit value prints as an exact integer, not as a float.
  EXPECT_EQ(to_pretty(nlohmann::json(18446744073709551615ull)), "18446744073709551615");
  EXPECT_EQ(to_pretty(nlohmann::json::object()), "{}");
}

TEST(JsonText, ParsePrintRoundTrip) {
  const std::string text =
      "{\n  \"a\": [\n    {\n      \"b\": 1.5e-7,\n      \"c\": \"\\u0000\"\n    }\n  ],\n"
      "  \"d\": true\n}";
  EXPECT_EQ(to_pretty(nlohmann::json::parse(text)), text);
}

}  // namespace
}  // namespace ov::json
