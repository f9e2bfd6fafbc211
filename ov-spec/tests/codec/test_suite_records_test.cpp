// Tests, test modules, environments, monitors, suites, usage and secrets.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

using namespace spec;

// A test needs only timeout and script. evidence then defaults to failure, and selector and
// browser stay unset.
TEST(TestSuiteRecords, AbsentKeysTakeTheirValues) {
  const auto test = read_ok<spec::Test>(R"({"timeout": "30s", "script": "s"})");
  EXPECT_EQ(test.evidence, Evidence::failure);
  EXPECT_FALSE(test.selector.has_value());
  EXPECT_FALSE(test.browser.has_value());
  // browser and desktop can be given together, and browser accepts a positional array. desktop
  // args default to an empty list.
  const auto both = read_ok<spec::Test>(
      R"({"timeout": "1s", "script": "s", "browser": ["u"], "desktop": {"app": "a"}})");
  EXPECT_TRUE(both.browser.has_value() && both.desktop.has_value());
  EXPECT_TRUE(read_ok<TestDesktop>(R"({"app": "a"})").args.empty());
  // An empty environment equals the default one, and values holds arbitrary nested data under each
  // key, counted here as one entry.
  EXPECT_EQ(read_ok<spec::Environment>("{}"), spec::Environment{});
  EXPECT_EQ(read_ok<spec::Environment>(R"({"values": {"t": {"a": [{"b": 1}]}}})").values.size(),
            1u);
  // With test, interval and selector given, timeout stays unset and params stays empty.
  const auto monitor = read_ok<Monitor>(R"({"test": "t", "interval": "1m", "selector": {}})");
  EXPECT_FALSE(monitor.timeout.has_value());
  EXPECT_TRUE(monitor.params.empty());

  // Every suite field may be omitted: retries defaults to 0 and maxParallel stays unset, while an
  // explicit 0 is kept as a set value.
  const auto suite = read_ok<Suite>("{}");
  EXPECT_EQ(suite.retries, 0u);
  EXPECT_FALSE(suite.max_parallel.has_value());
  EXPECT_EQ(read_ok<Suite>(R"({"maxParallel": 0})").max_parallel, 0u);
  // An empty exclusion table is still kept as one entry.
  EXPECT_EQ(read_ok<Suite>(R"({"matrix": {"k": []}, "matrixExclude": [{}]})").matrix_exclude.size(),
            1u);
  // A notify entry reads with kind and url alone. on stays empty and secret_ref stays unset.
  const auto notify = read_ok<SuiteNotify>(R"({"kind": "github", "url": "u"})");
  EXPECT_TRUE(notify.on.empty());
  EXPECT_FALSE(notify.secret_ref.has_value());

  // Omitted apps take the default UsageApps and web stays unset. A product's match list may be
  // empty but, as the failures show, not absent.
  const auto usage = read_ok<Usage>(R"({"selector": {}, "interval": "30m", "port": 80})");
  EXPECT_EQ(usage.apps, UsageApps{});
  EXPECT_FALSE(usage.web.has_value());
  EXPECT_TRUE(read_ok<Product>(R"({"name": "p", "match": []})").match.empty());

  // Only grant is required, and min_assurance defaults to low with allow_in_unreviewed false. In
  // the positional form the first element is the assurance and the second is the grant.
  const auto secret = read_ok<Secret>(R"({"grant": {}})");
  EXPECT_EQ(secret.min_assurance, Assurance::low);
  EXPECT_FALSE(secret.allow_in_unreviewed);
  EXPECT_EQ(read_ok<Secret>(R"(["high", {}])").min_assurance, Assurance::high);
  // Constraints default to any charset, and a source's key is optional.
  EXPECT_EQ(read_ok<SecretConstraints>("{}").charset, Charset::any);
  EXPECT_FALSE(read_ok<SecretSource>(R"({"connection": "c", "path": "p"})").key.has_value());
}

