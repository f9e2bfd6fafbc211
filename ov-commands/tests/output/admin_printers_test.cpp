/*
 * Checks the admin printers' exact text by running each one through printed_text, which captures
 * standard output in memory and expects the printer to succeed. Hand-built JSON answers cover full
 * rows, missing fields, empty answers and JSON mode.
 */
#include "ov/commands/output/admin_printers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::CapturedContext;
using testing::printed_text;

TEST(AdminPrinters, ListTables) {
  const json tokens = json::parse(R"({"items": [{"id": "t1", "name": "ci", "prefix": "ovt_ab",
    "roles": ["viewer", "deployer"], "expires_at": "2025-01-01T00:00:00+01:00",
    "last_used_at": null, "revoked": false}]})");
  // The +01:00 offset is converted to UTC, which moves the expiry back one hour into the previous
  // day with a Z suffix. Null and missing fields print as a dash, and false prints as no.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_token_list(ctx, tokens); }),
            "ID  NAME  PREFIX  OWNER  ROLES            EXPIRES               LAST USED  REVOKED\n"
            "t1  ci    ovt_ab  -      viewer,deployer  2024-12-31T23:00:00Z  -          no\n");
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_mcp_grants(ctx, json::parse(R"({"items": [{"id": "g",
                "created_at": "2024-05-01T00:00:00Z"}]})"));
            }),
            "ID  CLIENT  USER  ROLES  CONNECTED             LAST USED  EXPIRES\n"
            "g   -       -     -      2024-05-01T00:00:00Z  -          -\n");
  // An answer without items prints only the header row.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_zone_list(ctx, json::object()); }),
            "ID  CIDR  LABELS\n");
  // In JSON mode the answer itself is written instead of a table.
  CapturedContext js(true);
  ASSERT_TRUE(print_user_list(js.ctx, json::object()));
  EXPECT_EQ(js.out, "{}\n");
}

TEST(AdminPrinters, TeamShow) {
  const json team = json::parse(R"({"slug": "ops", "display_name": "Operations",
    "members": [{"display_name": "Ann", "email": "ann@example.com", "id": "u1"}]})");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_team_show(ctx, team); }),
            "team:        ops\n"
            "name:        Operations\n"
            "source:      -\n"
            "external id: -\n"
            "id:          -\n"
            "\n"
            "MEMBER  SUBJECT  EMAIL            ID\n"
            "Ann     -        ann@example.com  u1\n");
  EXPECT_TRUE(printed_text([&](auto& ctx) {
                return print_team_show(ctx, json::object());
              }).ends_with("id:          -\n\nMEMBER  SUBJECT  EMAIL  ID\n"));
}

TEST(AdminPrinters, TenantShow) {
  const json tenant = json::parse(R"({"slug": "acme", "display_name": "Acme", "state": "active",
    "usage": {"hosts": 3}, "limits": {"agents": 50, "hosts": 10}})");
  // Usage pairs with limits by key. Hosts gives 3 / 10, while agents has only a limit, so its used
  // side is a dash.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_tenant_show(ctx, tenant); }),
            "tenant: acme (Acme)\n"
            "state:  active\n"
            "hosts:  3 / 10\n"
            "agents: - / 50\n");
  // Without usage or limits the count lines are left out, and the missing display name shows as a
  // dash in parentheses.
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_tenant_show(ctx, json{{"slug", "x"}});
            }),
            "tenant: x (-)\nstate:  -\n");
}

TEST(AdminPrinters, PlatformResult) {
  // Each top-level key gets one line, in sorted order and padded to the longest key. True prints
  // as yes and arrays are joined with commas.
  EXPECT_EQ(printed_text([&](auto& ctx) {
              return print_platform_result(ctx, json::parse(R"({"slug": "a", "hosts": [1, 2],
                "active": true})"));
            }),
            "active: yes\nhosts:  1,2\nslug:   a\n");
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_platform_result(ctx, json::object()); }),
            "");
  // A non-object answer prints nothing, the same as an empty object.
  EXPECT_EQ(printed_text([&](auto& ctx) { return print_platform_result(ctx, json(3)); }), "");
}

}  // namespace
}  // namespace ov::output
