/*
 * parse_cli_value turns a command-line value for a named test parameter into a JSON value. On
 * failure it returns an error whose reason is Unknown, Secret, or an invalid case carrying a
 * message. outcome() flattens each result into one string, and each case checks only that this
 * string starts with the expected text, so long messages can be matched by their start. The same
 * test serves every case, with five parameters and two secrets.
 */
#include "ov/spec/cli_params.hpp"

#include <gtest/gtest.h>

#include "ov/core/json_text.hpp"

namespace ov::spec_params {
namespace {

using nlohmann::json;
using spec::ParamType;

spec::Param param(ParamType type, std::vector<std::string> values = {}) {
  spec::Param p;
  p.type = type;
  p.values = std::move(values);
  return p;
}

// "value {compact JSON}", "unknown", "secret" or "invalid: {message}".
std::string outcome(const spec::Test& test, std::string_view name, const json& value) {
  auto result = parse_cli_value(test, name, value);
  if (result) return "value " + ov::json::to_compact(*result);
  // The variant reason is matched by type: Unknown and Secret print fixed words, and any other
  // alternative prints its message.
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, CliParamError::Unknown>) return "unknown";
        else if constexpr (std::is_same_v<R, CliParamError::Secret>) return "secret";
        else return "invalid: " + r.message;
      },
      result.error().reason);
}

TEST(ParseCliValue, Cases) {
  spec::Test test;
  test.params = {{"count", param(ParamType::integer)},
                 {"on", param(ParamType::boolean)},
                 {"os", param(ParamType::string, {"linux", "windows"})},
                 {"tags", param(ParamType::list)},
                 {"token", param(ParamType::string)}};
  // "token" is both a parameter and a secret, and it still yields "secret", so the secret check
  // comes before the parameter lookup.
  test.secrets = {{"token", {}}, {"key", {}}};
  struct Case {
    const char* name;
    json value;
    std::string want;
  };
  const Case cases[] = {
      {"count", "42", "value 42"},
      {"count", "abc", "invalid: parameter count: \"abc\" is not an integer"},
      {"on", "true", "value true"},
      {"on", "false", "value false"},
      {"on", "yes", "invalid: parameter on: "},
      {"os", "linux", "value \"linux\""},
      {"os", "mac", "invalid: parameter os: \"mac\" is not one of "},
      {"token", "x", "secret"},
      {"key", "x", "secret"},
      {"nothing", "x", "unknown"},
      {"count", 7, "value 7"},
      {"count", "7", "value 7"},
      {"tags", json{"a", "b"}, "value [\"a\",\"b\"]"},
      {"count", json{1}, "invalid: parameter count: expected a integer"},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(test, c.name, c.value);
    // A prefix check lets a case like "on"/"yes" assert only "invalid: parameter on: " without the
    // rest of the message. Integers accept both the string "7" and the number 7, while a JSON
    // array is rejected.
    EXPECT_TRUE(got.starts_with(c.want)) << c.name << " " << c.value.dump() << " → " << got;
  }
}

}  // namespace
}  // namespace ov::spec_params
