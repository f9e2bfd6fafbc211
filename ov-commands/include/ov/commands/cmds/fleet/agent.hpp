#pragma once
// `agent`: one agent of a host, found by the host's name and an optional kind, then shown, its
// configuration, pipeline, live view, logs and events read, its events tapped, or acted on
// (restart, approval, quarantine, actions, diagnostics bundles, credential, forgetting).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/fleet/agent_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::fleet {

// The exit code of a command that Ctrl-C ended.
inline constexpr int interrupted_exit_code = 130;

// The configuration `agent config` asks for: "served", else "applied", else "desired".
std::string_view config_which(const cli::AgentConfig& args);

// "{agent path}/pipeline" with which, measure and minutes, in this order.
std::string pipeline_path(std::string_view agent_path, const cli::AgentPipeline& args);

// The body that starts a tap: inputs, interval_ms, limit, max_events (null when not given),
// outputs and seconds.
nlohmann::json tap_request(const cli::AgentTap& args);

// One poll of a tap: "{taps path}/{tap id}?after={cursor}", the tap id encoded as one segment.
std::string tap_poll_path(std::string_view taps_path, std::string_view tap_id, std::int64_t cursor);

// The body of `agent action`: "data" from the KEY=VALUE arguments and "type", the action in
// Unicode upper case; the usage error of a malformed KEY=VALUE.
Result<nlohmann::json> action_body(const cli::AgentAction& args);

// The body of `agent diagnostics request`, with a CPU profile when asked.
nlohmann::json diagnostics_request_body(bool cpu);

// The name a bundle is saved under without --out: the last component of its "file_name", or
// "elastic-agent-diagnostics.zip" when there is none or it names no file
// (file::served_file_name).
std::string bundle_file_name(const nlohmann::json& bundle);

// Runs one `agent` subcommand: 0 on success, 3 for a live view that is not done, 130 for a tap
// that Ctrl-C ended.
Result<int> run_agent(CommandContext& ctx, const cli::AgentCommand& command);

}  // namespace ov::fleet
