#pragma once
// `enrollment-token`: the tokens with which hosts enrol their agents, listed, created (the
// secret and an install text shown once) and revoked.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/commands/cmds/admin/credentials_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::admin {

// The shell lines an operator pastes on a host to enrol an agent of that kind (its text form)
// against the agent URL; every line ends with "\n".
std::string enroll_instructions(std::string_view kind, std::string_view agent_url);

// The body of `enrollment-token create`, every member present (null where not given).
nlohmann::json enrollment_token_create_body(const EnrollmentTokenCreate& create,
                                            const std::map<std::string, std::string>& labels);

// Runs one `enrollment-token` subcommand; 0 on success.
Result<int> run_enrollment_token_command(CommandContext& ctx,
                                         const EnrollmentTokenCommand& command);

}  // namespace ov::admin
