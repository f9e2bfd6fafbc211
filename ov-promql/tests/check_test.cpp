/*
 * Tests `check` against recorded verdicts and inline edge cases. `reference_cases` reads one JSON
 * object per line from the cases file, and the agreement and prefix tests both walk that list.
 * Only the agreement test asserts the list is non-empty, so a missing file fails there and leaves
 * the prefix test passing with nothing to check.
 */
#include "ov/promql/check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ov::promql {
namespace {

struct Case {
  std::string expr;
  bool ok;
};

// The expressions of Prometheus's parser tests, rule fixtures and engine tests, our own
// constructs and rendered alert rules, each with the reference parser's verdict.
std::vector<Case> reference_cases() {
  // Without OV_SOURCE_DIR the path is taken from the working directory; a stream that does not
  // open simply reads no lines.
  const char* root = std::getenv("OV_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/ov-promql/tests/data/cases.jsonl");
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    // A blank or malformed line makes parse throw, and at() throws on a missing key, so the test
    // fails instead of skipping the row.
    const auto row = nlohmann::json::parse(line);
    cases.push_back({row.at("expr").get<std::string>(), row.at("ok").get<bool>()});
  }
  return cases;
}

TEST(PromqlCheck, AgreesWithTheReferenceParser) {
  const auto cases = reference_cases();
  ASSERT_FALSE(cases.empty()) << "ov-promql/tests/data/cases.jsonl not found";
  for (const auto& c : cases) {
    const auto result = check(c.expr);
    EXPECT_EQ(result.has_value(), c.ok)
        << c.expr << "\n  " << (result ? std::string("accepted") : result.error().message());
  }
}

TEST(PromqlCheck, PrefixesOfAcceptedExpressionsGiveAVerdict) {
  for (const auto& c : reference_cases()) {
    if (!c.ok) continue;
    // Every proper prefix, from the empty text up to one character short, must either be accepted
    // or be refused with a non-empty message.
    for (std::size_t n = 0; n < c.expr.size(); ++n) {
      const auto result = check(std::string_view(c.expr).substr(0, n));
      if (!result) {
        EXPECT_FALSE(result.error().message().empty()) << c.expr.substr(0, n);
      }
    }
  }
}

TEST(PromqlCheck, NestingIsBounded) {
  const auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "up";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  EXPECT_TRUE(check(nested(max_depth, "(", ")")));
  EXPECT_FALSE(check(nested(max_depth + 1, "(", ")")));
  // Unary minus chains up to max_depth are accepted, and max_depth + 1 nested abs( calls are
  // refused just as parentheses are.
  EXPECT_TRUE(check(nested(max_depth, "-", "")));
  EXPECT_FALSE(check(nested(max_depth + 1, "abs(", ")")));

  // A 1 MiB rule file's worth of parentheses is refused, not followed.
  const auto deep = check(nested(500'000, "(", ")"));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().message().find("deeper than 256"), std::string::npos);
  EXPECT_FALSE(check(nested(10'000, "", " ^ 2")));  // right-associative chains count too
  EXPECT_TRUE(check(nested(10'000, "", " + 2")));   // left-associative chains do not nest
}

TEST(PromqlCheck, ErrorsArePositioned) {
  const auto result = check("sum(rate(foo[5m])\n  by (job)");
  ASSERT_FALSE(result);
  // The message must begin with the line number, here 2, followed by a colon.
  EXPECT_EQ(result.error().message().substr(0, 2), "2:");
}

}  // namespace
}  // namespace ov::promql
