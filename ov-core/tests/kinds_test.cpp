/*
 * Tests the mapping between AgentKind and SpecKind values and their texts. Each all_*_kinds array
 * follows table order, and index returns a kind's position in it. Parsing accepts only an exact,
 * case-sensitive text and otherwise returns a plain error quoting the input.
 */
#include "ov/core/kinds.hpp"

#include <gtest/gtest.h>

namespace ov::types {
namespace {

TEST(AgentKind, TextsRoundTripInTableOrder) {
  const std::string_view texts[] = {"telegraf", "elastic-agent", "orvelle-agent",
                                    "vector",   "logstash",      "alloy"};
  // Both directions are checked for every entry: kind to text, and text back to the same index.
  for (std::size_t i = 0; i < agent_kind_count; ++i) {
    EXPECT_EQ(agent_kind_text(all_agent_kinds[i]), texts[i]);
    auto parsed = parse_agent_kind(texts[i]);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(index(*parsed), i);
  }
}

TEST(AgentKind, ParseIsExactAndQuotesTheText) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // The quoted text is escaped in the message, so a trailing newline shows as \n.
  const Case cases[] = {
      {"Telegraf", R"(unknown AgentKind "Telegraf")"},
      {"Elastic-Agent", R"(unknown AgentKind "Elastic-Agent")"},
      {" vector", R"(unknown AgentKind " vector")"},
      {"", R"(unknown AgentKind "")"},
      {"alloy\n", R"(unknown AgentKind "alloy\n")"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_agent_kind(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().kind(), ErrorKind::plain);
    EXPECT_EQ(parsed.error().full_text(), c.message);
  }
}

TEST(SpecKind, TextsRoundTripInTableOrder) {
  const std::string_view texts[] = {
      "Layer",     "Route",    "Secret",   "Test",          "TestModule",     "Monitor",
      "Suite",     "Usage",    "Workload", "RolloutPolicy", "ApprovalPolicy", "Settings",
      "Placement", "Template", "Targets",  "Pipeline",      "Attachment",     "Environment"};
  for (std::size_t i = 0; i < spec_kind_count; ++i) {
    EXPECT_EQ(spec_kind_text(all_spec_kinds[i]), texts[i]);
    auto parsed = parse_spec_kind(texts[i]);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(index(*parsed), i);
  }
  EXPECT_EQ(parse_spec_kind("TestModule").value(), SpecKind::TestModule);
}

TEST(SpecKind, ParseIsCaseSensitive) {
  auto parsed = parse_spec_kind("testmodule");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().full_text(), R"(unknown SpecKind "testmodule")");
  // A trailing space is enough to refuse a text; nothing is trimmed.
  EXPECT_FALSE(parse_spec_kind("Layer "));
}

}  // namespace
}  // namespace ov::types
