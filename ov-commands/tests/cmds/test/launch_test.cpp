/*
 * Checks the launch side of test explore: parse_viewport turns WIDTHxHEIGHT text into a
 * width/height JSON object or a usage error, and a Test spec goes through resolve_explore_target
 * into a TargetResolution whose target feeds add_target_to_start_body and launch_settings.
 * load_test wraps each fragment in a fixed Test header, and resolve runs the resolution on a
 * captured context with a fake transport and cwd "/". The ResolveExploreTarget cases fix the order
 * in which resolution problems are reported and how an unknown Environment becomes a usage error.
 */
#include "ov/commands/cmds/test/launch.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/spec/loader.hpp"

namespace ov::test {
namespace {

using nlohmann::json;

// Accepted forms allow either case of the separator, one leading plus on each side, zero, and
// widths up to 4294967295; one more than that, a third part, an empty side, another separator, a
// minus sign, inner space, a doubled plus and empty text are all refused.
TEST(ParseViewport, WidthByHeight) {
  const struct {
    const char* text;
    const char* object;  // empty: refused
  } cases[] = {
      {"1280x800", R"({"width":1280,"height":800})"},
      {"1280X800", R"({"width":1280,"height":800})"},
      {"+1280x+800", R"({"width":1280,"height":800})"},
      {"0x0", R"({"width":0,"height":0})"},
      {"4294967295x1", R"({"width":4294967295,"height":1})"},
      {"4294967296x1", ""},
      {"1280x800x2", ""},
      {"x800", ""},
      {"1280x", ""},
      {"1280*800", ""},
      {"-1x800", ""},
      {"1280 x800", ""},
      {"++1x1", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_viewport(c.text);
    // *c.object is the first character of the expected JSON text, so only an empty expectation
    // takes the refusal branch.
    if (*c.object) {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(*parsed, json::parse(c.object)) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      // Every refusal uses one fixed message with the raw text, e.g. "--viewport 1280x: expected
      // WIDTHxHEIGHT", and maps to exit code 1.
      EXPECT_EQ(parsed.error().full_text(),
                std::string("--viewport ") + c.text + ": expected WIDTHxHEIGHT");
      EXPECT_EQ(exit_code(parsed.error()), 1);
    }
  }
}

// The header ends inside [spec] with timeout and script already set, so a bare key such as browser
// = {...} in the fragment lands in the spec, while [spec.params.*] and [spec.browser] lines open
// sub-tables; std::get then requires the loaded spec to be a Test.
spec::Test load_test(const std::string& spec) {
  const std::string text =
      "apiVersion = \"v1\"\nkind = \"Test\"\n\n[metadata]\nname = \"t\"\nowner = \"web\"\n\n"
      "[spec]\ntimeout = \"1m\"\nscript = \"x\"\n" +
      spec;
  auto loaded = spec::load_file("tests/t.toml", text);
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().front().message);
  return std::get<spec::Test>(loaded->object.spec);
}

// Resolves without a working copy; the Environment, when named, comes from the fake transport.
TargetResolution resolve(const spec::Test& test, std::optional<std::string> environment,
                         std::vector<std::string> params,
                         std::shared_ptr<testing::FakeTransport> transport = nullptr) {
  testing::CapturedContext c;
  // A caller-supplied transport lets a test queue Environment answers and inspect requests
  // afterwards; otherwise a fresh fake is used.
  c.ctx.transport = transport ? transport : std::make_shared<testing::FakeTransport>();
  c.ctx.cwd = "/";
  auto resolved = resolve_explore_target(c.ctx, test, environment, params);
  EXPECT_TRUE(resolved) << (resolved ? "" : resolved.error().full_text());
  // On failure the EXPECT has already recorded the error text, and an empty TargetResolution lets
  // the calling test go on.
  return resolved ? *resolved : TargetResolution{};
}

TEST(LaunchSettings, StartBodyFromATestBrowser) {
  const auto test = load_test(
      "secrets = {api = {secretRef = \"shop_api\"}, typed = {required = true}}\n"
      "[spec.params.host]\ntype = \"string\"\ndefault = \"shop.example\"\n"
      "[spec.browser]\nstartUrl = {param = \"host\", format = \"https://{}/\"}\n"
      "allowHosts = [\"cdn.example\"]\nviewport = {width = 390, height = 844, mobile = true}\n"
      "locale = \"de-DE\"\n"
      "cookies = [{name = \"a\", value = \"1\"}, "
      "{name = \"b\", value = \"2\", path = \"/x\", secure = false, sameSite = \"Strict\", "
      "domain = \"shop.example\", httpOnly = true}]\n");
  const auto resolution = resolve(test, std::nullopt, {});
  ASSERT_TRUE(resolution.problems.empty()) << resolution.problems.front();
  // The body already carries caller fields; the expectation shows screenshot left alone and
  // allow_hosts extended rather than replaced.
  json body = {{"allow_hosts", {"api.example"}}, {"screenshot", false}};
  add_target_to_start_body(resolution.target, body);
  EXPECT_EQ(body, json::parse(R"({
    "allow_hosts": ["cdn.example", "api.example"],
    "screenshot": false,
    "start_url": "https://shop.example/",
    "viewport": {"width": 390, "height": 844, "mobile": true},
    "browser": {"locale": "de-DE", "cookies": [
      {"name": "a", "value": "1", "path": "/", "secure": true, "httpOnly": false,
       "sameSite": "Lax"},
      {"name": "b", "value": "2", "path": "/x", "secure": false, "httpOnly": true,
       "sameSite": "Strict", "domain": "shop.example"}]},
    "secrets": {"api": "shop_api"}})"));
}

TEST(LaunchSettings, CookieSecureFollowsTheResolvedScheme) {
  // A literal start page must be written with a lower-case scheme (the rule checker refuses
  // others), so only the two schemes reach the launch settings.
  for (const auto& [url, secure] :
       {std::pair{"https://a.example/", true}, std::pair{"http://a.example/", false}}) {
    const auto test = load_test(std::string("[spec.browser]\nstartUrl = \"") + url +
                                "\"\ncookies = [{name = \"c\", value = \"v\"}]\n");
    const auto resolution = resolve(test, std::nullopt, {});
    ASSERT_TRUE(resolution.target.browser);
    // launch_settings uses camel-case keys, unlike the snake_case start body.
    const json settings = launch_settings(*resolution.target.browser);
    EXPECT_EQ(settings["cookies"][0]["secure"], secure) << url;
  }
}

// With only startUrl and allowHosts the body gets start_url and the allow list but no browser
// object, while launch_settings still reports both.
TEST(LaunchSettings, StartUrlAndAllowHostsAloneSendNoBrowser) {
  const auto test =
      load_test("browser = {startUrl = \"https://a.example/\", allowHosts = [\"b\"]}\n");
  const auto resolution = resolve(test, std::nullopt, {});
  json body = {{"allow_hosts", json::array()}, {"screenshot", true}};
  add_target_to_start_body(resolution.target, body);
  EXPECT_EQ(body, json::parse(R"({"allow_hosts":["b"],"screenshot":true,
                                  "start_url":"https://a.example/"})"));
  EXPECT_EQ(launch_settings(*resolution.target.browser),
            json::parse(R"({"startUrl":"https://a.example/","allowHosts":["b"]})"));
}

// For a desktop target app and args are added, but the body's allow_hosts stays ["y"]: the spec's
// allowHosts entry x is not merged in.
TEST(LaunchSettings, DesktopTargetKeepsTheAllowList) {
  const auto test =
      load_test("desktop = {app = \"Calc\", args = [\"-n\"], allowHosts = [\"x\"]}\n");
  const auto resolution = resolve(test, std::nullopt, {});
  json body = {{"allow_hosts", {"y"}}, {"screenshot", false}};
  add_target_to_start_body(resolution.target, body);
  EXPECT_EQ(body, json::parse(R"({"allow_hosts":["y"],"screenshot":false,"app":"Calc",
                                  "args":["-n"]})"));
}

// Traced order: the environment scope check, then values from the Environment (count "many" is no
// integer, mode "warp" is outside its values), then --param entries as count, pin, zeta though
// given as zeta, count, pin, then the plain-text api secret, and last the startUrl parameter left
// without a value. Valid inputs such as mode=fast, the extra key other and pin's secretRef add no
// problem.
TEST(ResolveExploreTarget, ProblemsComeInTheirOrder) {
  const auto test = load_test(
      "environments = [\"prod*\"]\n"
      "secrets = {api = {secretRef = \"shop_api\"}, pin = {required = true}}\n"
      "[spec.params.host]\ntype = \"string\"\n"
      "[spec.params.count]\ntype = \"integer\"\n"
      "[spec.params.mode]\ntype = \"string\"\nvalues = [\"fast\", \"slow\"]\n"
      "[spec.browser]\nstartUrl = {param = \"host\"}\nlocale = {param = \"mode\"}\n");
  auto transport = std::make_shared<testing::FakeTransport>();
  // The revision 41 in this answer reappears as r41 in the problem texts.
  transport->answer(200, R"({"name":"staging","revision":41,"values":{
      "count":"many","mode":"warp","other":1,"api":"plain text","pin":{"secretRef":"pins"}}})");
  const auto resolution =
      resolve(test, "staging", {"zeta=1", "count=x", "pin=1", "mode=fast"}, transport);
  EXPECT_EQ(transport->requests.at(0).path, "/api/v1/environments/staging");
  EXPECT_EQ(resolution.problems,
            (std::vector<std::string>{
                "the test does not run with environment staging (its environments: prod*)",
                "parameter count from environment staging of r41: expected a integer",
                "parameter mode from environment staging of r41: \"warp\" is not one of fast, "
                "slow",
                "--param count: \"x\" is not an integer",
                "--param pin: pin is a secret; configure it in the Test or Environment instead",
                "--param zeta: the test has no parameter zeta",
                "secret api from the environment: expected { secretRef = \"<Secret>\" }",
                "startUrl: parameter host has no value: give it with --param or --env",
            }));
}

// A 404 for the named Environment makes resolution fail outright with exit code 2 instead of
// adding to problems, so the resolve helper, which expects success, is bypassed here.
TEST(ResolveExploreTarget, UnknownEnvironmentIsAUsageError) {
  const auto test = load_test("browser = {startUrl = \"https://a.example/\"}\n");
  auto transport = std::make_shared<testing::FakeTransport>();
  transport->answer(404, R"({"title":"not found"})");
  testing::CapturedContext c;
  c.ctx.transport = transport;
  c.ctx.cwd = "/";
  const auto resolved = resolve_explore_target(c.ctx, test, "a b", {});
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().full_text(),
            "--env a b: no Environment of that name in the working copy or the head revision");
  EXPECT_EQ(exit_code(resolved.error()), 2);
  // The space in the name is percent-encoded in the request path.
  EXPECT_EQ(transport->requests.at(0).path, "/api/v1/environments/a%20b");
}

}  // namespace
}  // namespace ov::test
