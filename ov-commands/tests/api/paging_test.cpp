/*
 * Tests list_all, which follows each page's next_cursor through the fake transport and gathers
 * every page's items, in order, into one record. The result keeps the last page's other members
 * and a null next_cursor. The checks cover the request paths (limit=1000 joined with "?" or "&",
 * the cursor percent-encoded), odd page shapes, pages that cannot be read, a cursor sent twice and
 * an error status.
 */
#include "ov/commands/paging.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "ov/core/json_text.hpp"

namespace ov::api {
namespace {

using ov::testing::FakeTransport;

// Builds a page body of count consecutive integers from `from`, plus the extra members;
// next_cursor is set only for a non-null cursor. For example, page(1000, 2, "c") holds items
// [1000,1001] and next_cursor "c".
std::string page(int from, int count, nlohmann::json cursor, nlohmann::json extra = {}) {
  nlohmann::json p = extra.is_null() ? nlohmann::json::object() : extra;
  p["items"] = nlohmann::json::array();
  for (int i = 0; i < count; ++i) p["items"].push_back(from + i);
  if (!cursor.is_null()) p["next_cursor"] = cursor;
  return json::to_compact(p);
}

TEST(ListAll, GathersEveryPageInOrder) {
  FakeTransport t;
  t.answer(200, page(0, 1000, "c 1", {{"total", 1}}))
      .answer(200, page(1000, 1000, "c/2", {{"total", 2}}))
      .answer(200, page(2000, 5, nullptr, {{"total", 3}}));
  auto all = list_all(t, "/api/v1/hosts");
  ASSERT_TRUE(all.has_value()) << all.error().full_text();
  ASSERT_EQ((*all)["items"].size(), 2005u);
  EXPECT_EQ((*all)["items"][1500], 1500);
  EXPECT_TRUE((*all)["next_cursor"].is_null());
  // The total of 3 comes from the third page, so the last page's members win over earlier ones.
  EXPECT_EQ((*all)["total"], 3);
  ASSERT_EQ(t.requests.size(), 3u);
  EXPECT_EQ(t.requests[0].path, "/api/v1/hosts?limit=1000");
  // The space in "c 1" becomes %20, and the slash in "c/2" becomes %2F.
  EXPECT_EQ(t.requests[1].path, "/api/v1/hosts?limit=1000&cursor=c%201");
  EXPECT_EQ(t.requests[2].path, "/api/v1/hosts?limit=1000&cursor=c%2F2");
}

TEST(ListAll, PathWithQueryGetsAnAmpersand) {
  FakeTransport t;
  t.answer(200, page(0, 1, nullptr));
  ASSERT_TRUE(list_all(t, "/api/v1/agents?kind=vector").has_value());
  EXPECT_EQ(t.requests[0].path, "/api/v1/agents?kind=vector&limit=1000");
}

TEST(ListAll, OddPages) {
  // Missing items add nothing but do not end the list; a numeric cursor ends it.
  FakeTransport t;
  t.answer(200, R"({"next_cursor":""})").answer(200, page(7, 2, 5));
  auto all = list_all(t, "/x");
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(json::to_compact(*all), R"({"items":[7,8],"next_cursor":null})");
  // An empty-string cursor is still followed and is sent as an empty cursor value.
  EXPECT_EQ(t.requests[1].path, "/x?limit=1000&cursor=");

  FakeTransport bare;
  bare.answer(200, "[1,2,3]");
  // A body that is an array, not an object, gives an empty listing rather than an error.
  EXPECT_EQ(json::to_compact(list_all(bare, "/x").value()), R"({"items":[],"next_cursor":null})");
}

// A page is read whole or the listing fails naming it: never a listing that ends early.
TEST(ListAll, EveryPageIsReadOrTheListingFailsNamingIt) {
  FakeTransport latin;
  latin.answer(200, R"({"items":[{"name":"a"}],"next_cursor":"p2"})")
      .answer(200, "{\"items\":[{\"name\":\"caf\xe9\"}],\"next_cursor\":\"p3\"}")
      .answer(200, R"({"items":[{"name":"z"}]})");
  auto all = list_all(latin, "/api/v1/hosts");
  ASSERT_TRUE(all.has_value()) << all.error().full_text();
  EXPECT_EQ(json::to_compact((*all)["items"]),
            "[{\"name\":\"a\"},{\"name\":\"caf\uFFFD\"},{\"name\":\"z\"}]");
  EXPECT_EQ(latin.requests.size(), 3u);

  // An empty body, a cut JSON text and an HTML page each stop the listing at the second request,
  // and the third answer is never fetched.
  for (const std::string& second : {std::string(), std::string(R"({"items":[{"name":"b"})"),
                                   std::string("<html>sign in</html>")}) {
    FakeTransport t;
    t.answer(200, R"({"items":[{"name":"a"}],"next_cursor":"p 2"})")
        .answer(200, second)
        .answer(200, R"({"items":[]})");
    auto cut = list_all(t, "/api/v1/hosts");
    ASSERT_FALSE(cut.has_value()) << second;
    EXPECT_TRUE(cut.error().full_text().starts_with(
        "GET /api/v1/hosts?limit=1000&cursor=p%202: the answer (200, no content type) is "))
        << cut.error().full_text();
    EXPECT_EQ(t.requests.size(), 2u);
  }
}

TEST(ListAll, RepeatedCursorEndsTheListing) {
  FakeTransport t;
  // "a" comes back on the third page, so three requests go out before the listing fails.
  t.answer(200, page(0, 1, "a")).answer(200, page(1, 1, "b")).answer(200, page(2, 1, "a"));
  auto all = list_all(t, "/api/v1/hosts");
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().full_text(),
            "listing /api/v1/hosts: the server sent the cursor \"a\" a second time");
  EXPECT_EQ(t.requests.size(), 3u);

  FakeTransport same;
  same.answer(200, page(0, 1, "x")).answer(200, page(1, 1, "x"));
  EXPECT_FALSE(list_all(same, "/y").has_value());
  EXPECT_EQ(same.requests.size(), 2u);
}

TEST(ListAll, FailedPageDropsEverything) {
  FakeTransport t;
  // The item from the first page is dropped, and the 500 answer's error is returned as it stands.
  t.answer(200, page(0, 1, "a")).answer(500, R"({"title":"boom"})");
  auto all = list_all(t, "/x");
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().full_text(), "500 boom");
}

}  // namespace
}  // namespace ov::api
