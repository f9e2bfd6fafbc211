#include "ov/core/canonical_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"

namespace ov::json {
namespace {

using Json = nlohmann::json;

TEST(CanonicalJson, CopiesWithMembersInByteOrder) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  const Case cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"42", "42"},
      {"-7", "-7"},
      {"1.5", "1.5"},
      {"\"text\"", "\"text\""},
      {"true", "true"},
      {"null", "null"},
      {R"({"b":{"y":1,"x":2},"a":{"y":1,"x":2},"B":{"y":1,"x":2}})",
       R"({"B":{"x":2,"y":1},"a":{"x":2,"y":1},"b":{"x":2,"y":1}})"},
      {R"([{"b":1,"a":2},{"d":[3,1],"c":null}])", R"([{"a":2,"b":1},{"c":null,"d":[3,1]}])"},
      {R"({"ab":1,"b":2,"a":3,"\u00e9":4})", "{\"a\":3,\"ab\":1,\"b\":2,\"\xC3\xA9\":4}"},
  };
  for (const auto& c : cases) {
    const Json input = Json::parse(c.input);
    EXPECT_EQ(to_compact(canonicalize(input)), c.want) << c.input;
  }
}

TEST(CanonicalJson, KeepsNumberKinds) {
  const Json input = Json::parse(R"({"i":10,"d":10.0,"u":18446744073709551615,"n":-1})");
  const Json copy = canonicalize(input);
  EXPECT_TRUE(copy["i"].is_number_integer());
  EXPECT_TRUE(copy["d"].is_number_float());
  EXPECT_TRUE(copy["u"].is_number_unsigned());
  EXPECT_EQ(copy["u"].get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(copy["n"].get<std::int64_t>(), -1);
  EXPECT_EQ(to_compact(copy["d"]), "10.0");
  EXPECT_EQ(to_compact(input),
            to_compact(Json::parse(R"({"i":10,"d":10.0,"u":18446744073709551615,"n":-1})")));
}

TEST(CanonicalJson, SortedEntries) {
  EXPECT_TRUE(sorted_entries(Json::object()).empty());
  EXPECT_TRUE(sorted_entries(Json::array({1, 2})).empty());
  const Json object = Json::parse(R"({"aa":1,"a":2,"b":3})");
  const std::vector<Entry> entries = sorted_entries(object);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[1].name, "aa");
  EXPECT_EQ(entries[2].name, "b");
  EXPECT_EQ(entries[1].value, &object.at("aa"));
}

}  // namespace
}  // namespace ov::json
