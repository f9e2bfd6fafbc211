/*
 * Tests cron::parse, which reads five blank-separated fields into bit sets (bit n set for value n)
 * and records whether day-of-month and day-of-week were written as "*". The cases cover month and
 * weekday names in any case, ranges, steps, lists, 7 as Sunday, and the exact message for each
 * kind of error.
 */
#include "ov/core/cron.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace ov::cron {
namespace {

// Sets bit v for each value; every value must be below 64.
std::uint64_t bits(std::initializer_list<unsigned> values) {
  std::uint64_t out = 0;
  for (unsigned v : values) out |= std::uint64_t{1} << v;
  return out;
}

// Inclusive range with a step: range(0, 23, 6) sets bits 0, 6, 12 and 18.
std::uint64_t range(unsigned first, unsigned last, unsigned step = 1) {
  std::uint64_t out = 0;
  for (unsigned v = first; v <= last; v += step) out |= std::uint64_t{1} << v;
  return out;
}

TEST(Cron, ParsesFieldsIntoSets) {
  auto s = parse("0 9 * * MON-FRI");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->minutes, bits({0}));
  EXPECT_EQ(s->hours, bits({9}));
  // "*" fills the whole range of its field, 1 to 31 for day-of-month.
  EXPECT_EQ(s->days_of_month, range(1, 31));
  EXPECT_EQ(s->months, range(1, 12));
  EXPECT_EQ(s->days_of_week, bits({1, 2, 3, 4, 5}));
  EXPECT_TRUE(s->day_of_month_star);
  EXPECT_FALSE(s->day_of_week_star);

  s = parse("*/15 0-23/6 1,15 JAN,jul sun");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->minutes, bits({0, 15, 30, 45}));
  EXPECT_EQ(s->hours, bits({0, 6, 12, 18}));
  EXPECT_EQ(s->days_of_month, bits({1, 15}));
  EXPECT_EQ(s->months, bits({1, 7}));
  EXPECT_EQ(s->days_of_week, bits({0}));
  EXPECT_FALSE(s->day_of_month_star);

  // Leading, trailing and repeated tabs and spaces do not create empty fields.
  s = parse(" \t0\t\t0   1 1 *  ");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->day_of_week_star);
  EXPECT_EQ(s->days_of_week, range(0, 6));

  // The literal is split so the "0" after "\x83" is not read as a further hex digit of that
  // escape.
  s = parse(
      "0\xE2\x80\x83"
      "0 1 1 1");  // EM SPACE separates fields too
  ASSERT_TRUE(s);
}

TEST(Cron, FieldValues) {
  struct Case {
    std::string_view expression;
    std::uint64_t days_of_week;
    std::uint64_t minutes;
  };
  // "5-7" wraps 7 to bit 0 (Sunday), "5/+10" runs from 5 to the top of the field with a signed
  // step, and "007,7,1-3" shows that leading zeros are accepted and duplicates merge.
  const Case cases[] = {
      {"0 0 * * 5-7", bits({5, 6, 0}), bits({0})},
      {"0 0 * * 7", bits({0}), bits({0})},
      {"0 0 * * Mon", bits({1}), bits({0})},
      {"0 0 * * */2", bits({0, 2, 4, 6}), bits({0})},  // 0 to 7 by 2: 7 is not reached
      {"5/+10 0 * * 0", bits({0}), bits({5, 15, 25, 35, 45, 55})},
      {"*/59 0 * * 0", bits({0}), bits({0, 59})},
      {"007,7,1-3 0 * * 0", bits({0}), bits({1, 2, 3, 7})},
      {"+5 0 * * 0", bits({0}), bits({5})},
      {"*/30,10 0 * * 0", bits({0}), bits({0, 10, 30})},
  };
  for (const auto& c : cases) {
    auto s = parse(c.expression);
    ASSERT_TRUE(s) << c.expression << ": " << s.error().full_text();
    EXPECT_EQ(s->days_of_week, c.days_of_week) << c.expression;
    EXPECT_EQ(s->minutes, c.minutes) << c.expression;
  }
}

TEST(Cron, Errors) {
  // Each case appends the number of fields it found to this prefix.
  const std::string_view count =
      "cron expression must have 5 fields (minute hour day-of-month month day-of-week), got ";
  struct Case {
    std::string_view expression;
    std::string message;
  };
  // "..=" marks an inclusive range. 4294967295 still parses as a number and fails the range check,
  // while 4294967296 fails as a number.
  const Case cases[] = {
      {"", std::string(count) + "0"},
      {"   ", std::string(count) + "0"},
      {"* * * *", std::string(count) + "4"},
      {"* * * * * *", std::string(count) + "6"},
      {"60 * * * *", "minute value 60 out of range 0..=59"},
      {"* * 0 * *", "day-of-month value 0 out of range 1..=31"},
      {"* 24 * * *", "hour value 24 out of range 0..=23"},
      {"* * * 13 *", "month value 13 out of range 1..=12"},
      {"* * * * 8", "day-of-week value 8 out of range 0..=7"},
      {"1,,2 * * * *", R"(invalid minute field "1,,2")"},
      {",1 * * * *", R"(invalid minute field ",1")"},
      {"1, * * * *", R"(invalid minute field "1,")"},
      {"*/0 * * * *", "step 0 out of range in minute field"},
      {"*/60 * * * *", "step 60 out of range in minute field"},
      {"*/x * * * *", R"(invalid step "x" in minute field)"},
      {"*/ * * * *", R"(invalid step "" in minute field)"},
      {"*/+ * * * *", R"(invalid step "+" in minute field)"},
      {"*/-1 * * * *", R"(invalid step "-1" in minute field)"},
      {"1/2/3 * * * *", R"(invalid step "2/3" in minute field)"},
      {"30-10 * * * *", "range 30-10 is inverted in minute field"},
      {"5- * * * *", R"(invalid minute value "")"},
      {"-5 * * * *", R"(invalid minute value "")"},
      {"* * * * MONDAY", R"(invalid day-of-week value "MONDAY")"},
      {"mon * * * *", R"(invalid minute value "mon")"},
      {"* * * JAN-xyz *", R"(invalid month value "xyz")"},
      {"99999999999 * * * *", R"(invalid minute value "99999999999")"},
      {"4294967295 * * * *", "minute value 4294967295 out of range 0..=59"},
      {"4294967296 * * * *", R"(invalid minute value "4294967296")"},
      // The first failing field is the one reported.
      {"x y * * *", R"(invalid minute value "x")"},
      // A step is read before the base of its part.
      {"x/0 * * * *", "step 0 out of range in minute field"},
  };
  for (const auto& c : cases) {
    auto s = parse(c.expression);
    ASSERT_FALSE(s) << c.expression;
    EXPECT_EQ(s.error().full_text(), c.message) << c.expression;
  }
}

}  // namespace
}  // namespace ov::cron
