// The registry derived from the command-line definition.

#include "ov/commands/registry/registry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"
#include "ov/core/json_text.hpp"

namespace ov::registry {
namespace {

// Top-level families whose definitions are not in yet: they require a subcommand but have none.
std::set<std::string> undefined_families() {
  cli::Command root = cli::command();
  cli::finalize(root);
  std::set<std::string> out;
  for (const cli::Command& sub : root.subcommands())
    if (sub.is_subcommand_required() && sub.subcommands().empty()) out.insert(sub.name());
  return out;
}

std::string first_word(const std::string& path) { return path.substr(0, path.find(' ')); }

TEST(Registry, EffectsTableHasTheSpecifiedRows) {
  std::map<Effect, int> counts;
  std::set<std::string_view> paths;
  for (const EffectRow& row : effects()) {
    ++counts[row.effect];
    EXPECT_TRUE(paths.insert(row.path).second) << row.path;
  }
  EXPECT_EQ(paths.size(), 183u);
  EXPECT_EQ(counts[Effect::local_read], 7);
  EXPECT_EQ(counts[Effect::local_stage], 11);
  EXPECT_EQ(counts[Effect::remote_read], 81);
  EXPECT_EQ(counts[Effect::remote_stage], 3);
  EXPECT_EQ(counts[Effect::remote_run], 9);
  EXPECT_EQ(counts[Effect::remote_write], 72);
}

TEST(Registry, WalkAndEffectsAgree) {
  const std::set<std::string> pending = undefined_families();
  const std::vector<RegistryEntry> entries = all_entries();
  std::set<std::string> walked;
  for (const RegistryEntry& e : entries) {
    walked.insert(e.name);
    if (!pending.contains(first_word(e.name))) {
      EXPECT_TRUE(effect_of(e.name).has_value()) << "no effect row for " << e.name;
    }
    EXPECT_NE(e.name, "help");
    EXPECT_FALSE(e.name.ends_with(" help")) << e.name;
  }
  for (const EffectRow& row : effects()) {
    const std::string path(row.path);
    if (pending.contains(first_word(path))) continue;
    EXPECT_TRUE(walked.contains(path)) << "not in the definition: " << path;
  }
  if (pending.empty()) {
    EXPECT_EQ(entries.size(), 183u);
    EXPECT_EQ(assistant_entries().size(), 107u);
  }
}

TEST(Registry, OrderAndListedNodes) {
  const std::vector<RegistryEntry> entries = all_entries();
  ASSERT_GE(entries.size(), 6u);
  const std::vector<std::string> first = {"login",    "context list", "context use",
                                          "commands", "spec pull",    "status"};
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(entries[i].name, first[i]);
  for (std::size_t i = 0; i + 2 < entries.size(); ++i) {
    if (entries[i].name != "agents") continue;
    EXPECT_EQ(entries[i + 1].name, "agents summary");
    EXPECT_EQ(entries[i + 2].name, "agents pipelines");
  }
  for (const RegistryEntry& e : entries) {
    EXPECT_NE(e.name, "context");
    EXPECT_NE(e.name, "changeset");
    EXPECT_NE(e.name, "rollout");
    for (const RegistryArg& a : e.args) {
      EXPECT_NE(a.name, "help") << e.name;
      EXPECT_NE(a.name, "output") << e.name;
      EXPECT_NE(a.name, "no_wait") << e.name;
      EXPECT_NE(a.name, "context") << e.name;
    }
  }
}

TEST(Registry, AssistantEntries) {
  std::set<std::string> names;
  for (const RegistryEntry& e : assistant_entries()) {
    names.insert(e.name);
    EXPECT_NE(e.effect, Effect::remote_write) << e.name;
    EXPECT_TRUE(e.assistant);
  }
  for (const char* left_out : {"login", "commands", "context list", "context use"})
    EXPECT_FALSE(names.contains(left_out)) << left_out;
  EXPECT_TRUE(names.contains("changeset submit"));
  EXPECT_TRUE(names.contains("status"));
}

TEST(Registry, JsonDocument) {
  const nlohmann::json doc = registry_json(false);
  const std::string text = json::to_pretty(doc);
  EXPECT_TRUE(text.starts_with("{\n  \"commands\": [")) << text.substr(0, 40);
  EXPECT_EQ(doc["program"], "orvellectl");
  EXPECT_EQ(doc["version"], "1.0.0-rc.8");
  EXPECT_EQ(registry_json(true)["program"], "ov");
  EXPECT_EQ(registry_json(true)["global_args"], doc["global_args"]);

  const nlohmann::json expected_globals = nlohmann::json::parse(R"J([
    {"default": "table", "help": "Output format: tables for people, or the API response unchanged",
     "long": "output", "multiple": false, "name": "output", "positional": false,
     "required": false, "short": "o", "takes_value": true, "values": ["table", "json"]},
    {"default": "false", "help": "Print the operation id instead of waiting for long operations",
     "long": "no-wait", "multiple": false, "name": "no_wait", "positional": false,
     "required": false, "takes_value": false},
    {"help": "Context to use instead of the current one", "long": "context", "multiple": false,
     "name": "context", "positional": false, "required": false, "takes_value": true}
  ])J");
  EXPECT_EQ(doc["global_args"], expected_globals);

  const nlohmann::json* commands = nullptr;
  const nlohmann::json* status = nullptr;
  const nlohmann::json* review = nullptr;
  for (const auto& entry : doc["commands"]) {
    if (entry["name"] == "commands") commands = &entry;
    if (entry["name"] == "status") status = &entry;
    if (entry["name"] == "changeset review") review = &entry;
  }
  ASSERT_TRUE(commands && status && review);
  EXPECT_EQ((*commands)["effect"], "local-read");
  EXPECT_EQ((*commands)["assistant"], false);
  EXPECT_EQ((*commands)["usage"], "orvellectl commands [OPTIONS]");
  EXPECT_EQ((*commands)["args"], nlohmann::json::parse(R"J([
    {"default": "false", "help": "Print the registry as JSON (for the browser assistant)",
     "long": "json", "multiple": false, "name": "json", "positional": false, "required": false,
     "takes_value": false},
    {"default": "false", "help": "Only the commands the assistant's shell offers",
     "long": "assistant", "multiple": false, "name": "assistant", "positional": false,
     "required": false, "takes_value": false}
  ])J"));
  EXPECT_EQ((*status)["args"], nlohmann::json::array());
  const nlohmann::json& decision = (*review)["args"][1];
  EXPECT_EQ(decision["name"], "decision");
  EXPECT_EQ(decision["positional"], true);
  EXPECT_FALSE(decision.contains("long"));
  EXPECT_FALSE(decision.contains("short"));
  EXPECT_EQ(decision["values"], nlohmann::json::parse(R"J(["approve", "reject", "comment"])J"));
  const nlohmann::json& acting_as = (*review)["args"][3];
  EXPECT_EQ(acting_as["multiple"], true);
}

TEST(Registry, TableRows) {
  const auto rows = command_rows(all_entries());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{
                         "login", "remote-read",
                         "Store a context (server and API token) and make it current"}));
}

}  // namespace
}  // namespace ov::registry
