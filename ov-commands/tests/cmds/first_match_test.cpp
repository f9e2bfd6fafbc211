// Every command that names an object by a listed name: the first listed object of that name
// decides. When it has no usable id the name is not found, and the command acts on no other
// object of the same name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmds/invocation.hpp"

namespace ov {
namespace {

using ov::testing::Invocation;

TEST(FirstMatch, AFirstMatchWithoutAUsableIdIsNoMatchInEveryFamily) {
  const struct {
    const char* family;
    const char* key;  // the member the name is compared with
    cli::Commands command;
    const char* listed;  // the path of the one list request
    const char* error;
    int exit;
  } commands[] = {
      {"team", "slug", admin::TeamCommand{admin::TeamDelete{"t1"}}, "/api/v1/teams?limit=1000",
       "no team \"t1\"", 1},
      {"team", "slug",
       admin::TeamCommand{admin::TeamMember{admin::TeamMemberAdd{"t1", "ann@example.com"}}},
       "/api/v1/teams?limit=1000", "no team \"t1\"", 1},
      {"role-binding", "slug",
       admin::RoleBindingCommand{
           admin::RoleBindingCreate{std::nullopt, "t1", "viewer", true, {}, {}, {}, {}}},
       "/api/v1/teams?limit=1000", "no team \"t1\"", 1},
      {"trust-anchor", "name", admin::TrustAnchorCommand{admin::TrustAnchorDelete{"t1"}},
       "/api/v1/trust-anchors", "no \"t1\" in /api/v1/trust-anchors", 1},
      {"service-account", "name", admin::ServiceAccountCommand{admin::ServiceAccountDelete{"t1"}},
       "/api/v1/service-accounts", "no \"t1\" in /api/v1/service-accounts", 1},
      {"enrollment-token", "name",
       admin::EnrollmentTokenCommand{admin::EnrollmentTokenRevoke{"t1"}},
       "/api/v1/enrollment-tokens", "no \"t1\" in /api/v1/enrollment-tokens", 1},
      {"zone", "cidr", admin::ZoneCommand{admin::ZoneDelete{"t1"}}, "/api/v1/network-zones",
       "no \"t1\" in /api/v1/network-zones", 1},
      {"platform", "slug",
       admin::PlatformCommand{admin::PlatformTenant{admin::PlatformTenantDelete{"t1"}}},
       "/api/v1/platform/tenants?q=t1&limit=1000", "no tenant \"t1\"", 1},
      {"connector", "name", connector::ConnectorCommand{connector::ConnectorForget{"eu/t1"}},
       "/api/v1/connectors", "no connector eu/t1", 2},
  };
  // The first object of the name lacks a usable id; the second one of the same name has one.
  for (const char* first : {R"({"NAME":"N"})", R"({"NAME":"N","id":""})", R"({"NAME":"N","id":7})",
                            R"({"NAME":"N","id":null})"}) {
    for (const auto& c : commands) {
      const std::string name = c.family == std::string("connector") ? "eu/t1" : "t1";
      std::string item = first;
      item.replace(item.find("NAME"), 4, c.key);
      item.replace(item.find("\"N\""), 3, "\"" + name + "\"");
      Invocation run(c.family);
      run.transport->answer(
          200, R"({"items":[)" + item + R"(,{"id":"ID-2",")" + c.key + R"(":")" + name + R"("}]})");
      EXPECT_EQ(run.execute(c.command), c.exit) << c.family << " " << item;
      EXPECT_EQ(run.c.err, "error: " + std::string(c.error) + "\n") << c.family << " " << item;
      EXPECT_EQ(run.paths(), std::vector<std::string>{c.listed}) << c.family << " " << item;
      EXPECT_EQ(run.c.out, "") << c.family;
    }
  }
}

}  // namespace
}  // namespace ov
