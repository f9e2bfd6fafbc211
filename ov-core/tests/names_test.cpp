/*
 * Tests the naming rules: label keys and values, DNS-label slugs, object names that depend on the
 * spec kind, identifiers, and dotted keys. The dotted-key tests check that split_dotted_key reads
 * back exactly what join_dotted_key wrote, both for fixed cases and for random segments.
 */
#include "ov/core/names.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ov/core/quote.hpp"

namespace ov {
namespace {

// Concatenates unit n times; n of 0 gives an empty string.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(unit);
  return out;
}

TEST(LabelKey, Rule) {
  struct Case {
    std::string key;
    bool ok;
  };
  // Accepted keys are 1 to 128 bytes long. They use lowercase letters, digits, '_', '-', '.' and
  // '/', and must start and end with a letter or digit. Uppercase letters, spaces, ':' and
  // non-ASCII bytes are refused.
  const Case cases[] = {
      {"app", true},
      {"k8s.io/name", true},
      {"a_b-c.d", true},
      {"0", true},
      {repeat("a", 128), true},
      {"App", false},
      {"-a", false},
      {"a-", false},
      {"a/", false},
      {"", false},
      {repeat("a", 129), false},
      {"a b", false},
      {"a:b", false},
      {"\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    auto result = selector::check_label_key(c.key);
    EXPECT_EQ(result.has_value(), c.ok) << c.key;
    if (!c.ok) {
      EXPECT_EQ(result.error().full_text(), "invalid label key " + ov::quoted(c.key));
    }
  }
  // The message quotes the key exactly as given, keeping its case.
  EXPECT_EQ(selector::check_label_key("App").error().full_text(), R"(invalid label key "App")");
}

TEST(LabelValue, Rule) {
  struct Case {
    std::string value;
    bool ok;
  };
  // Length is counted in characters, not bytes: 256 two-byte characters pass, while 257 ASCII ones
  // fail. C0 controls, DEL, the C1 range up to U+009F and invalid UTF-8 are refused. The empty
  // value is allowed.
  const Case cases[] = {
      {"", true},
      {repeat("\xC3\xA9", 256), true},  // 256 characters, 512 bytes
      {repeat("a", 256), true},
      {repeat("a", 257), false},
      {"a\tb", false},
      {"a\nb", false},
      {"\x7F", false},
      {"\xC2\x85", false},  // U+0085, a C1 control
      {"\xC2\x9F", false},  // U+009F, last C1 control
      {"\xC2\xA0", true},   // U+00A0 is past the controls
      {"prod eu-west", true},
      {"\xFF", false},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(types::is_label_value(c.value), c.ok) << c.value;
}

TEST(Slug, Rule) {
  struct Case {
    std::string text;
    bool ok;
  };
  // A slug is 1 to 63 lowercase letters, digits and '-', and must not start with '-'. It may end
  // with '-'. Dots and underscores are refused.
  const Case cases[] = {
      {"a", true},   {"0", true},  {"team-", true}, {repeat("a", 63), true},  {"", false},
      {"-a", false}, {"A", false}, {"a.b", false},  {repeat("a", 64), false}, {"a_b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(types::is_dns_label(c.text), c.ok) << c.text;
}

TEST(ObjectName, Rule) {
  struct Case {
    types::SpecKind kind;
    std::string text;
    bool ok;
  };
  using types::SpecKind;
  // Layer and Test names use lowercase letters, digits, '.' and '-', up to 253 bytes. A doubled
  // dot is allowed, but a name may not start or end with '.' or '-'. Secret names follow the
  // identifier rule, and 300 bytes still pass.
  const Case cases[] = {
      {SpecKind::Layer, "web.frontend-1", true},
      {SpecKind::Layer, "a..b", true},
      {SpecKind::Layer, "a", true},
      {SpecKind::Layer, repeat("a", 253), true},
      {SpecKind::Layer, "web.", false},
      {SpecKind::Layer, ".web", false},
      {SpecKind::Layer, "web-", false},
      {SpecKind::Layer, "Web", false},
      {SpecKind::Layer, "", false},
      {SpecKind::Layer, repeat("a", 254), false},
      {SpecKind::Test, "SMTP_HOST", false},
      {SpecKind::Secret, "SMTP_HOST", true},
      {SpecKind::Secret, "1st", true},
      {SpecKind::Secret, repeat("a", 300), true},
      {SpecKind::Secret, "smtp-host", false},
      {SpecKind::Secret, "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(types::is_valid_name(c.kind, c.text), c.ok) << c.text;
}

TEST(Identifier, Rule) {
  // Identifiers are ASCII letters, digits and '_', may start with a digit, and are never empty.
  EXPECT_TRUE(types::is_identifier("a"));
  EXPECT_TRUE(types::is_identifier("_9Zz"));
  EXPECT_TRUE(types::is_identifier("1st"));
  EXPECT_FALSE(types::is_identifier(""));
  EXPECT_FALSE(types::is_identifier("a-b"));
  EXPECT_FALSE(types::is_identifier("a.b"));
  EXPECT_FALSE(types::is_identifier("\xC3\xA9"));
}

TEST(DottedKey, QuotesSegmentsThatAreNotBare) {
  struct Case {
    std::vector<std::string> segments;
    std::string want;
  };
  // Segments of letters, digits, '_' and '-' stay bare; any other segment, including the empty
  // one, is quoted. An empty list joins to "".
  const Case cases[] = {
      {{"inputs", "cpu-load"}, "inputs.cpu-load"},
      {{"a", "b.c", "d"}, R"(a."b.c".d)"},
      {{""}, R"("")"},
      {{}, ""},
      {{"A_b", "x y", "q\"t"}, R"(A_b."x y"."q\"t")"},
      // Only the quote and the backslash are escaped, so the splitter reads the segment back.
      {{"t\tb", "a\\b", "e\xCC\x81"}, "\"t\tb\".\"a\\\\b\".\"e\xCC\x81\""},
  };
  for (const auto& c : cases) EXPECT_EQ(keypath::join_dotted_key(c.segments), c.want);
  const std::vector<std::string_view> views = {"a", "b.c"};
  EXPECT_EQ(keypath::join_dotted_key(views), R"(a."b.c")");
}

TEST(DottedKey, Split) {
  struct Case {
    std::string_view text;
    std::vector<std::string> segments;
    std::string error;
  };
  // Inside quotes a backslash takes the next character literally, so \n yields 'n'. Outside quotes
  // a '"' is an ordinary character. An empty segment, an open quote, a trailing backslash, or a
  // character after a closing quote other than '.' is an error.
  const Case cases[] = {
      {"a", {"a"}, ""},
      {R"(a."b.c".d)", {"a", "b.c", "d"}, ""},
      {R"(a.""."")", {"a", "", ""}, ""},
      {R"("a\n\"b")", {"an\"b"}, ""},
      {"a b.\xC3\xA9", {"a b", "\xC3\xA9"}, ""},
      {R"(a"b.c)", {"a\"b", "c"}, ""},
      {"", {}, R"(empty segment in "")"},
      {"a..b", {}, R"(empty segment in "a..b")"},
      {"a.", {}, R"(empty segment in "a.")"},
      {".a", {}, R"(empty segment in ".a")"},
      {R"(a."b)", {}, R"(unterminated quote in "a.\"b")"},
      {R"("a\)", {}, "dangling escape"},
      {R"("a"b)", {}, R"(unexpected 'b' after quoted segment in "\"a\"b")"},
      {R"("a"')", {}, R"(unexpected '\'' after quoted segment in "\"a\"'")"},
      {"\"a\"\t", {}, R"(unexpected '\t' after quoted segment in "\"a\"\t")"},
  };
  for (const auto& c : cases) {
    auto split = keypath::split_dotted_key(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(split) << c.text << ": " << split.error().full_text();
      EXPECT_EQ(*split, c.segments) << c.text;
    } else {
      ASSERT_FALSE(split) << c.text;
      EXPECT_EQ(split.error().full_text(), c.error);
    }
  }
}

TEST(DottedKey, SplitGivesBackWhatJoinWrote) {
  // Segments from a small alphabet rich in what quoting must survive.
  const std::string_view pieces[] = {"a", "Z", "0", "-", "_", ".", "\"", "\\", "\t", " ",
                                     "\n", "\xCC\x81", "\xC3\xA9", "'", "u{1}"};
  // A fixed seed makes the 2000 rounds repeat identically. Each round joins one to four segments
  // of zero to four pieces each, then requires the split to return them exactly.
  std::mt19937 random(20261214);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> segments(1 + random() % 4);
    for (auto& segment : segments) {
      const std::size_t length = random() % 5;  // 0: the empty segment
      for (std::size_t i = 0; i < length; ++i) segment += pieces[random() % std::size(pieces)];
    }
    const std::string joined = keypath::join_dotted_key(segments);
    auto split = keypath::split_dotted_key(joined);
    ASSERT_TRUE(split) << joined;
    EXPECT_EQ(*split, segments) << joined;
  }
}

}  // namespace
}  // namespace ov