// A missing required field reports the root path ".". When both required Test fields are missing,
// timeout is named before script.
TEST(TestSuiteRecords, FailuresWithTheirPaths) {
  // A nine-element positional Test is refused against eleven fields. evidence, secrets and files
  // fail with hand-written messages showing the accepted forms instead of the generic type
  // wording. Where both interval and timeout are wrong, the outcome names interval. retries
  // rejects -1 by range and 1.0 by type, even though 1.0 is whole. 70000 and 8080.5 fail against
  // u16, whose maximum is 65535, and 4294967296 is one past the u32 maximum. minAssurance takes a
  // string or a one-key table whose value must be unit, so an integer, true or two keys all fail.
  const FailRow rows[] = {
      {outcome<spec::Test>, "{}", ".", "missing field `timeout`"},
      {outcome<spec::Test>, R"({"timeout": "1s"})", ".", "missing field `script`"},
      {outcome<spec::Test>, R"(["1s", null, [], null, null, "off", {}, {}, []])", ".",
       "invalid length 9, expected struct Test with 11 elements"},
      {outcome<spec::Test>, R"({"timeout": "1s", "script": "s", "retries": 1})", "retries",
       "unknown field `retries`, expected one of `timeout`, `selector`, `environments`, "
       "`browser`, `desktop`, `evidence`, `secrets`, `params`, `imports`, `script`, `files`"},
      {outcome<spec::Test>, R"({"timeout": "1s", "script": "s", "evidence": "none"})", "evidence",
       R"(evidence "none" is not "off", "failure", "trace" or "always")"},
      {outcome<spec::Test>, R"({"timeout": "1s", "script": "s", "secrets": {"a": "S"}})",
       "secrets.a", R"(a secret is { secretRef = "<Secret>" } or { required = true })"},
      {outcome<spec::Test>, R"({"timeout": "1s", "script": "s", "files": {"a.txt": {"data": ""}}})",
       "files.a.txt", R"(a file is { text = "…" } or { base64 = "…" })"},
      {outcome<spec::Test>,
       R"({"timeout": "1s", "script": "s", "params": {"x": {"type": "string", "required": 5}}})",
       "params.x.required", "invalid type: integer `5`, expected a boolean"},
      {outcome<spec::Test>,
       R"({"timeout": "1s", "script": "s", "browser": {"viewport": {"height": 1}}})",
       "browser.viewport", "missing field `width`"},
      {outcome<spec::Test>, R"({"timeout": "1s", "script": "s", "desktop": {"args": []}})",
       "desktop", "missing field `app`"},
      {outcome<spec::Test>, R"({"timeout": "1s", "script": "s", "selector": "a=b"})", "selector",
       "selector must be a table"},
      {outcome<TestModule>, "{}", ".", "missing field `script`"},
      {outcome<Monitor>, R"({"test": "t"})", ".", "missing field `interval`"},
      {outcome<Monitor>, R"({"interval": "1m", "selector": {}})", ".", "missing field `test`"},
      {outcome<Monitor>, R"({"test": "t", "interval": 5, "selector": {}, "timeout": 5})",
       "interval", "invalid type: integer `5`, expected a string"},
      {outcome<Monitor>, R"({"test": "t", "interval": "1m", "selector": {}, "params": []})",
       "params", "invalid type: sequence, expected a map"},
      {outcome<Monitor>, R"({"test": "t", "interval": "1m", "selector": "env=prod"})", "selector",
       "selector must be a table"},
      {outcome<Monitor>, R"({"test": "t", "interval": "1m", "selector": {}, "schedule": "x"})",
       "schedule",
       "unknown field `schedule`, expected one of `test`, `interval`, `selector`, `timeout`, "
       "`environment`, `params`"},
      {outcome<Suite>, R"({"retries": -1})", "retries",
       "invalid value: integer `-1`, expected u32"},
      {outcome<Suite>, R"({"retries": 1.0})", "retries",
       "invalid type: floating point `1.0`, expected u32"},
      {outcome<Suite>, R"({"tests": "smoke"})", "tests",
       "invalid type: string \"smoke\", expected a sequence"},
      {outcome<Suite>, R"({"matrix": {"k": "v"}})", "matrix.k",
       "invalid type: string \"v\", expected a sequence"},
      {outcome<Suite>, R"({"matrixExclude": [{}, "x"]})", "matrixExclude[1]",
       "invalid type: string \"x\", expected a map"},
      {outcome<Suite>, R"({"notify": [{"kind": "webhook"}]})", "notify[0]", "missing field `url`"},
      {outcome<Suite>, R"({"notify": [{"kind": "slack", "url": "u"}]})", "notify[0].kind",
       "unknown variant `slack`, expected one of `webhook`, `github`, `gitlab`"},
      {outcome<Suite>, R"({"notify": [["webhook"]]})", "notify[0]",
       "invalid length 1, expected struct SuiteNotify with 6 elements"},
      {outcome<Suite>, R"({"cases": [{"name": "c", "param": {}}]})", "cases[0].param",
       "unknown field `param`, expected `name` or `params`"},
      {outcome<Usage>, R"({"selector": {}})", ".", "missing field `interval`"},
      {outcome<Usage>, R"({"selector": {}, "interval": "1h", "port": 70000})", "port",
       "invalid value: integer `70000`, expected u16"},
      {outcome<Usage>, R"({"selector": {}, "interval": "1h", "port": 8080.5})", "port",
       "invalid type: floating point `8080.5`, expected u16"},
      {outcome<Usage>,
       R"({"selector": {}, "interval": "1h", "port": 1, "products": [{"name": "a", "match": []}, {"name": "b", "match": "x"}]})",
       "products[1].match", "invalid type: string \"x\", expected a sequence"},
      {outcome<Usage>,
       R"({"selector": {}, "interval": "1h", "port": 1, "products": [{"name": "a"}]})",
       "products[0]", "missing field `match`"},
      {outcome<Usage>,
       R"({"selector": {}, "interval": "1h", "port": 1, "web": {"idleThreshold": "5m"}})", "web",
       "missing field `domains`"},
      {outcome<Secret>, R"({"minAssurance": "high"})", ".", "missing field `grant`"},
      {outcome<Secret>, R"({"grant": {}, "minAssurance": "High"})", "minAssurance",
       "unknown variant `High`, expected `low` or `high`"},
      {outcome<Secret>, R"({"grant": {}, "minAssurance": 1})", "minAssurance",
       "invalid type: integer `1`, expected string or map"},
      {outcome<Secret>, R"({"grant": {}, "minAssurance": {"high": true}})", "minAssurance.high",
       "invalid type: boolean `true`, expected unit"},
      {outcome<Secret>, R"({"grant": {}, "minAssurance": {"low": 1, "high": 2}})", "minAssurance",
       "invalid value: map, expected map with a single key"},
      {outcome<Secret>, R"({"grant": {}, "constraints": {"maxLength": 4294967296}})",
       "constraints.maxLength", "invalid value: integer `4294967296`, expected u32"},
      {outcome<Secret>, R"({"grant": {}, "constraints": {"charset": "ascii"}})",
       "constraints.charset", "unknown variant `ascii`, expected `any` or `printable`"},
      {outcome<Secret>, R"({"grant": {}, "source": {"path": "p"}})", "source",
       "missing field `connection`"},
      {outcome<Secret>, R"(["high"])", ".",
       "invalid length 1, expected struct Secret with 5 elements"},
  };
  run_fail_rows(rows);
}

}  // namespace
}  // namespace ov::spec_codec::testing
