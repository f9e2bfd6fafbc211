/*
 * Tests the resolvers that turn a name, slug or member text into an id. Text in one of the UUID
 * forms is returned as typed, with no request. Other text is searched in list answers: trust
 * anchors on the first page only, teams and tenants across pages by their cursor, and members by
 * several fields. Names and slugs must match exactly, member fields with ASCII case folded. An
 * empty text is a usage error raised before any request, and a failed page ends the search with
 * its error.
 */
#include "ov/commands/cmds/admin/lookups.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"
#include "ov/commands/api.hpp"

namespace ov::admin {
namespace {

using ov::testing::CapturedContext;
using ov::testing::FakeTransport;

// Pairs a new FakeTransport with a captured context, so each case queues its own answers and
// counts its own requests.
struct Lookup {
  Lookup() {
    transport = std::make_shared<FakeTransport>();
    c.ctx.transport = transport;
  }
  std::shared_ptr<FakeTransport> transport;
  CapturedContext c;
};

// Four forms are accepted: 32 hex digits, the hyphenated 8-4-4-4-12 form, that form in braces, and
// that form after a urn:uuid: prefix whose case does not matter. Braces and the prefix both need
// the hyphens, and any extra, missing or non-hex character fails.
TEST(IsUuid, TheFourFormsInEitherCase) {
  const struct {
    const char* text;
    bool uuid;
  } cases[] = {
      {"67e5504410b1426f9247bb680e5fe0c8", true},
      {"67E5504410B1426F9247BB680E5FE0C8", true},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8", true},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8}", true},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", true},
      {"URN:UUID:67E55044-10B1-426F-9247-BB680E5FE0C8", true},
      {"67e5504410b1426f9247bb680e5fe0c", false},               // 31 digits
      {"67e55044-10b1-426f-9247-bb680e5fe0c8-", false},          // trailing text
      {"67e55044-10b1-426f9247-bb680e5fe0c8", false},            // a hyphen missing
      {"67e5504-410b1-426f-9247-bb680e5fe0c8", false},           // hyphens misplaced
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8", false},          // unclosed brace
      {"{67e5504410b1426f9247bb680e5fe0c8}", false},             // braces need hyphens
      {"urn:uuid:67e5504410b1426f9247bb680e5fe0c8", false},      // URN needs hyphens
      {"uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", false},
      {"67e55044-10b1-426f-9247-bb680e5fe0cg", false},           // not hexadecimal
      {"", false},
      {"edge-ca", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_uuid(c.text), c.uuid) << c.text;
}

TEST(Lookups, UuidIsTheIdWithoutARequest) {
  for (const char* id : {"67e5504410b1426f9247bb680e5fe0c8", "67e55044-10b1-426f-9247-bb680e5fe0c8",
                         "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                         "Urn:Uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    Lookup l;
    // Each resolver returns the text exactly as typed, braces and prefix included.
    EXPECT_EQ(resolve_id_by_name(l.c.ctx, "/api/v1/trust-anchors", "name", id, "<ID>"), id);
    EXPECT_EQ(resolve_team(l.c.ctx, id, "<TEAM>"), id);
    EXPECT_EQ(resolve_member(l.c.ctx, id, "<USER>"), id);
    EXPECT_EQ(resolve_platform_tenant(l.c.ctx, id, "<TENANT>"), id);
    EXPECT_TRUE(l.transport->requests.empty());
  }
}

TEST(Lookups, ByNameReadsOneAnswerAndComparesExactly) {
  const std::string answer =
      R"({"items":[{"name":"Edge-CA","id":"a1"},{"name":"edge-ca","id":"a2"},
                   {"name":"edge-ca","id":"a3"},{"name":"other"}],"next_cursor":"more"})";
  Lookup found;
  found.transport->answer(200, answer);
  // "Edge-CA" differs in case, so the first exact match is a2 and a3 is passed over. next_cursor
  // is not followed, which leaves one request.
  EXPECT_EQ(resolve_id_by_name(found.c.ctx, "/api/v1/trust-anchors", "name", "edge-ca", "<ID>"),
            "a2");
  ASSERT_EQ(found.transport->requests.size(), 1u);
  EXPECT_EQ(found.transport->requests[0].path, "/api/v1/trust-anchors");

