/*
 * Runs each workload text predicate over a list of strings with the verdict it should give,
 * covering names, quantities, keys, paths, durations, field paths, annotations and cookie values.
 * expect_cases labels each mismatch with the list's name and the text, and goes on through the
 * remaining cases.
 */
#include "file/text_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::workload {
namespace {

// One input and the verdict the predicate should give for it.
struct PredicateCase {
  std::string text;
  bool want;
};

void expect_cases(const char* name, const std::function<bool(std::string_view)>& predicate,
                  const std::vector<PredicateCase>& cases) {
  // EXPECT_EQ, not ASSERT, so every failing case in a list is reported.
  for (const auto& c : cases) EXPECT_EQ(predicate(c.text), c.want) << name << " " << c.text;
}

TEST(WorkloadText, NamesAndPieces) {
  // Fixes the limit at 15 to fit the one-argument predicate type; 15 bytes pass and 16 fail, and
  // uppercase, dots or a hyphen at either end fail.
  expect_cases("label15", [](std::string_view t) { return is_label_upto(t, 15); },
               {{"web", true},
                {"a-1", true},
                {std::string(15, 'a'), true},
                {std::string(16, 'a'), false},
                {"", false},
                {"-a", false},
                {"a-", false},
                {"Web", false},
                {"a.b", false}});
  expect_cases("piece", is_name_piece,
               {{"", true},
                {"a-b", true},
                {"-", false},
                {"a-", false},
                {std::string(63, 'a'), true},
                {std::string(64, 'a'), false}});
  // Empty names and empty pieces pass, but each piece keeps the 63-byte limit and a 254-byte name
  // fails.
  expect_cases("dotted", is_dotted_name,
               {{"", true},
                {"a..b", true},
                {".a", true},
                {"a.", true},
                {"prod-eu.c1", true},
                {"a-.b", false},
                {"a." + std::string(64, 'b'), false},
                {std::string(253, 'a'), false},  // a piece of 253 bytes
                {[] {
                   // Repeats abc. and cuts at 254 bytes, 63 whole pieces plus ab, so every piece
                   // is short and only the total length can cause the rejection.
                   std::string t;
                   while (t.size() < 254) t += "abc.";
                   return t.substr(0, 254);
                 }(),
                 false},
                {"A.b", false}});
}

TEST(WorkloadText, Quantities) {
  // Signs, leading or trailing dots and exponents pass; a negative value other than -0 fails, as
  // do a bare suffix, Ei, a space and a dangling exponent.
  expect_cases("quantity", is_quantity,
               {{"500m", true},  {"1.5Gi", true}, {"2", true},   {"0.25", true},
                {"1e3", true},   {"+1", true},    {"-0", true},  {".5", true},
                {"5.", true},    {"2E-1Ki", true}, {"Mi", false}, {"-1", false},
                {"1Ei", false},  {"1GB", false},  {"1e", false}, {"1.5 Gi", false},
                {"", false},     {".", false},    {"1e+", false}, {"--1", false},
                {"1 core", false}, {"1x", false}});
}

TEST(WorkloadText, KeysPathsAndEnvNames) {
  expect_cases("object key", is_object_key,
               {{"config.yaml", true},
                {"_a", true},
                {"..a", true},
                {".", false},
                {"..", false},
                {"a/b", false},
                {"", false},
                {std::string(254, 'a'), false}});
  // A . segment passes, but a .. segment, an empty segment, or a leading or trailing slash fails.
  expect_cases("relative", is_relative_path,
               {{"a/./b", true},
                {"conf/app.yaml", true},
                {"/abs", false},
                {"a//b", false},
                {"a/", false},
                {"../a", false},
                {"a/../b", false},
                {"", false}});
  expect_cases("env", is_env_name,
               {{"_X", true},
                {"A1", true},
                {"a_b", true},
                {"1X", false},
                {"X-Y", false},
                {"X.Y", false},
                {"", false}});
}

TEST(WorkloadText, ScrapeDurationsAndFields) {
  expect_cases("scrape", is_scrape_duration,
               {{"", true},
                {"30s", true},
                {"1m", true},
                {"1h30m", true},
                {"250ms", true},
                {"1m5s", true},
                {"1d", false},
                {"1.5s", false},
                {"s", false},
                {"10", false},
                {"1 m", false},
                {"1mx", false}});
  expect_cases("resource", is_resource_name,
               {{"limits.cpu", true}, {"requests.ephemeral-storage", true}, {"cpu", false},
                {"limits.gpu", false}});
  // A labels or annotations path needs a quoted, non-empty key with nothing after it; hostIPs
  // passes and phase fails.
  expect_cases("pod field", is_pod_field_path,
               {{"metadata.labels['app']", true},
                {"metadata.annotations['a b/c']", true},
                {"spec.nodeName", true},
                {"status.hostIPs", true},
                {"metadata.labels", false},
                {"metadata.labels['']", false},
                {"metadata.labels['a'b']", false},
                {"metadata.labels['a']x", false},
                {"status.phase", false}});
  expect_cases("projected field", is_projected_field_path,
               {{"metadata.labels", true},
                {"metadata.annotations", true},
                {"metadata.name", true},
                {"metadata.labels['x']", true},
                {"spec.nodeName", false}});
  expect_cases("reserved annotation", is_reserved_annotation,
               {{"orvelle.com/x", true},
                {"seccomp.security.alpha.kubernetes.io/pod", true},
                {"container.apparmor.security.beta.kubernetes.io/vector", true},
                {"container.seccomp.security.alpha.kubernetes.io/vector", true},
                {"openshift.io/required-scc", true},
                {"openshift.io/required-scc-x", false},
                {"example.com/name", false}});
}

TEST(CookieValue, Octets) {
  // Up to 4096 bytes of printable ASCII pass except space, comma, semicolon, backslash and double
  // quote; DEL and non-ASCII bytes fail.
  expect_cases("cookie", file::is_cookie_value,
               {{"", true},
                {std::string(4096, 'a'), true},
                {std::string(4097, 'a'), false},
                {"!#$%&'()*+-./:<=>?@[]^_`{|}~", true},
                {"a b", false},
                {"a,b", false},
                {"a;b", false},
                {"a\\b", false},
                {"a\"b", false},
                {"caf\xc3\xa9", false},
                {"a\x7f", false}});
}

}  // namespace
}  // namespace ov::workload
