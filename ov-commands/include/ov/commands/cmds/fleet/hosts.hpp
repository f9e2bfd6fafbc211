#pragma once
// `hosts`: the tenant's hosts, narrowed by a selector and a kind; `host`: one host shown,
// labelled, forgotten or given an availability, and the owner of the hosts a selector matches.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/cmds/fleet/host_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::fleet {

// "/api/v1/hosts" with the query pairs selector, kind and sort, each only when given.
std::string hosts_list_path(const cli::HostsArgs& args);

// "/api/v1/hosts/{host}", the host encoded as one path segment; an empty host is a usage error.
Result<std::string> host_path(std::string_view host);

// The spec files that apply to the host, asked by its name as typed.
std::string matching_files_path(std::string_view host);

// The "manual_labels" edits of `host label`: KEY=VALUE sets the text after the first "=", KEY-
// removes (null); a later edit of a key wins. Anything else is the usage error
// "expected KEY=VALUE or KEY-, got {quoted argument}".
Result<nlohmann::json> label_edits(const std::vector<std::string>& labels);

// Runs `hosts`; 0 on success.
Result<int> run_hosts(CommandContext& ctx, const cli::HostsArgs& args);

// Runs one `host` subcommand; 0 on success.
Result<int> run_host(CommandContext& ctx, const cli::HostCommand& command);

}  // namespace ov::fleet
