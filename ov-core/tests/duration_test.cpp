/*
 * Tests duration::parse, which reads a run of number-unit pairs with optional fractions into whole
 * seconds and nanoseconds. It rounds to the nearest nanosecond with ties going to even, and limits
 * the total to 100 years. The error cases fix each message, show that messages quote the trimmed
 * input, and check that each error has the plain kind.
 */
#include "ov/core/duration.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov::duration {
namespace {

TEST(Duration, ParsesAndRoundsToTheNearestNanosecond) {
  struct Case {
    std::string text;
    std::uint64_t seconds;
    std::uint32_t nanos;
  };
  // A lone "0" needs no unit, but "00", "0.0" and any other bare number do, as the error cases
  // show.
  const Case cases[] = {
      {"0", 0, 0},
      {" \t0\n", 0, 0},
      {"0s", 0, 0},
      {"30s", 30, 0},
      {"1h30m", 5400, 0},
      {"1.5h", 5400, 0},
      {"90m", 5400, 0},
      {"1.5d", 129600, 0},
      {"1s1h", 3601, 0},
      {"1h1h", 7200, 0},
      {"250ms", 0, 250'000'000},
      {"1ns", 0, 1},
      {"0.4ns", 0, 0},
      // The double nearest 1e-9 lies above it, so half of it is just over half a nanosecond.
      {"0.5ns", 0, 1},
      // Exactly 976,562.5 ns: the tie goes to the even count.
      {"0.0009765625s", 0, 976'562},
      {"2\xC2\xB5s", 0, 2000},  // micro sign
      {"2us", 0, 2000},
      {".5s", 0, 500'000'000},
      {"1.s", 1, 0},
      {"0.1s", 0, 100'000'000},
      {"1.999999999s", 1, 999'999'999},
      {"1.9999999999s", 2, 0},  // rounds up into the seconds
      {"36500d", 3'153'600'000, 0},
      {"3153600000s", 3'153'600'000, 0},
      // The sum is a double: one nanosecond is below its precision at the limit.
      {"36500d1ns", 3'153'600'000, 0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000001s",
       0, 0},
      {"5m0.5s", 300, 500'000'000},
  };
  for (const auto& c : cases) {
    auto d = parse(c.text);
    ASSERT_TRUE(d) << c.text << ": " << d.error().full_text();
    EXPECT_EQ(d->seconds, c.seconds) << c.text;
    EXPECT_EQ(d->nanos, c.nanos) << c.text;
  }
}

TEST(Duration, Errors) {
  // 400 nines is far too large for any integer type, yet it is reported as over the limit, not as
  // an invalid number.
  const std::string digits400(400, '9');
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "empty duration"},
      {" \t ", "empty duration"},
      {"00", R"(missing unit in "00")"},
      {"0.0", R"(missing unit in "0.0")"},
      {"5", R"(missing unit in "5")"},
      {"10", R"(missing unit in "10")"},
      {"1h30", R"(missing unit in "1h30")"},
      {"1..5", R"(missing unit in "1..5")"},
      {"1H", R"(unknown unit "H" in "1H")"},
      {"5sec", R"(unknown unit "sec" in "5sec")"},
      {"1w", R"(unknown unit "w" in "1w")"},
      {"1h 30m", R"(unknown unit "h " in "1h 30m")"},
      {"2\xCE\xBCs", "unknown unit \"\xCE\xBCs\" in \"2\xCE\xBCs\""},  // Greek mu
      {"s5", R"(invalid duration "s5")"},
      {"s", R"(invalid duration "s")"},
      {"-1s", R"(invalid duration "-1s")"},
      {"1..5s", R"(invalid number in "1..5s")"},
      {".s", R"(invalid number in ".s")"},
      {"1.2.3s", R"(invalid number in "1.2.3s")"},
      {"36501d", R"(duration "36501d" exceeds 100 years)"},
      {"3153600001s", R"(duration "3153600001s" exceeds 100 years)"},
      {"36500d1ms", R"(duration "36500d1ms" exceeds 100 years)"},
      {digits400 + "s", "duration \"" + digits400 + "s\" exceeds 100 years"},
      {" 1x ", R"(unknown unit "x" in "1x")"},  // messages name the trimmed text
  };
  for (const auto& c : cases) {
    auto d = parse(c.text);
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.error().full_text(), c.message) << c.text;
    // Every failure here has the plain kind.
    EXPECT_EQ(d.error().kind(), ErrorKind::plain);
  }
}

TEST(Duration, ConvertsToChrono) {
  const Duration d{2, 500};
  // 2 seconds plus 500 ns is 2,000,000,500 ns.
  EXPECT_EQ(d.as_nanoseconds(), std::chrono::nanoseconds(2'000'000'500));
  // 36500 days × 86400 s = 3,153,600,000 s, the largest duration accepted.
  EXPECT_EQ(parse("36500d")->as_nanoseconds(), std::chrono::seconds(max_seconds));
  // Durations compare by seconds and then by nanos, and from_seconds(1) has no nanoseconds.
  EXPECT_LT(Duration::from_seconds(1), (Duration{1, 1}));
}

}  // namespace
}  // namespace ov::duration
