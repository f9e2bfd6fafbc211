/*
 * Checks parameter values against a Param's type and allowed values, turns label text into typed
 * JSON values, and covers defaults and the merging of a use's tags with its defaults. The check
 * helper parses the value as JSON and runs either the plain check or the list-aware one. It prints
 * "ok" on success, so both outcomes compare as strings.
 */
#include "ov/spec/params.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::objects {
namespace {

using nlohmann::json;
using spec::ParamType;

spec::Param param(ParamType type, std::vector<std::string> values = {}) {
  spec::Param p;
  p.type = type;
  p.values = std::move(values);
  return p;
}

// with_lists selects check_param_value_with_lists, which also requires every list element to be a
// string, number or boolean.
std::string check(const spec::Param& p, std::string_view value, bool with_lists = false) {
  const auto checked = with_lists ? check_param_value_with_lists(p, json::parse(value))
                                  : check_param_value(p, json::parse(value));
  return checked ? "ok" : checked.error();
}

TEST(ParamValues, CheckedAgainstTypeAndValues) {
  struct Case {
    spec::Param param;
    std::string_view value;
    std::string want;
  };
  // An integer must be a JSON integer, so neither 3.0 nor the string "3" passes, while number
  // takes both. Allowed values are compared as text, so "60s" is refused against 1m. A list with
  // values needs string elements from the set, and an empty list passes. A table carrying
  // secretRef is refused as a table. A secret needs a string secretRef but may hold other keys.
  const Case cases[] = {
      {param(ParamType::integer), "3", "ok"},
      {param(ParamType::integer), "-3", "ok"},
      {param(ParamType::integer), "3.0", "expected a integer"},
      {param(ParamType::integer), R"("3")", "expected a integer"},
      {param(ParamType::number), "3", "ok"},
      {param(ParamType::number), "3.5", "ok"},
      {param(ParamType::boolean), "1", "expected a boolean"},
      {param(ParamType::string, {"a"}), R"("b")", R"("b" is not one of a)"},
      {param(ParamType::duration), R"("90s")", "ok"},
      {param(ParamType::duration), R"("soon")", "expected a duration"},
      {param(ParamType::duration, {"1m", "5m"}), R"("60s")", R"("60s" is not one of 1m, 5m)"},
      {param(ParamType::list, {"a", "b"}), "[1]", "expected a string element from a, b"},
      {param(ParamType::list, {"a", "b"}), R"(["c"])", R"("c" is not one of a, b)"},
      {param(ParamType::list, {"a", "b"}), "[]", "ok"},
      {param(ParamType::table), R"({"secretRef": "s"})", "expected a table"},
      {param(ParamType::table), "{}", "ok"},
      {param(ParamType::secret), R"({"secretRef": "s", "x": 1})", "ok"},
      {param(ParamType::secret), R"({"secretRef": 1})", "expected a secret"},
      {param(ParamType::secret), "{}", "expected a secret"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.param, c.value), c.want) << c.value;
  // The plain check lets a list element be a table; the list-aware check refuses it but takes
  // mixed scalars.
  EXPECT_EQ(check(param(ParamType::list), R"([{"a": 1}])"), "ok");
  EXPECT_EQ(check(param(ParamType::list), R"([{"a": 1}])", true),
            "list elements must be strings, numbers or booleans");
  EXPECT_EQ(check(param(ParamType::list), R"(["a", 1, true])", true), "ok");
}

TEST(ParamValues, FromText) {
  struct Case {
    ParamType type;
    std::string_view text;
    std::string want;  // compact JSON, or the message
  };
  // Strings keep their spaces, while integers, numbers and booleans are trimmed. Integers take a
  // leading plus and the full signed 64-bit range, so 9223372036854775808, one past the top, is
  // refused. Numbers always come back as floats, so 2 prints as 2.0, and overflow, inf and nan are
  // refused. Lists split on commas and drop empty items, unless the trimmed text starts with a
  // bracket and is read as a JSON array.
  const Case cases[] = {
      {ParamType::string, " a b ", R"(" a b ")"},
      {ParamType::duration, "5m", R"("5m")"},
      {ParamType::integer, " +42 ", "42"},
      {ParamType::integer, "-9223372036854775808", "-9223372036854775808"},
      {ParamType::integer, "9223372036854775808", R"("9223372036854775808" is not an integer)"},
      {ParamType::integer, "-", R"("-" is not an integer)"},
      {ParamType::integer, "", R"("" is not an integer)"},
      {ParamType::integer, "1e3", R"("1e3" is not an integer)"},
      {ParamType::number, " 2.5 ", "2.5"},
      {ParamType::number, "2", "2.0"},
      {ParamType::number, "-1e-3", "-0.001"},
      {ParamType::number, "1e999", R"("1e999" is not a number)"},
      {ParamType::number, "inf", R"("inf" is not a number)"},
      {ParamType::number, "nan", R"("nan" is not a number)"},
      {ParamType::boolean, " true", "true"},
      {ParamType::boolean, "True", R"("True" is not true or false)"},
      {ParamType::list, "a, b,,c", R"(["a","b","c"])"},
      {ParamType::list, "", "[]"},
      {ParamType::list, " [1, \"x\"] ", R"([1,"x"])"},
      {ParamType::list, "[1,", R"("[1," is not a valid JSON array)"},
      {ParamType::list, "{\"a\": 1}", R"(["{\"a\": 1}"])"},
      {ParamType::table, "{}", "a table parameter cannot come from a label"},
      {ParamType::secret, "s", "a secret parameter cannot come from a label"},
  };
  for (const auto& c : cases) {
    auto value = param_value_from_text(param(c.type), c.text);
    EXPECT_EQ(value ? ov::json::to_compact(*value) : value.error(), c.want) << c.text;
  }
  // A leading plus gives an unsigned JSON integer rather than a signed one.
  auto positive = param_value_from_text(param(ParamType::integer), "+7");
  ASSERT_TRUE(positive);
  EXPECT_TRUE(positive->is_number_unsigned());
  EXPECT_EQ(param_value_from_text(param(ParamType::string, {"a"}), "b").error(),
            R"("b" is not one of a)");
}

TEST(ParamValues, DefaultsAndTagMerges) {
  spec::Test test;
  test.params["b"] = param(ParamType::string);
  test.params["a"] = param(ParamType::integer);
  // Only parameters with a default_value appear, so b is left out.
  test.params["a"].default_value = 3;
  EXPECT_EQ(test_param_defaults(test), (ParamValues{{"a", 3}}));

  spec::UseDefaults defaults;
  defaults.tags = {{"env", "prod"}, {"team", "a"}};
  defaults.alert_labels = {{"sev", "1"}};
  spec::Use use;
  // The use's own tags win key by key and the remaining default tags are kept. With no alert
  // labels of its own, the use takes the defaults' labels.
  use.tags = {{"env", "dev"}};
  EXPECT_EQ(merge_use_tags(use, defaults),
            (spec::Table<std::string>{{"env", "dev"}, {"team", "a"}}));
  EXPECT_EQ(merge_use_alert_labels(use, defaults), (spec::Table<std::string>{{"sev", "1"}}));
}

}  // namespace
}  // namespace ov::objects
