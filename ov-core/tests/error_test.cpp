/*
 * Checks the shared error type: context stacked over facility errors and joined into one text,
 * which kinds map to which exit code, payloads found by type, and how TRY and TRY_ASSIGN return
 * the first failure from a chain of Result calls.
 */
#include "ov/core/error.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(Error, FullTextJoinsHeadAndCausesWithColons) {
  const Error e =
      Error::facility("No such file or directory", {"os error 2"}).context("reading /etc/x.toml");
  // Context over a facility error makes its kind context; the full text reads outermost first,
  // head before causes, all joined by ": ".
  EXPECT_EQ(e.kind(), ErrorKind::context);
  EXPECT_EQ(e.full_text(), "reading /etc/x.toml: No such file or directory: os error 2");
  EXPECT_EQ(Error::plain("boom").full_text(), "boom");
}

TEST(Error, ContextIsOnlyPutOverFacilityErrors) {
  // A usage error takes no context: it keeps its kind and text.
  const Error e = Error::usage("bad flag").context("reading x");
  EXPECT_EQ(e.kind(), ErrorKind::usage);
  EXPECT_EQ(e.full_text(), "bad flag");
}

TEST(Error, APayloadSurvivesTheContextPutOverIt) {
  struct Mark final : ErrorPayload {};
  const Error e = Error::facility("too big")
                      .with_payload(std::make_shared<Mark>())
                      .context("GET https://x/api/v1/agents");
  EXPECT_NE(e.payload<Mark>(), nullptr);
  EXPECT_EQ(e.full_text(), "GET https://x/api/v1/agents: too big");
}

TEST(Error, ExitCodes) {
  struct Case {
    Error error;
    int code;
  };
  // Only usage gives 2, and only API statuses 409, 412 and 422 give 3; 410, 500 and the other
  // kinds here give 1.
  const Case cases[] = {
      {Error::usage("u"), 2},        {Error::plain("u"), 1},
      {Error::facility("io"), 1},    {Error::facility("io").context("c"), 1},
      {Error::api(409, "409 x"), 3}, {Error::api(412, "412 x"), 3},
      {Error::api(422, "422 x"), 3}, {Error::api(410, "410 x"), 1},
      {Error::api(500, "500 x"), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_code(c.error), c.code) << c.error.full_text();
}

struct StatusPayload : ErrorPayload {
  int extra = 7;
};

TEST(Error, PayloadIsReachableByType) {
  const Error e = Error::api(404, "404 not found", std::make_shared<StatusPayload>());
  ASSERT_NE(e.payload<StatusPayload>(), nullptr);
  EXPECT_EQ(e.payload<StatusPayload>()->extra, 7);
  // An error without that payload type yields null.
  EXPECT_EQ(Error::plain("x").payload<StatusPayload>(), nullptr);
}

Result<int> half(int n) {
  if (n % 2 != 0) return fail_plain("odd " + std::to_string(n));
  return n / 2;
}

Result<void> check_even(int n) {
  TRY(half(n));
  return {};
}

// TRY_ASSIGN either declares a new name or assigns to an existing one; steps counts how far the
// function ran before returning.
Result<int> quarter(int n, int* steps) {
  TRY_ASSIGN(const int h, half(n));
  ++*steps;
  int q = 0;
  TRY_ASSIGN(q, half(h));
  ++*steps;
  return q;
}

TEST(Error, TryReturnsTheFirstFailureAndAssignsValues) {
  EXPECT_TRUE(check_even(4).has_value());
  EXPECT_EQ(check_even(3).error().full_text(), "odd 3");

  int steps = 0;
  EXPECT_EQ(quarter(8, &steps), 2);
  EXPECT_EQ(steps, 2);
  steps = 0;
  // 6 halves to 3 (one step), then half(3) fails with "odd 3", so the second step never runs.
  EXPECT_EQ(quarter(6, &steps).error().full_text(), "odd 3");
  EXPECT_EQ(steps, 1);
  steps = 0;
  EXPECT_EQ(quarter(5, &steps).error().full_text(), "odd 5");
  EXPECT_EQ(steps, 0);
}

}  // namespace
}  // namespace ov
