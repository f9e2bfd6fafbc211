/*
 * Checks the messages parse_version and parse_version_req give for refused text, with an empty
 * want meaning the text was accepted. Also checks the fields a parsed version or requirement
 * holds.
 */
#include "ov/spec/semver.hpp"

#include <gtest/gtest.h>

namespace ov::semver {
namespace {

TEST(Semver, VersionsAndTheirReasons) {
  struct Case {
    std::string_view text;
    std::string want;  // empty: accepted
  };
  // Versions are not trimmed, so a trailing space is refused. Leading zeros are refused in version
  // numbers and in numeric pre-release parts, and a major above the unsigned 64-bit range is
  // refused.
  const Case cases[] = {
      {"9.5.6", ""},
      {"1.2.3-rc.1+build.5", ""},
      {"", "empty string, expected a semver version"},
      {"9.5", "unexpected end of input while parsing minor version number"},
      {"1.q.r", "unexpected character 'q' while parsing minor version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1-2.3", "unexpected character '-' after major version number"},
      {"99999999999999999999.0.0", "value of major version number exceeds u64::MAX"},
  };
  for (const auto& c : cases) {
    auto v = parse_version(c.text);
    EXPECT_EQ(v ? "" : v.error(), c.want) << c.text;
  }
  // Pre-release and build metadata are kept as text without their leading - and +.
  EXPECT_EQ(*parse_version("1.2.3-rc.1+b"), (Version{1, 2, 3, "rc.1", "b"}));
}

TEST(Semver, RequirementsAndTheirReasons) {
  struct Case {
    std::string text;
    std::string want;
  };
  std::string many;
  // Builds 33 comparators ">=1" joined by ", ", which is refused. substr(6) drops ">=1, >" and
  // leaves "=1" followed by 31 ">=1", 32 in all, which is accepted.
  for (int i = 0; i < 33; ++i) many += (i ? ", " : "") + std::string(">=1");
  // Requirements may be surrounded by spaces and may use x as a wildcard. A wildcard, * or x, must
  // be the only comparator, and nothing may follow it inside its comparator.
  const Case cases[] = {
      {">=8.0, <9", ""},
      {"*", ""},
      {" x ", ""},
      {"1.*", ""},
      {"~1.2.3-beta", ""},
      {"", "empty string, expected a semver version"},
      {">=", "unexpected end of input while parsing major version number"},
      {">=a", "unexpected character 'a' while parsing major version number"},
      {"1.2 3", "expected comma after minor version number, found '3'"},
      {"*, 1.2", "wildcard req (*) must be the only comparator in the version req"},
      {"1.2, x", "wildcard req (x) must be the only comparator in the version req"},
      {"* 1", "unexpected character after wildcard in version req"},
      {"1.*.3", "unexpected character after wildcard in version req"},
      {"1.2.3-\xCC\x81", "empty identifier segment in pre-release identifier"},
      {"1.2\xCC\x81", "expected comma after minor version number, found '\\u{301}'"},
      {many, "excessive number of version comparators"},
      {many.substr(6), ""},
  };
  for (const auto& c : cases) {
    auto r = parse_version_req(c.text);
    EXPECT_EQ(r ? "" : r.error(), c.want) << c.text;
  }
  auto req = parse_version_req("1.*");
  ASSERT_TRUE(req);
  // "1.*" keeps one wildcard comparator, while a bare "*" leaves the comparator list empty.
  EXPECT_EQ(req->comparators.front().op, Op::wildcard);
  EXPECT_TRUE(parse_version_req("*")->comparators.empty());
}

}  // namespace
}  // namespace ov::semver
