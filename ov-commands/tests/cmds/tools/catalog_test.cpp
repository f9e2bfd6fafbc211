// The version ordering of catalog bundles and the catalog requests.

#include "ov/commands/cmds/tools/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "api/fake_transport.hpp"
#include "output/capture.hpp"

namespace ov::tools {
namespace {

// Each pair is low then high: numeric parts compare as numbers (1.9.0 < 1.10.0), a pre-release
// ranks below its release, numeric pre-release parts compare numerically and below text parts, and
// build metadata still breaks ties (1.0.0 < +0 < +00 < +1). Texts that are not three-part
// versions, like 1.30 and 01.0.0, fall below the versions they are paired with here.
TEST(CatalogVersions, OrderingOfVersionsAndTexts) {
  const std::pair<std::string, std::string> ascending[] = {
      {"1.9.0", "1.10.0"},           {"1.30.0-rc.1", "1.30.0"},   {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-2", "1.0.0-11"}, {"1.0.0", "1.0.0+0"},
      {"1.0.0+0", "1.0.0+00"},       {"1.0.0+00", "1.0.0+1"},     {"1.30", "1.4.0"},
      {"v1.0.0", "v1.1"},            {"01.0.0", "1.0.0"},
  };
  // Both directions are checked, so each pair must also compare greater when reversed.
  for (const auto& [low, high] : ascending) {
    EXPECT_TRUE(compare_versions(low, high) < 0) << low << " < " << high;
    EXPECT_TRUE(compare_versions(high, low) > 0) << high << " > " << low;
  }
  EXPECT_TRUE(compare_versions("1.2.3", "1.2.3") == 0);
}

// Sorting first lets next_permutation walk every ordering, so greatest_version must give the same
// answer whatever the input order, even where pairwise comparisons form a cycle.
TEST(CatalogVersions, GreatestInEveryOrderEvenInACycle) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"1.9.0", "1.10.0", "1.10.0-rc.2"}, "1.10.0"},
      {{"1.30", "1.4.0"}, "1.4.0"},
      // 1.30 < 1.4.0 < 1.10.0 < 1.30: valid versions rank above other texts.
      {{"1.30", "1.4.0", "1.10.0"}, "1.10.0"},
      // "1.9" is no version, and as text it is above all three.
      {{"1.30", "1.4.0", "1.10.0", "1.9"}, "1.9"},
      {{"beta", "alpha"}, "beta"},
  };
  for (auto [versions, want] : cases) {
    std::sort(versions.begin(), versions.end());
    do {
      EXPECT_EQ(greatest_version(versions), want) << ::testing::PrintToString(versions);
    } while (std::next_permutation(versions.begin(), versions.end()));
  }
}

TEST(CatalogRequests, BundleSearchAndShow) {
  auto transport = std::make_shared<testing::FakeTransport>();
  testing::CapturedContext c;
  c.ctx.transport = transport;
  // The bundle list mixes kinds and includes a non-string version; the telegraf pick is 1.4.0, and
  // the second answer serves the plugin search.
  transport->answer(200, R"({"items":[{"agent_kind":"telegraf","version":"1.30"},
                                      {"agent_kind":"vector","version":"9.0.0"},
                                      {"agent_kind":"telegraf","version":"1.4.0"},
                                      {"agent_kind":"telegraf","version":7}]})")
      .answer(200, R"({"items":[]})");
  EXPECT_EQ(run_catalog(c.ctx, CatalogSearch{"disk io", types::AgentKind::Telegraf, {}}).value(), 0);
  ASSERT_EQ(transport->requests.size(), 2u);
  EXPECT_EQ(transport->requests[0].path, "/api/v1/catalog/bundles");
  // The space in the query is sent as a plus sign.
  EXPECT_EQ(transport->requests[1].path, "/api/v1/catalog/telegraf/1.4.0/plugins?q=disk+io");

  transport->answer(200, R"({"items":[{"agent_kind":"vector","version":"1.0.0"}]})");
  EXPECT_EQ(run_catalog(c.ctx, CatalogSearch{"", types::AgentKind::Telegraf, {}}).error().full_text(),
            "no catalog bundle for telegraf");

  transport->requests.clear();
  transport->answer(200, R"({"section":"inputs","plugin":"cpu.extra"})");
  // With an explicit version no bundle list is fetched; the slash in it is percent-encoded, and
  // the name splits at its first dot into section inputs and plugin cpu.extra.
  EXPECT_EQ(run_catalog(c.ctx, CatalogShow{types::AgentKind::Telegraf, "inputs.cpu.extra", "1.30/x"})
                .value(),
            0);
  EXPECT_EQ(transport->requests[0].path, "/api/v1/catalog/telegraf/1.30%2Fx/plugins/inputs/cpu.extra");
  const auto usage = run_catalog(c.ctx, CatalogShow{types::AgentKind::Telegraf, "inputs", {}});
  EXPECT_EQ(usage.error().full_text(), "expected SECTION.PLUGIN, e.g. inputs.cpu");
  EXPECT_EQ(exit_code(usage.error()), 2);
  // The malformed name is refused with exit code 2 before any request, so the count stays at one.
  EXPECT_EQ(transport->requests.size(), 1u);
}

}  // namespace
}  // namespace ov::tools
