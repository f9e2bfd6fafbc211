// The one rule of list-then-match look-ups: the first listed item of the name decides, and when
// its id is unusable nothing is found; no later item of the same name is taken in its place.

#include "ov/commands/lookup.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov::api {
namespace {

using nlohmann::json;

TEST(FirstNamed, TheFirstItemOfTheNameDecides) {
  const struct {
    const char* list;
    const char* name;
    const char* item;  // the compact JSON of the item found; nullptr: none
    const char* id;    // nullptr: no usable id
  } cases[] = {
      {R"({"items":[{"slug":"t0","id":"ID-0"},{"slug":"t1","id":"ID-1"}]})", "t1",
       R"({"id":"ID-1","slug":"t1"})", "ID-1"},
      {R"({"items":[{"slug":"t1","id":"ID-1"},{"slug":"t1","id":"ID-2"}]})", "t1",
       R"({"id":"ID-1","slug":"t1"})", "ID-1"},
      // The first of the name has no usable id: a later one of the same name is not taken.
      {R"({"items":[{"slug":"t1"},{"id":"ID-2","slug":"t1"}]})", "t1", R"({"slug":"t1"})", nullptr},
      {R"({"items":[{"slug":"t1","id":""},{"id":"ID-2","slug":"t1"}]})", "t1",
       R"({"id":"","slug":"t1"})", nullptr},
      {R"({"items":[{"slug":"t1","id":7},{"id":"ID-2","slug":"t1"}]})", "t1",
       R"({"id":7,"slug":"t1"})", nullptr},
      {R"({"items":[{"slug":"t1","id":null},{"id":"ID-2","slug":"t1"}]})", "t1",
       R"({"id":null,"slug":"t1"})", nullptr},
      // Items whose member is not that text, byte for byte, are passed over.
      {R"({"items":[{"slug":"T1","id":"A"},{"slug":1,"id":"B"},"t1",{"slug":"t1","id":"C"}]})",
       "t1", R"({"id":"C","slug":"t1"})", "C"},
      {R"({"items":[{"name":"t1","id":"A"}]})", "t1", nullptr, nullptr},
      {R"({"items":{"slug":"t1","id":"A"}})", "t1", nullptr, nullptr},
      {R"({"data":[{"slug":"t1","id":"A"}]})", "t1", nullptr, nullptr},
      {R"([{"slug":"t1","id":"A"}])", "t1", nullptr, nullptr},
      // An empty name names nothing, even an item whose name is empty.
      {R"({"items":[{"slug":"","id":"A"}]})", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const json list = json::parse(c.list);
    const json* item = first_named(list, "slug", c.name);
    if (c.item) {
      ASSERT_NE(item, nullptr) << c.list;
      EXPECT_EQ(item->dump(), c.item) << c.list;
    } else {
      EXPECT_EQ(item, nullptr) << c.list;
    }
    const std::string* id = first_named_id(list, "slug", c.name);
    if (c.id) {
      ASSERT_NE(id, nullptr) << c.list;
      EXPECT_EQ(*id, c.id) << c.list;
    } else {
      EXPECT_EQ(id, nullptr) << c.list;
    }
  }
}

}  // namespace
}  // namespace ov::api
