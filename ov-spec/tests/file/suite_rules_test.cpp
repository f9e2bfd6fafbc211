/*
 * Checks Suite rules: the tests list and its name patterns, retries, parallelism, setup and
 * teardown, schedule and time zone, notification targets, the parameter matrix with its
 * exclusions, and named cases. Most cases wrap a fragment in the suite helper, which supplies a
 * valid tests list. Each case pairs text with the exact findings it must yield, in order.
 */
#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

// A suite naming the test "checkout", then `rest` inside [spec].
std::string suite(std::string rest) { return "[spec]\ntests = [\"checkout\"]\n" + rest; }

const std::string name_words =
    " is not a test name (lowercase letters, digits, . and -, * for any run of them) | ";

TEST(SuiteRules, CountsTestsSetupAndQuarantine) {
  // 254 lowercase letters match the name pattern, so this name's finding comes from length alone.
  const std::string n254(254, 'a');
  // web.login-* and * pass, while Checkout, web_login and the empty name fail. retries tops out at
  // 2 and maxParallel starts at 1. The teardown x- is refused, while setup login-admin passes.
  expect_findings(
      "Suite",
      {
          {"[spec]\ntestSelector = {}\n", {}},
          {"[spec]\n",
           {"suite.tests | a suite names at least one test or sets testSelector | spec.tests"}},
          {suite("retries = 2\nmaxParallel = 1\n"), {}},
          {suite("retries = 3\nmaxParallel = 0\n"),
           {"suite.retries | retries is 0 to 2 | spec.retries",
            "suite.max_parallel | maxParallel is at least 1 | spec.maxParallel"}},
          {"[spec]\ntests = [\"checkout\", \"web.login-*\", \"*\", \"a.b\", \"Checkout\", "
           "\"web_login\", \"\", \"" + n254 + "\"]\n",
           {"suite.test_name | \"Checkout\"" + name_words + "spec.tests",
            "suite.test_name | \"web_login\"" + name_words + "spec.tests",
            "suite.test_name | \"\"" + name_words + "spec.tests",
            "suite.test_name | \"" + n254 + "\"" + name_words + "spec.tests"}},
          {suite("quarantine = [\"a.*\", \"Web\"]\n"),
           {"suite.quarantine | \"Web\"" + name_words + "spec.quarantine"}},
          {suite("setup = \"login-admin\"\nteardown = \"x\"\n"), {}},
          {suite("setup = \"Login\"\nteardown = \"x-\"\n"),
           {"suite.setup | invalid setup test name \"Login\" | spec.setup",
            "suite.teardown | invalid teardown test name \"x-\" | spec.teardown"}},
      });
}

TEST(SuiteRules, ScheduleAndTimeZone) {
  // timezone without schedule is a finding of its own, and an unknown zone such as Mars/Base adds
  // a second. A cron string with four fields is refused with the field count it found.
  const std::string needs = "suite.timezone | timezone requires schedule | spec.timezone";
  expect_findings(
      "Suite",
      {
          {suite("schedule = \"0 3 * * 1-5\"\ntimezone = \"UTC\"\n"), {}},
          {suite("schedule = \"0 3 * * *\"\ntimezone = \"Europe/Berlin\"\n"), {}},
          {suite("timezone = \"Europe/Berlin\"\n"), {needs}},
          {suite("timezone = \"Mars/Base\"\n"),
           {needs, "suite.timezone | timezone \"Mars/Base\" is not an IANA time zone such as UTC "
                   "or Europe/Berlin | spec.timezone"}},
          {suite("schedule = \"0 3 * *\"\n"),
           {"suite.schedule | invalid schedule \"0 3 * *\": cron expression must have 5 fields "
            "(minute hour day-of-month month day-of-week), got 4 | spec.schedule"}},
      });
}

