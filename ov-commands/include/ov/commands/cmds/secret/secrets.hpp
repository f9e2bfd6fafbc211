#pragma once
// `secret`: secret values listed, shown, written as new versions or staged in a change set,
// versions disabled and deliveries audited. A value is only ever sent, in one request body:
// never printed, echoed, logged or stored.

#include <string>
#include <string_view>

#include "ov/commands/cmds/secret/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::secret {

// "/api/v1/secrets/{name}", the name encoded as one segment; an empty name is a usage error.
Result<std::string> secret_path(std::string_view name);

// "/api/v1/secrets" with "owner" and then "unset=true" as given.
std::string secret_list_path(const SecretList& args);

// The value of `secret set`: the file's text unchanged, else standard input without one final
// line end (on a terminal: a prompt on standard error, the echo off while it is typed, and a
// newline on standard error after it). The usage error "empty secret value" for an empty value.
Result<std::string> read_secret_value(CommandContext& ctx, const SecretSet& args);

// Runs one `secret` subcommand; 0 on success.
Result<int> run_secret_command(CommandContext& ctx, const SecretCommand& command);

}  // namespace ov::secret
