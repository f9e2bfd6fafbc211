#pragma once
// The arguments of the fleet views: `agents` with its filter and its subcommands summary and
// pipelines, the agent reference that opens every one-agent subcommand of `agent`, and the
// subcommands of `agent diagnostics`.
// The fleet family keeps one table per command group in its folder: these views, `agent`,
// `hosts` and `host`, and `agent enroll`.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/core/kinds.hpp"

namespace ov::cli {

// The filter of the agent list.
struct AgentFilter {
  std::optional<std::string> selector;
  std::vector<types::AgentKind> kind;  // every comma-separated piece of every --kind
  std::optional<std::string> health;
  std::optional<std::string> sync;
  std::optional<std::string> sync_reason;
  std::optional<std::string> version;
};

// agents summary --by BY [--selector SELECTOR] [--kind KIND]
struct AgentsSummary {
  std::vector<std::string> by;
  std::optional<std::string> selector;
  std::optional<types::AgentKind> kind;
};

// agents pipelines [--measure M] [--minutes N] [--kind K] [--selector S] [--limit N]
struct AgentsPipelines {
  std::string measure = "errors";
  std::uint32_t minutes = 60;
  std::optional<std::string> kind;  // vector, telegraf or logstash
  std::optional<std::string> selector;
  std::uint32_t limit = 20;
};

using AgentsCommand = std::variant<AgentsSummary, AgentsPipelines>;

// agents [filter] [--sort SORT] | agents summary ... | agents pipelines ...
struct AgentsArgs {
  std::optional<AgentsCommand> command;
  AgentFilter filter;
  std::optional<std::string> sort;
};

// HOST [--kind KIND]: one agent instance.
struct AgentRef {
  std::string host;
  std::optional<types::AgentKind> kind;
};

// agent diagnostics request HOST [--cpu]
struct DiagnosticsRequest {
  std::string host;
  bool cpu = false;
};
// agent diagnostics list HOST
struct DiagnosticsList {
  std::string host;
};
// agent diagnostics download HOST ACTION [--out OUT]
struct DiagnosticsDownload {
  std::string host;
  std::string action;
  std::optional<std::filesystem::path> out;
};
using DiagnosticsCommand = std::variant<DiagnosticsRequest, DiagnosticsList, DiagnosticsDownload>;

void agent_filter_augment(Command& cmd);
Parsed<AgentFilter> agent_filter_from_matches(const Matches& matches);
void agents_args_augment(Command& cmd);
Parsed<AgentsArgs> agents_args_from_matches(const Matches& matches);
// Adds HOST and --kind first to a one-agent subcommand of `agent`.
void agent_ref_augment(Command& cmd);
Parsed<AgentRef> agent_ref_from_matches(const Matches& matches);
// Adds request, list and download to `agent diagnostics` (the caller marks it as requiring one).
void diagnostics_command_augment(Command& cmd);
Parsed<DiagnosticsCommand> diagnostics_command_from_matches(const Matches& matches);

}  // namespace ov::cli