TEST(SuiteRules, Notifications) {
  // Each call writes a one-entry [[spec.notify]] array, so the entry is index 0.
  const auto notify = [](std::string fields) {
    return suite("[[spec.notify]]\n" + fields + "\n");
  };
  const auto https = [](std::size_t i, std::string url) {
    return "suite.notify_url | notify." + std::to_string(i) + ".url \"" + url +
           "\" must be an https:// URL | spec.notify." + std::to_string(i) + ".url";
  };
  const auto host = [](std::string url) {
    return "suite.notify_url | notify.0.url \"" + url + "\" has no host | spec.notify.0.url";
  };
  // 129 characters, two spaces and an embedded newline each draw this finding, while 128
  // characters and a value padded with spaces pass.
  const std::string context =
      "suite.notify_context | notify.0.context must be 1 to 128 printable characters | "
      "spec.notify.0.context";
  // gitlab accepts a numeric id or a nested group path; a blank repo counts as absent.
  const std::string gitlab = "suite.notify_repo | notify.0: gitlab requires repo (project id or "
                             "path) | spec.notify.0.repo";
  // github repo must be exactly two non-empty parts around one slash, with no spaces: acme, /web,
  // acme/, acme/web/x and ac me/web all fail.
  const auto github = [](std::string repo) {
    return "suite.notify_repo | notify.0.repo \"" + repo +
           "\" must be \"owner/repo\" for github | spec.notify.0.repo";
  };
  expect_findings(
      "Suite",
      {
          {notify("kind = \"webhook\"\nurl = \"https://hooks.example.com/x?y#z\"\n"
                  "on = [\"passed\", \"failed\", \"error\", \"cancelled\"]\nsecretRef = \"tok_1\"\n"
                  "context = \" ci \""),
           {}},
          {notify("kind = \"webhook\"\nurl = \"http://a.example\""), {https(0, "http://a.example")}},
          {notify("kind = \"webhook\"\nurl = \"https://\""), {https(0, "https://")}},
          {notify("kind = \"webhook\"\nurl = \"https://a\\tb\""), {https(0, "https://a\\tb")}},
          {notify("kind = \"webhook\"\nurl = \"https:///x\""), {host("https:///x")}},
          {notify("kind = \"webhook\"\nurl = \"https://?q\""), {host("https://?q")}},
          {notify("kind = \"webhook\"\nurl = \"https://a b/\""), {host("https://a b/")}},
          {notify("kind = \"webhook\"\nurl = \"https://https://\""), {host("https://https://")}},
          {notify("kind = \"webhook\"\nurl = \"https://https://a\""), {}},
          {notify("kind = \"webhook\"\nurl = \"https://a\"\non = [\"passed\", \"Failed\"]\n"
                  "secretRef = \"a-b\""),
           {"suite.notify_on | notify.0.on: \"Failed\" is not \"passed\", \"failed\", \"error\" "
            "or \"cancelled\" | spec.notify.0.on",
            "suite.notify_secret | notify.0.secretRef \"a-b\" is not a Secret name | "
            "spec.notify.0.secretRef"}},
          {notify("kind = \"github\"\nurl = \"https://a\""),
           {"suite.notify_repo | notify.0: github requires repo (\"owner/repo\") | "
            "spec.notify.0.repo"}},
          {notify("kind = \"github\"\nurl = \"https://a\"\nrepo = \"acme/web\""), {}},
          {notify("kind = \"github\"\nurl = \"https://a\"\nrepo = \"acme\""), {github("acme")}},
          {notify("kind = \"github\"\nurl = \"https://a\"\nrepo = \"/web\""), {github("/web")}},
          {notify("kind = \"github\"\nurl = \"https://a\"\nrepo = \"acme/\""), {github("acme/")}},
          {notify("kind = \"github\"\nurl = \"https://a\"\nrepo = \"acme/web/x\""),
           {github("acme/web/x")}},
          {notify("kind = \"github\"\nurl = \"https://a\"\nrepo = \"ac me/web\""),
           {github("ac me/web")}},
          {notify("kind = \"gitlab\"\nurl = \"https://a\"\nrepo = \"1234\""), {}},
          {notify("kind = \"gitlab\"\nurl = \"https://a\"\nrepo = \"group/sub/project\""), {}},
          {notify("kind = \"gitlab\"\nurl = \"https://a\"\nrepo = \" \""), {gitlab}},
          {notify("kind = \"gitlab\"\nurl = \"https://a\""), {gitlab}},
          {notify("kind = \"webhook\"\nurl = \"https://a\"\ncontext = \"" + std::string(128, 'c') +
                  "\""),
           {}},
          {notify("kind = \"webhook\"\nurl = \"https://a\"\ncontext = \"" + std::string(129, 'c') +
                  "\""),
           {context}},
          {notify("kind = \"webhook\"\nurl = \"https://a\"\ncontext = \"  \""), {context}},
          {notify("kind = \"webhook\"\nurl = \"https://a\"\ncontext = \"a\\nb\""), {context}},
          {suite("[[spec.notify]]\nkind = \"webhook\"\nurl = \"https://a\"\n"
                 "[[spec.notify]]\nkind = \"webhook\"\nurl = \"ftp://b\"\n"),
           {https(1, "ftp://b")}},
      });
}