  const struct {
    const char* text;
    std::string answer;
  } misses[] = {
      {"EDGE-CA", answer},                                       // letter case counts
      {"other", answer},                                         // the match has no id
      {"beyond", answer},                                        // not on the first page
      {"edge-ca", R"({"items":{"name":"edge-ca"}})"},            // "items" not an array
      {"edge-ca", R"({"data":[{"name":"edge-ca","id":"x"}]})"},  // no "items"
  };
  for (const auto& miss : misses) {
    Lookup l;
    l.transport->answer(200, miss.answer);
    auto id = resolve_id_by_name(l.c.ctx, "/api/v1/trust-anchors", "name", miss.text, "<ID>");
    ASSERT_FALSE(id) << miss.text;
    EXPECT_EQ(id.error().kind(), ErrorKind::plain);
    // Every miss gives the same plain error naming the text and the path, after exactly one
    // request.
    EXPECT_EQ(id.error().full_text(),
              "no \"" + std::string(miss.text) + "\" in /api/v1/trust-anchors");
    EXPECT_EQ(l.transport->requests.size(), 1u);
  }
}

TEST(Lookups, TeamsAndTenantsAreFoundOnLaterPages) {
  Lookup team;
  team.transport->answer(200, R"({"items":[{"slug":"Web","id":"t0"}],"next_cursor":"p 2"})")
      .answer(200, R"({"items":[{"slug":"web","id":"t1"},{"slug":"web","id":"t2"}]})");
  // "Web" on the first page differs in case, so the cursor is followed and the first "web" on page
  // two, t1, is taken.
  EXPECT_EQ(resolve_team(team.c.ctx, "web", "<TEAM>"), "t1");
  ASSERT_EQ(team.transport->requests.size(), 2u);
  EXPECT_EQ(team.transport->requests[0].path, "/api/v1/teams?limit=1000");
  // The cursor is form-encoded: "p 2" becomes p%202. Every team page asks for limit=1000.
  EXPECT_EQ(team.transport->requests[1].path, "/api/v1/teams?limit=1000&cursor=p%202");

  Lookup tenant;
  tenant.transport->answer(200, R"({"items":[{"slug":"acme corp","id":"x"}],"next_cursor":"c"})")
      .answer(200, R"({"items":[{"slug":"acme","id":"n1"}]})");
  EXPECT_EQ(resolve_platform_tenant(tenant.c.ctx, "acme", "<TENANT>"), "n1");
  // The tenant search sends the text as q. "acme corp" contains acme but is not an exact match, so
  // the search goes on to the second page.
  EXPECT_EQ(tenant.transport->requests[0].path, "/api/v1/platform/tenants?q=acme&limit=1000");
  EXPECT_EQ(tenant.transport->requests[1].path,
            "/api/v1/platform/tenants?q=acme&limit=1000&cursor=c");

  Lookup none;
  // "ACME" differs in case and "acme" has no id, so no tenant is found.
  none.transport->answer(200, R"({"items":[{"slug":"ACME","id":"n1"},{"slug":"acme"}]})");
  auto missing = resolve_platform_tenant(none.c.ctx, "acme", "<TENANT>");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(), "no tenant \"acme\"");

  Lookup no_team;
  no_team.transport->answer(200, R"({"next_cursor":null})");
  // A null next_cursor ends paging after one page, and a page without "items" holds no match. The
  // quote in the text is escaped in the message, and a miss exits 1.
  auto no = resolve_team(no_team.c.ctx, "a\"b", "<TEAM>");
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error().full_text(), "no team \"a\\\"b\"");
  EXPECT_EQ(exit_code(no.error()), 1);
}

