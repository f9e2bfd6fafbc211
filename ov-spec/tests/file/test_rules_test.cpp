/*
 * Table-driven tests for the checks on Test, TestModule, Monitor and Environment objects, each
 * case pairing a [spec] body with the findings expect_findings should report. browser_test gives a
 * minimal browser test so a case changes only the timeout or appended keys, and local lambdas
 * build repeated expected strings. One test goes through read_text and check_object directly, to
 * reach a script size the text reader does not let through.
 */
#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

// A browser test with the given timeout, then `rest` inside [spec].
std::string browser_test(std::string rest, std::string timeout = "1m") {
  // Script and browser are set so the target and script rules stay quiet; `rest` comes after
  // browser, so it can add keys or open tables such as [spec.params.*].
  return "[spec]\ntimeout = \"" + timeout + "\"\nscript = \"x\"\nbrowser = {startUrl = \"https://a.example/\"}\n" + rest;
}

TEST(TestRules, TimeLimitScriptImportsAndTarget) {
  // 10m and 600s pass, 10m1s, 601s and 600.5s fail, and a timeout of 0 raises no finding.
  const std::string timeout = "test.timeout | timeout is at most 10m | spec.timeout";
  const std::string target = "test.target | a test has either browser or desktop | spec";
  const std::string script = "test.script_size | script is larger than 256 KiB | spec.script";
  // Puts script after browser with n bytes; 262,144 bytes is exactly 256 KiB, which the cases
  // accept.
  const auto with_script = [](std::size_t n) {
    return "[spec]\ntimeout = \"1m\"\nbrowser = {startUrl = \"https://a.example/\"}\nscript = \"" +
           std::string(n, 'x') + "\"\n";
  };
  // Each bad import gets its own finding; a test with neither browser nor desktop, or with both,
  // gets test.target, while desktop alone passes.
  expect_findings(
      "Test",
      {
          {browser_test("", "10m"), {}},
          {browser_test("", "600s"), {}},
          {browser_test("", "0"), {}},
          {browser_test("", "10m1s"), {timeout}},
          {browser_test("", "601s"), {timeout}},
          {browser_test("", "600.5s"), {timeout}},
          {browser_test("", "ten minutes"),
           {"spec.invalid_duration | invalid duration \"ten minutes\" | spec.timeout"}},
          {with_script(262'144), {}},
          {browser_test("imports = [\"util\", \"shared.dates\", \"My_Module\", \"-a\"]\n"),
           {"test.imports | invalid TestModule name \"My_Module\" | spec.imports",
            "test.imports | invalid TestModule name \"-a\" | spec.imports"}},
          {"[spec]\ntimeout = \"1m\"\nscript = \"x\"\n", {target}},
          {"[spec]\ntimeout = \"1m\"\nscript = \"x\"\nbrowser = {startUrl = \"https://a.example/\"}\ndesktop = {app = \"a\"}\n",
           {target}},
          {"[spec]\ntimeout = \"1m\"\nscript = \"x\"\ndesktop = {app = \"a\"}\n", {}},
      });
}

TEST(TestRules, SecretsAndParameters) {
  const auto param = [](std::string name, std::string fields) {
    return "[spec.params." + name + "]\n" + fields + "\n";
  };
  const std::string id_message = " must be an identifier ([A-Za-z_$][A-Za-z0-9_$]*) | spec.params.";
  // Names pass at 63 bytes and fail at 64, so only the 64-byte and leading-digit names are
  // expected to fail, while a quoted name starting with $ passes.
  const std::string n64(64, 'p');
  // Secret names allow letters, digits and underscore, and secretRef must name a Secret, so
  // prod_db passes and prod-db fails. A name used as both secret and parameter is reported on the
  // parameter's path, and a required parameter with a default of the wrong type gets two findings.
  expect_findings(
      "Test",
      {
          {browser_test("secrets = {api_key = {secretRef = \"prod_db\"}, b = {required = true}}\n"),
           {}},
          {browser_test("secrets = {api-key = {required = true}, k = {secretRef = \"prod-db\"}}\n"),
           {"test.secret_name | secret name \"api-key\" must match [A-Za-z0-9_]+ | "
            "spec.secrets.api-key",
            "test.secret_name | secretRef \"prod-db\" is not a Secret name | spec.secrets.k"}},
          {browser_test("secrets = {region = {required = true}}\n" +
                        param("region", "type = \"string\"")),
           {"test.param_name | region is both a parameter and a secret | spec.params.region"}},
          {browser_test(param("1region", "type = \"string\"") + param(std::string(63, 'p'), "type = \"string\"") +
                        param("\"$x\"", "type = \"string\"") + param(n64, "type = \"string\"")),
           {"test.param_name | parameter name \"1region\"" + id_message + "1region",
            "test.param_name | parameter name \"" + n64 + "\"" + id_message + n64}},
          {browser_test(param("d", "type = \"duration\"") + param("s", "type = \"secret\"")),
           {"test.param_type | parameter d: a test parameter is a string, integer, number, "
            "boolean or list, not a duration | spec.params.d",
            "test.param_type | parameter s: a test parameter is a string, integer, number, "
            "boolean or list, not a secret | spec.params.s"}},
          {browser_test(param("a", "type = \"integer\"\nalert = true")),
           {"test.param_type | parameter a: alert is for template parameters | spec.params.a"}},
          {browser_test(param("r", "type = \"integer\"\nrequired = true\ndefault = \"x\"")),
           {"test.param_default | parameter r is required and has a default | spec.params.r",
            "test.param_default | default of r: expected a integer | spec.params.r"}},
          {browser_test(param("s", "type = \"string\"\nvalues = [\"a\"]\ndefault = \"a\"") +
                        param("l", "type = \"list\"\nvalues = [\"a\"]")),
           {}},
          {browser_test(param("i", "type = \"integer\"\nvalues = [\"1\"]")),
           {"test.param_values | values are for string or list parameters (i) | spec.params.i"}},
      });
}

TEST(TestRules, FilesAndEnvironments) {
  // Writes n entries named f0.txt, f1.txt and so on under [spec.files], all with the same content;
  // 32 pass and 33 fail.
  const auto files = [](int n, std::string content = "{text = \"x\"}") {
    std::string out = "[spec.files]\n";
    for (int i = 0; i < n; ++i) out += "\"f" + std::to_string(i) + ".txt\" = " + content + "\n";
    return out;
  };
  // Three text files of 256 KiB, and a fourth of `last` bytes written in Base64.
  const auto sized = [](std::size_t last) {
    std::string out = "[spec.files]\n";
    for (int i = 0; i < 3; ++i)
      out += "\"t" + std::to_string(i) + ".txt\" = {text = \"" + std::string(262'144, 'x') + "\"}\n";
    // last / 3 * 4 Base64 characters decode to `last` bytes when last is a multiple of 3. sized(0)
    // adds nothing, so the total is 3 × 262,144 = 786,432, exactly 768 KiB, which passes; sized(3)
    // adds four Q characters for 3 bytes, 786,435 in all, which fails.
    return out + "\"b.bin\" = {base64 = \"" + std::string(last / 3 * 4, 'Q') + "\"}\n";
  };
  const std::string files_path = " | spec.files";
  // Files on a desktop test are rejected, and a bad Base64 symbol is reported at that file's own
  // path. Environment patterns allow lowercase letters, digits, dot, hyphen and *, so uppercase,
  // empty, underscore and non-ASCII names each fail.
  expect_findings(
      "Test",
      {
          {"[spec]\ntimeout = \"1m\"\nscript = \"x\"\ndesktop = {app = \"a\"}\n" + files(1),
           {"test.files | files are for browser tests (app.upload)" + files_path}},
          {browser_test(files(32)), {}},
          {browser_test(files(33)), {"test.files | 33 files; a test has at most 32" + files_path}},
          {browser_test(files(1, "{base64 = \"@@@@\"}")),
           {"test.files | f0.txt: base64 does not decode: invalid symbol at 0 | spec.files.f0.txt"}},
          {browser_test(sized(0)), {}},
          {browser_test(sized(3)),
           {"test.files | the files are 786435 bytes; a test's files are at most 768 KiB in all" +
            files_path}},
          {browser_test("environments = [\"prod-*\", \"eu.west\", \"*\", \"Prod\", \"\", "
                        "\"prod_1\", \"caf\u00e9\"]\n"),
           {"test.environments | \"Prod\" is not an environment name (lowercase letters, digits, "
            ". and -, * for any run of them) | spec.environments",
            "test.environments | \"\" is not an environment name (lowercase letters, digits, "
            ". and -, * for any run of them) | spec.environments",
            "test.environments | \"prod_1\" is not an environment name (lowercase letters, "
            "digits, . and -, * for any run of them) | spec.environments",
            "test.environments | \"caf\u00e9\" is not an environment name (lowercase letters, "
            "digits, . and -, * for any run of them) | spec.environments"}},
      });
}

// Scripts past 256 KiB do not get through the text reader's string limit; the rules still guard
// objects made otherwise.
TEST(TestRules, ScriptSizeOfAnObjectBuiltInMemory) {
  auto object = read_text(object_text("Test", browser_test("")));
  // 262,145 is one byte over 256 KiB; std::get throws std::bad_variant_access if the spec holds
  // another kind.
  std::get<spec::Test>(object.spec).script.assign(262'145, 'x');
  const auto list = file::check_object("tests/a.toml", object);
  // ASSERT ends the test before list[0] is read if the count is wrong.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(show(list[0]), "test.script_size | script is larger than 256 KiB | spec.script");

  // Same check for a TestModule, whose rule is test_module.script_size.
  auto module = read_text(object_text("TestModule", "[spec]\nscript = \"x\"\n"));
  std::get<spec::TestModule>(module.spec).script.assign(262'145, 'x');
  const auto found = file::check_object("test-modules/a.toml", module);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(show(found[0]), "test_module.script_size | script is larger than 256 KiB | spec.script");
}

TEST(TestModuleRules, ScriptSize) {
  // Only the limit itself goes through the text reader here; one byte more is covered in memory
  // above.
  expect_findings(
      "TestModule",
      {
          {"[spec]\nscript = \"" + std::string(262'144, 'x') + "\"\n", {}},
      });
}

TEST(MonitorRules, IntervalTimeLimitAndTest) {
  // The timeout passes at 60s and fails at 61s and 1m0.5s, and an interval of 0 passes.
  const auto monitor = [](std::string interval, std::string rest = "") {
    return "[spec]\ntest = \"checkout\"\ninterval = \"" + interval + "\"\nselector = {}\n" + rest;
  };
  const std::string timeout = "monitor.timeout | timeout is at most 60s | spec.timeout";
  // The last case shows these rules do not stop one another: a bad interval, an over-long timeout
  // and an empty test name are all reported.
  expect_findings(
      "Monitor",
      {
          {monitor("5m", "timeout = \"60s\"\n"), {}},
          {monitor("0"), {}},
          {monitor("5m", "timeout = \"61s\"\n"), {timeout}},
          {monitor("5m", "timeout = \"1m0.5s\"\n"), {timeout}},
          {monitor("5m", "timeout = \"2 minutes\"\n"),
           {"spec.invalid_duration | invalid duration \"2 minutes\" | spec.timeout"}},
          {monitor("five minutes"),
           {"spec.invalid_duration | invalid duration \"five minutes\" | spec.interval"}},
          {"[spec]\ntest = \"\"\ninterval = \"x\"\nselector = {}\ntimeout = \"2m\"\n",
           {"spec.invalid_duration | invalid duration \"x\" | spec.interval", timeout,
            "monitor.test | test names the Test to run | spec.test"}},
      });
}

TEST(EnvironmentRules, ValueNamesAndForms) {
  const std::string a_value =
      ": a value is a string, number, boolean, list of them or { secretRef = \"<Secret>\" } | "
      "spec.values.";
  const std::string a_table = ": a table value is { secretRef = \"<Secret>\" } | spec.values.";
  // Values may be strings, numbers, booleans, flat lists of them, empty lists included, or a table
  // holding only a string secretRef. A table inside a list, a nested list, an empty table, extra
  // keys or a non-string secretRef each fail, and a hyphen in a name fails the name rule too.
  expect_findings(
      "Environment",
      {
          {"[spec.values]\napi_url = \"x\"\n\"$n\" = 1\nf = 1.5\nb = true\nl = [\"a\", 1, false]\n"
           "e = []\ns = {secretRef = \"prod_db\"}\n",
           {}},
          {"[spec.values]\napi-url = [{a = 1}]\n",
           {"environment.value_name | \"api-url\" is not a parameter or secret name | "
            "spec.values.api-url",
            "environment.value | api-url" + a_value + "api-url"}},
          {"[spec.values]\na = {secretRef = \"prod-db\"}\nb = {secretRef = 1}\n"
           "c = {secretRef = \"x\", d = 1}\nd = {}\ne = [[1]]\n",
           {"environment.value | secretRef \"prod-db\" is not a Secret name | spec.values.a",
            "environment.value | b" + a_table + "b", "environment.value | c" + a_table + "c",
            "environment.value | d" + a_table + "d", "environment.value | e" + a_value + "e"}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