TEST(SuiteMatrixRules, MatrixAndExclusions) {
  // exclude is written before [spec.matrix] so that matrixExclude stays in [spec] instead of
  // becoming a matrix key.
  const auto matrix = [](std::string body, std::string exclude = "") {
    return suite(exclude + "[spec.matrix]\n" + body + "\n");
  };
  // Six keys of two values give 2^6 = 64 combinations, over the limit of 32 that five such keys
  // reach exactly.
  const std::string six_keys = "a = [1, 2]\nb = [1, 2]\nc = [1, 2]\nd = [1, 2]\ne = [1, 2]\n"
                               "f = [1, 2]\n";
  const std::string values = ": values must be strings, numbers, booleans or lists of them | ";
  const std::string id = " must be an identifier ([A-Za-z_$][A-Za-z0-9_$]*) | ";
  // Keys follow the identifier pattern, so _x and $x pass. Values may be scalars or flat lists, so
  // ["p", "q"] passes while the table and [[1]] each fail. Excluding 1.0 against [1] draws no
  // every-combination finding, so 1.0 does not match 1. Without a matrix, matrixExclude gets one
  // finding and its entries go unchecked; with one, a = 2 outside the values passes.
  expect_findings(
      "Suite",
      {
          {matrix("browser = [\"chromium\", \"firefox\"]\nlocale = [\"en\", \"de\", \"fr\"]"), {}},
          {matrix("a = [1, 2]\nb = [1, 2]\nc = [1, 2]\nd = [1, 2]\ne = [1, 2]"), {}},
          {matrix(six_keys, "matrixExclude = [{a = 1}, {zz = 1}]\n"),
           {"suite.matrix | matrix produces 64 combinations; at most 32 are allowed | spec.matrix",
            "suite.matrix_exclude | matrixExclude.1: key \"zz\" is not in matrix | "
            "spec.matrixExclude.1"}},
          {matrix("1st = [1]\nmy-key = [1]\n_x = [1]\n\"$x\" = [1]"),
           {"suite.matrix | matrix key \"1st\"" + id + "spec.matrix.1st",
            "suite.matrix | matrix key \"my-key\"" + id + "spec.matrix.my-key"}},
          {matrix("a = [{x = 1}, [\"p\", \"q\"], [[1]], \"s\"]"),
           {"suite.matrix | matrix.a" + values + "spec.matrix.a",
            "suite.matrix | matrix.a" + values + "spec.matrix.a"}},
          {matrix("a = []\nb = [1]"),
           {"suite.matrix | matrix.a: list of values cannot be empty | spec.matrix.a"}},
          {matrix("browser = [\"chromium\"]", "matrixExclude = [{browser = \"chromium\"}]\n"),
           {"suite.matrix_exclude | matrixExclude excludes every combination of matrix | "
            "spec.matrixExclude"}},
          {matrix("browser = [\"chromium\", \"firefox\"]",
                  "matrixExclude = [{browser = \"chromium\"}]\n"),
           {}},
          {matrix("a = [1]", "matrixExclude = [{a = 1.0}]\n"), {}},
          {suite("matrixExclude = [{}, {zz = {t = 1}}]\n"),
           {"suite.matrix_exclude | matrixExclude requires matrix | spec.matrixExclude"}},
          {matrix("a = [1]", "matrixExclude = [{}, {\"1a\" = {t = 1}, a = 2}]\n"),
           {"suite.matrix_exclude | matrixExclude entry cannot be empty | spec.matrixExclude.0",
            "suite.matrix_exclude | matrixExclude.1: key \"1a\"" + id + "spec.matrixExclude.1",
            "suite.matrix_exclude | matrixExclude.1.1a" + values + "spec.matrixExclude.1"}},
      });
}