// subject, email and display_name are each compared, and a null email does not stop the search. A
// text that matches two members is refused with exit 2 rather than resolved to either, while a
// miss exits 1.
TEST(Lookups, MembersMatchOneFieldWithAsciiCaseFolded) {
  const std::string users =
      R"({"items":[{"id":"u1","subject":"ann","email":"Ann.Lee@Example.com","display_name":"Ann"},
                   {"id":"u2","subject":"bob","email":"bob@example.com","display_name":"Ann Lee"},
                   {"id":"u3","subject":"Ärger","email":null,"display_name":"ann.lee@example.com"},
                   {"subject":"noid"}]})";
  const struct {
    const char* text;
    std::optional<std::string> id;  // absent: the expected failure below
    const char* error;
    int exit;
  } cases[] = {
      {"ANN.LEE@example.COM", std::nullopt,
       "\"ANN.LEE@example.COM\" matches several members; give the id", 2},  // e-mail and name
      {"BOB@EXAMPLE.COM", "u2", "", 0},
      {"ann lee", "u2", "", 0},
      {"ärger", std::nullopt, "no member \"ärger\"", 1},  // only ASCII letters fold
      {"Ärger", "u3", "", 0},
      {"Ann.Lee", std::nullopt, "no member \"Ann.Lee\"", 1},  // no prefix match
      {"noid", std::nullopt, "no member \"noid\"", 1},        // the one match has no text id
  };
  for (const auto& c : cases) {
    Lookup l;
    l.transport->answer(200, users);
    auto id = resolve_member(l.c.ctx, c.text, "<USER>");
    ASSERT_EQ(l.transport->requests.size(), 1u);
    // The text is form-encoded into q, and a single page is read because the answer has no
    // next_cursor.
    EXPECT_EQ(l.transport->requests[0].path,
              "/api/v1/users?q=" + api::form_urlencode(c.text) + "&limit=1000");
    if (c.id) {
      EXPECT_EQ(id, *c.id) << c.text;
    } else {
      ASSERT_FALSE(id) << c.text;
      EXPECT_EQ(id.error().full_text(), c.error);
      EXPECT_EQ(exit_code(id.error()), c.exit);
    }
  }
}

// Every answer here would match an empty text, so the refusal must come before the request: the
// message is the argument's label plus " must not be empty", with exit 2.
TEST(Lookups, AnEmptyTextIsTheUsageErrorOfItsArgumentBeforeAnyRequest) {
  // Each answer holds an object whose name is empty and whose id is usable, as a server may.
  const struct {
    const char* argument;
    const char* answer;
    std::function<Result<std::string>(CommandContext&, const char*)> lookup;
  } cases[] = {
      {"<ID>", R"({"items":[{"name":"","id":"a1"}]})",
       [](CommandContext& ctx, const char* argument) {
         return resolve_id_by_name(ctx, "/api/v1/trust-anchors", "name", "", argument);
       }},
      {"--team <TEAM>", R"({"items":[{"slug":"","id":"t1"}]})",
       [](CommandContext& ctx, const char* argument) { return resolve_team(ctx, "", argument); }},
      {"<USER>", R"({"items":[{"display_name":"","id":"u2"}]})",
       [](CommandContext& ctx, const char* argument) { return resolve_member(ctx, "", argument); }},
      {"<TENANT>", R"({"items":[{"slug":"","id":"n1"}]})",
       [](CommandContext& ctx, const char* argument) {
         return resolve_platform_tenant(ctx, "", argument);
       }},
  };
  for (const auto& c : cases) {
    Lookup l;
    l.transport->answer(200, c.answer);
    const auto id = c.lookup(l.c.ctx, c.argument);
    // *id is evaluated only when the assertion fails, that is, when an id came back.
    ASSERT_FALSE(id) << c.argument << " gave " << *id;
    EXPECT_EQ(id.error().full_text(), std::string(c.argument) + " must not be empty");
    EXPECT_EQ(exit_code(id.error()), 2);
    EXPECT_TRUE(l.transport->requests.empty()) << c.argument;
  }
}

TEST(Lookups, AFailedPageEndsTheLookupWithItsError) {
  Lookup l;
  // The first page is empty but names a cursor, so the second request is made, and its 403 becomes
  // the lookup's api error.
  l.transport->answer(200, R"({"items":[],"next_cursor":"c"})").answer(403, R"({"title":"no"})");
  auto id = resolve_member(l.c.ctx, "ann", "<USER>");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().kind(), ErrorKind::api);
  EXPECT_EQ(l.transport->requests.size(), 2u);
}

}  // namespace
}  // namespace ov::admin
