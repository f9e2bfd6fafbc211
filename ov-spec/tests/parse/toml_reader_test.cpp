/*
 * Tests the TOML reader through two entry points. parse_document turns text into JSON and refuses,
 * with messages, a file that is too large, nesting that is too deep, strings that are too long,
 * too many keys, nan, inf and date-times. toml::read takes ReadOptions such as a date-time hook
 * and exact numbers, and reports errors with a line and a byte offset. Most cases go through
 * outcome, which folds a result or an error into one comparable string.
 */
#include "ov/spec/toml_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::parse {
namespace {

using nlohmann::json;

// "value {compact JSON}" or "error {message} line {line or -}".
std::string outcome(std::string_view text) {
  // A failed read whose error has no line prints "-" in place of the line, so limit refusals
  // compare as "line -".
  auto read = parse_document(text);
  if (read) return "value " + ov::json::to_compact(*read);
  return "error " + read.error().message + " line " +
         (read.error().line ? std::to_string(*read.error().line) : "-");
}

// n opening brackets, the inner text, then n closing ones: n = 2 with "1" gives "a = [[1]]".
std::string nested_arrays(int n, std::string_view inner) {
  return "a = " + std::string(n, '[') + std::string(inner) + std::string(n, ']');
}

// The scalar inside the innermost array counts as a level: 32 empty arrays pass, but a 1 inside
// them fails.
TEST(ParseDocument, LimitsAtTheirBoundAndOnePast) {
  // 262144 bytes is exactly the string limit; one more 'x' makes 262145, and the message names
  // both numbers.
  const std::string big_string(262'144, 'x');
  std::string keys;
  // Exactly 10000 keys, k0 to k9999; the key-limit case adds one more to these.
  for (int i = 0; i < 10'000; ++i) keys += "k" + std::to_string(i) + " = 1\n";
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {nested_arrays(31, "1"),
       "value {\"a\":" + std::string(31, '[') + "1" + std::string(31, ']') + "}"},
      {nested_arrays(32, "1"), "error nesting deeper than 32 line -"},
      {nested_arrays(32, ""), "value " + std::string("{\"a\":") + std::string(32, '[') +
                                  std::string(32, ']') + "}"},
      {"s = \"" + big_string + "\"", "value {\"s\":\"" + big_string + "\"}"},
      {"s = \"" + big_string + "x\"", "error string of 262145 bytes, the limit is 262144 line -"},
      {keys, ""},
      {keys + "one_more = 1\n", "error more than 10000 keys line -"},
      {"t = {a = {b = 1}}\nx = [{y = 2}]", "value {\"t\":{\"a\":{\"b\":1}},\"x\":[{\"y\":2}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    // An empty want only checks that the read succeeds, since the expected JSON would be too long
    // to spell out.
    if (c.want.empty())
      EXPECT_TRUE(parse_document(c.text).has_value());
    else
      EXPECT_EQ(outcome(c.text), c.want);
  }
}

TEST(ParseDocument, SizeLimitComesBeforeParsing) {
  // 1,048,576 spaces is the largest accepted file and reads as an empty table.
  std::string text(1'048'576, ' ');
  EXPECT_EQ(outcome(text), "value {}");
  text.push_back('=');  // also not TOML: the size is told first
  EXPECT_EQ(outcome(text), "error file is 1048577 bytes, the limit is 1048576 line -");
}

// nan, inf and every date-time form are refused, while a quoted date stays a string.
TEST(ParseDocument, ValuesAndRefusedTypes) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", "value {}"},
      {"i = 3\nn = -3\nz = 0", R"(value {"i":3,"n":-3,"z":0})"},
      {"f = 1.0e308", "value {\"f\":1e308}"},
      {"f = nan", "error nan and inf are not allowed line -"},
      {"f = inf", "error nan and inf are not allowed line -"},
      {"f = -inf", "error nan and inf are not allowed line -"},
      {"d = 1979-05-27", "error datetime 1979-05-27 is not supported; quote it as a string line -"},
      {"d = 1979-05-27T07:32:00.50-07:00 # when",
       "error datetime 1979-05-27T07:32:00.50-07:00 is not supported; quote it as a string line -"},
      {"d = 1979-05-27 07:32:00", "error datetime 1979-05-27 07:32:00 is not supported; quote it "
                                  "as a string line -"},
      {"t = 07:32:00", "error datetime 07:32:00 is not supported; quote it as a string line -"},
      {"d = \"1979-05-27\"", R"(value {"d":"1979-05-27"})"},
      // The walk goes in key order: the date under "a" is met before the nan under "b".
      {"b = nan\na = 1979-05-27",
       "error datetime 1979-05-27 is not supported; quote it as a string line -"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.want) << c.text;
}

TEST(ParseDocument, IntegersKeepTheirKind) {
  // Integers from 0 up come back as unsigned JSON numbers, and negative ones as signed.
  auto read = parse_document("p = 5\nn = -5");
  ASSERT_TRUE(read);
  EXPECT_TRUE((*read)["p"].is_number_unsigned());
  EXPECT_TRUE((*read)["n"].is_number_integer() && !(*read)["n"].is_number_unsigned());
}

TEST(ParseDocument, KeyOrderDoesNotMatter) {
  // The two texts must give equal JSON whatever order their keys are written in.
  EXPECT_EQ(*parse_document("b = 1\na = {y = 2, x = 3}"), *parse_document("a = {x = 3, y = 2}\nb = 1"));
}

// Syntax errors carry a line numbered from 1. A CRLF ends one line, and a duplicate key is
// reported where it repeats. The line is kept out of the message text.
TEST(ParseDocument, SyntaxErrorsCarryTheirLine) {
  struct Case {
    std::string_view text;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"= 1", 1},
      {"a = 1\nb = 2\nc = = 3", 3},
      {"a = 1\r\nb = 2\r\nc = = 3", 3},
      {"a = 1\na = 2", 2},
      {"a = \"unterminated\nb = 1", 1},
      // Non-ASCII outside strings and comments is refused by the lexical pass, with its line.
      {"# caf\xC3\xA9\ns = \"caf\xC3\xA9\"\n\xC3\xA9 = 1", 3},
      {"a = 1\nb = [1, \xE2\x82\xAC]", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_document(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().line, c.line);
    EXPECT_EQ(read.error().message.find("line"), std::string::npos) << read.error().message;
  }
}

TEST(ParseDocument, LongKeyPathsAndDeepBracketsAreRefusedWithoutCrashing) {
  // The second argument is a byte count: "a." up to 126 bytes is 63 units, so with the final "a"
  // the key has 64 segments.
  auto repeated = [](std::string_view unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
  };
  // Each text is about 1,000,000 bytes, under the 1,048,576-byte file limit, so the depth check
  // and not the size check refuses it.
  const std::string mib_keys = repeated("a.", 1'000'000) + "a = 1";
  const std::string mib_header = "[" + repeated("a.", 1'000'000) + "a]";
  const std::string mib_arrays = "a = " + repeated("[", 1'000'000);
  const std::string mib_tables = "a = " + repeated("{b = ", 1'000'000);
  const std::string mib_open = repeated("[", 1'000'000);
  for (const std::string* text : {&mib_keys, &mib_header, &mib_arrays, &mib_tables}) {
    auto read = parse_document(*text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "nesting deeper than 32");
    EXPECT_FALSE(read.error().line);
  }
  // Unclosed brackets only need to fail; their message is not pinned down.
  EXPECT_FALSE(parse_document(mib_open));
  // Sixty-four segments pass the lexical pass and fail the depth limit in the walk.
  EXPECT_EQ(outcome(repeated("a.", 126) + "a = 1"), "error nesting deeper than 32 line -");
  EXPECT_EQ(outcome("a = " + repeated("[", 63) + repeated("]", 63)),
            "error nesting deeper than 32 line -");
}

// With on_date_time set, date-times are kept as their written text and the hook gets each one with
// its path. The calls come in key order, so "list" comes before "when".
TEST(TomlRead, DateTimesAsTextWithAHook) {
  std::vector<std::string> seen;
  toml::ReadOptions options;
  options.on_date_time = [&](std::span<const ov::json::PathStep> path, std::string_view text) {
    std::string joined;
    // A step with a position is an array index and prints as a number; any other step prints its
    // key.
    for (const auto& p : path) joined += (p.position ? std::to_string(*p.position) : p.key) + "/";
    seen.push_back(joined + std::string(text));
  };
  auto read = toml::read("[t]\nwhen = 1979-05-27T07:32:00Z\nlist = [07:32:00]", options);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["t"]["when"], "1979-05-27T07:32:00Z");
  EXPECT_EQ(seen, (std::vector<std::string>{"t/list/0/07:32:00", "t/when/1979-05-27T07:32:00Z"}));
}

// toml++ 3.3 has undefined behaviour (its white-space table) when the text after a line-ending
// backslash of a multi-line basic string starts with a character from U+00A1 on: the reader
// keeps it away from that path and reads the same string (the sanitizer build fails otherwise).
TEST(TomlRead, NonAsciiAfterALineEndingBackslash) {
  struct Case {
    std::string_view text;
    std::string_view value;
  };
  const Case cases[] = {
      {"s = \"\"\"\\\n\xC2\xA7\"\"\"", "\xC2\xA7"},
      {"s = \"\"\"a \\  \r\n\n   \xC3\xA9t\xC3\xA9\"\"\"", "a \xC3\xA9t\xC3\xA9"},
      {"s = \"\"\"\\\n\xF0\x9F\x98\x80 \\\\\n\xD0\x96\"\"\"\nt = 1", "\xF0\x9F\x98\x80 \\\n\xD0\x96"},
  };
  for (const auto& c : cases) {
    auto read = toml::read(c.text, {});
    ASSERT_TRUE(read) << c.text << ": " << read.error().message;
    EXPECT_EQ((*read)["s"], std::string(c.value)) << c.text;
  }
  // A fault after the escaped character still has its line.
  auto broken = toml::read("s = \"\"\"\\\n\xC3\xA9\"\"\"\nx = ", {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().line, 3u);
}

// The library reads the escaped copy of such a character, which is longer than the character; every
// place it gives must still be one of the user's text.
TEST(TomlRead, PlacesAfterAnEscapedCharacterAreTheUsersOwn) {
  // Each expected offset is found with rfind in the text the user wrote, not in any escaped copy
  // of it.
  const std::string four_lines = "s = \"\"\"\\\n\xC3\xA9\"\"\"\nx = 1\nf = inf\n";
  const std::string same_line = "t = { s = \"\"\"\\\n\xF0\x9F\x98\x80\"\"\", f = nan }\n";
  const std::string broken = "t = { s = \"\"\"\\\n\xC3\xA9\"\"\", f = ? }\n";
  struct Case {
    std::string text;
    std::size_t offset;  // in `text`
    std::uint32_t line;
  } cases[] = {
      {four_lines, four_lines.rfind("inf"), 4},
      {same_line, same_line.rfind("nan"), 2},
      {broken, broken.rfind('?'), 2},
  };
  for (const Case& c : cases) {
    toml::ReadOptions options;
    // exact_numbers is set so that nan and inf fail; an error about a number may also carry its
    // own offset, which must match.
    options.exact_numbers = true;
    auto failed = toml::read(c.text, options);
    ASSERT_FALSE(failed) << c.text;
    EXPECT_EQ(failed.error().offset, c.offset) << c.text;
    EXPECT_EQ(failed.error().line, c.line) << c.text;
    if (failed.error().number) {
      EXPECT_EQ(failed.error().number->offset, c.offset) << c.text;
    }
  }
  // A value's text as written, for a date-time passed on as text.
  std::string written;
  toml::ReadOptions options;
  options.on_date_time = [&](std::span<const ov::json::PathStep>, std::string_view text) { written = text; };
  // The hook still gets the date exactly as written after an escaped character on the same line.
  ASSERT_TRUE(toml::read("t = { s = \"\"\"\\\n\xC3\xA9\"\"\", d = 1979-05-27 }\n", options));
  EXPECT_EQ(written, "1979-05-27");
}

TEST(TomlRead, ErrorsGiveTheirByteOffset) {
  auto read = toml::read("a = 1\ns = \"\xC3\xA9\" x", {});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().line, 2u);
  ASSERT_TRUE(read.error().offset);
  EXPECT_GE(*read.error().offset, 6u);
  EXPECT_EQ(toml::offset_of("ab\n\xC3\xA9x", 2, 2), 5u);
  // A place past the end of the text gives the text's size, 2.
  EXPECT_EQ(toml::offset_of("ab", 5, 1), 2u);
}

}  // namespace
}  // namespace ov::parse