TEST(SuiteMatrixRules, SaturatedCombinationCount) {
  // 20 keys of 16 values: 2^80 combinations, more than 64 bits hold.
  std::string body = "[spec.matrix]\n";
  std::string values = "[";
  // The list ends with a trailing comma, which TOML arrays allow.
  for (int i = 0; i < 16; ++i) values += std::to_string(i) + ",";
  values += "]";
  for (int k = 0; k < 20; ++k) body += "k" + std::to_string(100 + k) + " = " + values + "\n";
  // The reported count is 18446744073709551615, the largest unsigned 64-bit value, so the product
  // saturates instead of wrapping.
  EXPECT_EQ(findings_of("Suite", suite(body)),
            std::vector<std::string>{"suite.matrix | matrix produces 18446744073709551615 "
                                     "combinations; at most 32 are allowed | spec.matrix"});
}

TEST(SuiteMatrixRules, Cases) {
  // With no name, the cases are named c0, c1 and so on, which keeps them unique; passing a name
  // makes every case share it.
  const auto cases = [](int n, std::string name = "") {
    std::string out;
    for (int i = 0; i < n; ++i)
      out += "[[spec.cases]]\nname = \"" + (name.empty() ? "c" + std::to_string(i) : name) +
             "\"\n";
    return suite(out);
  };
  const std::string printable = " must be 1 to 128 printable characters | spec.cases.";
  // 64 cases pass and 65 fail. A duplicate is flagged at each repeat after the first, so at
  // indexes 1 and 2. Empty, blank and 129-character names fail while 128 characters pass, and
  // Smoke with a trailing space differs from smoke. A params key must be an identifier and its
  // value scalar or a list, so user-name draws two findings while the mixed list ok passes.
  expect_findings(
      "Suite",
      {
          {cases(64), {}},
          {cases(65), {"suite.cases | suite has 65 cases; at most 64 are allowed | spec.cases"}},
          {cases(3, "smoke"),
           {"suite.cases | case name \"smoke\" appears twice | spec.cases.1.name",
            "suite.cases | case name \"smoke\" appears twice | spec.cases.2.name"}},
          {suite("[[spec.cases]]\nname = \"\"\n[[spec.cases]]\nname = \" \"\n[[spec.cases]]\n"
                 "name = \"" + std::string(129, 'n') + "\"\n[[spec.cases]]\nname = \"" +
                 std::string(128, 'n') + "\"\n[[spec.cases]]\nname = \"Smoke \"\n"
                 "[[spec.cases]]\nname = \"smoke\"\n"),
           {"suite.cases | cases.0.name" + printable + "0.name",
            "suite.cases | cases.1.name" + printable + "1.name",
            "suite.cases | cases.2.name" + printable + "2.name"}},
          {suite("[[spec.cases]]\nname = \"a\"\nparams = {user-name = {x = 1}, ok = [1, \"a\"]}\n"),
           {"suite.cases | cases.0.params.user-name: key must be an identifier "
            "([A-Za-z_$][A-Za-z0-9_$]*) | spec.cases.0.params.user-name",
            "suite.cases | cases.0.params.user-name: values must be strings, numbers, booleans "
            "or lists of them | spec.cases.0.params.user-name"}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
