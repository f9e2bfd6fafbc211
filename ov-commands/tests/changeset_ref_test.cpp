#include "ov/commands/changeset_ref.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(BaseInfo, ReadsObjectAndArrayForms) {
  struct Case {
    std::string text;
    BaseInfo want;
  };
  const Case cases[] = {
      {R"({"revision": 7})", {7, std::nullopt}},
      {R"({"revision": 7, "change_set": null})", {7, std::nullopt}},
      {" [7] ", {7, std::nullopt}},
      {R"([-9223372036854775808, ["cs-1", 4]])",
       {INT64_MIN, ChangeSetRef{"cs-1", 4, std::nullopt}}},
      {R"({"extra": [[[{"deep": [1]}]]], "change_set": {"number": -3, "id": "x", "state": "open",
          "more": {}}, "revision": 2})",
       {2, ChangeSetRef{"x", -3, "open"}}},
      {R"({"revision": 1, "change_set": {"id": "x", "number": 1, "state": null}})",
       {1, ChangeSetRef{"x", 1, std::nullopt}}},
  };
  for (const auto& c : cases) {
    auto got = workcopy::parse_base_info(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().full_text();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(BaseInfo, RefusesWithPositionedMessages) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `revision` at line 1 column 2"},
      {R"({"revision":1,"revision":2})", "duplicate field `revision` at line 1 column 24"},
      {R"({"revision":7.0})",
       "invalid type: floating point `7.0`, expected i64 at line 1 column 15"},
      {R"({"revision":"7"})", "invalid type: string \"7\", expected i64 at line 1 column 15"},
      {R"({"revision":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 31"},
      {R"({"revision":1} {})", "trailing characters at line 1 column 16"},
      {"[]", "invalid length 0, expected struct BaseInfo with 2 elements at line 1 column 2"},
      {"[1, null, 3]", "trailing characters at line 1 column 11"},
      {"5", "invalid type: integer `5`, expected struct BaseInfo at line 1 column 1"},
      {R"({"revision":1,"change_set":{"id":"x"}})", "missing field `number` at line 1 column 37"},
      {R"({"revision":1,"change_set":["x"]})",
       "invalid length 1, expected struct ChangeSetRef with 3 elements at line 1 column 32"},
      {R"({"revision":1,"change_set":["x",1,"s",4]})", "trailing characters at line 1 column 39"},
      {R"({"revision":1,"change_set":{"id":5}})",
       "invalid type: integer `5`, expected a string at line 1 column 34"},
      {R"({"revision":1,"other":[1,}})", "expected value at line 1 column 26"},
  };
  for (const auto& c : cases) {
    auto got = workcopy::parse_base_info(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().full_text(), c.want) << c.text;
  }
}

TEST(ChangeSetRef, WritesIndentedMembers) {
  std::string out = "  \"change_set\": ";
  types::write_changeset_ref(ChangeSetRef{"cs \"1\"", -4, std::nullopt}, out, 1);
  EXPECT_EQ(out, "  \"change_set\": {\n    \"id\": \"cs \\\"1\\\"\",\n    \"number\": -4\n  }");
  std::string with_state;
  types::write_changeset_ref(ChangeSetRef{"a", 2, "open"}, with_state, 0);
  EXPECT_EQ(with_state, "{\n  \"id\": \"a\",\n  \"number\": 2,\n  \"state\": \"open\"\n}");
  // What is written reads back.
  auto back = workcopy::parse_base_info("{\"revision\": 1, \"change_set\": " + with_state + "}");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->change_set, (ChangeSetRef{"a", 2, "open"}));
}

}  // namespace
}  // namespace ov
