/*
 * Table-driven tests for the Usage object checks: interval, port, the unmapped setting, product
 * names and match patterns, and web domain lists. usage() builds a [spec] with selector, interval
 * and port, and the products and web helpers append tables to it; each case lists the findings
 * expect_findings should report.
 */
#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

std::string usage(std::string interval, std::string rest = "", int port = 8080) {
  // port is written as a bare integer, so the port rule sees numbers such as 0 and 65535.
  return "[spec]\nselector = {}\ninterval = \"" + interval + "\"\nport = " +
         std::to_string(port) + "\n" + rest;
}

// The match text is pasted into the array, so an empty string gives an empty match list; each
// entry is followed by a comma.
std::string products(std::initializer_list<std::pair<std::string, std::string>> list) {
  std::string out = "products = [";
  for (const auto& [name, match] : list)
    out += "{name = \"" + name + "\", match = [" + match + "]},";
  return out + "]\n";
}

TEST(UsageRules, IntervalPortAndUnmapped) {
  // 1h, 60m and 3600s pass, while 30m, 59m59.999s and 0 fail; port 1024 passes and 1023 fails.
  const std::string interval =
      "usage.interval | interval is at least 1h: the source reports whole hours | spec.interval";
  const std::string port = "usage.port | port is above 1023 | spec.port";
  expect_findings(
      "Usage",
      {
          {usage("1h"), {}},
          {usage("60m"), {}},
          {usage("3600s"), {}},
          {usage("2h30m", "", 65535), {}},
          {usage("30m"), {interval}},
          {usage("59m59.999s"), {interval}},
          {usage("0"), {interval}},
          {usage("one hour"),
           {"spec.invalid_duration | invalid duration \"one hour\" | spec.interval"}},
          {usage("1h", "", 1024), {}},
          {usage("1h", "", 1023), {port}},
          {usage("1h", "", 0), {port}},
          {usage("1h", "apps = {unmapped = \"bucket\"}\n"), {}},
          {usage("1h", "apps = {unmapped = \"drop\"}\n"), {}},
          {usage("1h", "apps = {unmapped = \"Drop\"}\n"),
           {"usage.unmapped | unmapped is drop or bucket, not \"Drop\" | spec.apps.unmapped"}},
      });
}

TEST(UsageRules, Products) {
  const std::string no_match =
      "usage.product_match | a product needs at least one match pattern | spec.products.";
  // Paths carry the product's index. A repeated name is reported at the later index; other is
  // reserved as written, while OTHER fails the name pattern instead; each bad match pattern is
  // reported at its own index.
  expect_findings(
      "Usage",
      {
          {usage("1h", products({{"office", "\"*word*\""}, {"dev_tools-2", "\"code\", \"vim\""}})),
           {}},
          {usage("1h", products({{"office", "\"a\""}, {"office", ""}})),
           {"usage.product_name | product \"office\" is named twice | spec.products.1.name",
            no_match + "1.match"}},
          {usage("1h", products({{"Office", "\"a\""}, {"Office", "\"a\""}, {"", "\"a\""}})),
           {"usage.product_name | product name \"Office\" must match [a-z0-9_-]+ | "
            "spec.products.0.name",
            "usage.product_name | product name \"Office\" must match [a-z0-9_-]+ | "
            "spec.products.1.name",
            "usage.product_name | product name \"\" must match [a-z0-9_-]+ | "
            "spec.products.2.name"}},
          {usage("1h", products({{"other", "\"a\""}, {"other", "\"a\""}, {"OTHER", "\"a\""}})),
           {"usage.product_name | \"other\" is the name unmatched apps are reported under | "
            "spec.products.0.name",
            "usage.product_name | product \"other\" is named twice | spec.products.1.name",
            "usage.product_name | \"other\" is the name unmatched apps are reported under | "
            "spec.products.1.name",
            "usage.product_name | product name \"OTHER\" must match [a-z0-9_-]+ | "
            "spec.products.2.name"}},
          {usage("1h", products({{"a", "\"ok\", \"[a\", \"b\\\\\""}})),
           {"usage.product_match | pattern \"[a\": unterminated [ | spec.products.0.match.1",
            "usage.product_match | pattern \"b\\\\\": trailing backslash | "
            "spec.products.0.match.2"}},
      });
}

TEST(UsageRules, WebDomains) {
  const auto web = [](std::string domains, std::string rest = "") {
    return usage("1h", "web = {domains = [" + domains + "]" + rest + "}\n");
  };
  // Both * and a space-padded * fail at their indexes, while an empty entry does not.
  const std::string star = "usage.web_domains | a domain allowlist cannot be \"*\" | spec.web.domains.";
  // Domains are compared after trimming spaces, lowercasing and dropping leading *. labels, so
  // *.A.b, a.b, *.*.a.b, a padded a.b and A.B all clash. Each clash names the later entry and the
  // last earlier one with the same form, and **.a.b does not clash.
  expect_findings(
      "Usage",
      {
          {web("\"example.com\", \"*.example.org\"", ", idleThreshold = \"10m\""), {}},
          {web("\"a.b\"", ", idleThreshold = \"0\""), {}},
          {web(""), {"usage.web_domains | web.domains lists the domains to count; without one, "
                     "remove web | spec.web.domains"}},
          {web("", ", idleThreshold = \"5 minutes\""),
           {"usage.web_domains | web.domains lists the domains to count; without one, "
            "remove web | spec.web.domains",
            "spec.invalid_duration | invalid idleThreshold \"5 minutes\" | spec.web.idleThreshold"}},
          {web("\"*.A.b\", \"a.b\""),
           {"usage.web_domains | \"a.b\" and \"*.A.b\" would both be reported as \"a.b\" | "
            "spec.web.domains.1"}},
          {web("\"*.*.a.b\", \" a.b \", \"A.B\", \"**.a.b\""),
           {"usage.web_domains | \" a.b \" and \"*.*.a.b\" would both be reported as \"a.b\" | "
            "spec.web.domains.1",
            "usage.web_domains | \"A.B\" and \" a.b \" would both be reported as \"a.b\" | "
            "spec.web.domains.2"}},
          {web("\"x\", \"*\", \"\", \" * \""), {star + "1", star + "2"}},
          {web("\"[z-a]\""),
           {"usage.web_domains | domain \"[z-a]\": reversed range z-a | spec.web.domains.0"}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
