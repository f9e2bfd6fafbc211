#pragma once
// Printers of hosts, agents and placements, the agents table and the agent block.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/context.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/error.hpp"
#include "ov/core/kinds.hpp"

namespace ov::output {

// List tables of the answer's "items".
Result<void> print_hosts_list(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_agent_units(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_agent_logs(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_agent_events(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_agent_diagnostics_list(CommandContext& ctx, const nlohmann::json& answer);

// One-line messages.
Result<void> print_host_labels(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_host_availability(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_agent_restart(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_agent_action_queued(CommandContext& ctx, const nlohmann::json& answer);
Result<void> print_diagnostics_requested(CommandContext& ctx, const nlohmann::json& answer,
                                         std::string_view host);
// "wrote {file} ({size} bytes)", the file quoted when an answer named it (file::written_path).
Result<void> print_file_written(CommandContext& ctx, const nlohmann::json& answer,
                                file::NamedBy named_by = file::NamedBy::us);

// `agent config`: the "content" text exactly as received.
Result<void> print_agent_config(CommandContext& ctx, const nlohmann::json& answer);

// `host owner`: the count and one indented line per host name.
Result<void> print_host_owner_changed(CommandContext& ctx, const nlohmann::json& answer);

// `agent show`: the agent block.
Result<void> print_agent_show(CommandContext& ctx, const nlohmann::json& answer);

// `host show`: the host block, its labels, agents and matching spec objects.
Result<void> print_host_show(CommandContext& ctx, const nlohmann::json& host,
                             const nlohmann::json& files);

// `agent pipeline`: the block, the components and the edges of the topology.
Result<void> print_agent_pipeline(CommandContext& ctx, const nlohmann::json& answer);

// `agent live`: the block and the components with their output counts.
Result<void> print_agent_live(CommandContext& ctx, const nlohmann::json& answer);

// `placements`: one row per group of each placement.
Result<void> print_placements(CommandContext& ctx, const nlohmann::json& answer);

// `agents`: the agents table of the answer's "items".
Result<void> print_agents_list(CommandContext& ctx, const nlohmann::json& answer);

// `agents summary`: one column per grouping key (upper-cased), AGENTS, and the total.
Result<void> print_agents_summary(CommandContext& ctx, const nlohmann::json& answer,
                                  std::span<const std::string> group_keys);

// `agents pipelines`.
Result<void> print_agents_pipelines(CommandContext& ctx, const nlohmann::json& answer);

// The agents table of an array of agents (no rows for anything else).
std::string render_agents_table(const nlohmann::json& agents);

// HOST, KIND, VERSION, HEALTH, SYNC, DESIRED, APPLIED, FLAGS of one agent.
Row agents_table_row(const nlohmann::json& agent);

// The key-value block of one agent (16 to 19 lines).
std::string render_agent_block(const nlohmann::json& agent);

// The string elements of an array, in order.
std::vector<std::string_view> collect_json_strings_flat(const nlohmann::json& values);

// The "kind" strings of the agents that have one, in order.
std::vector<std::string> collect_with_kind(const nlohmann::json& agents);

}  // namespace ov::output

namespace ov::fleet {

// The confirmation of a host or agent command: the text and "\n", or in JSON mode the object
// {"message": text, "ok": true}.
Result<void> print_message(CommandContext& ctx, std::string_view text);

// The agents whose "kind" is the kind's text; all of them without a kind.
std::vector<nlohmann::json> filter_agents_by_kind(std::vector<nlohmann::json> agents,
                                                  std::optional<types::AgentKind> kind);

// "r{revision} {hash, first 12 characters}", or the hash part alone without an integer revision;
// the hash part is "-" without a hash text.
std::string config_revision_text(const nlohmann::json& revision);

}  // namespace ov::fleet
