#pragma once
// The two commands the top-level task runs itself: `login`, which checks a token and saves it
// as the current context, and `context`, which lists and switches the saved contexts.

#include <string_view>

#include "ov/app/console.hpp"
#include "ov/app/settings.hpp"
#include "ov/commands/cli/program.hpp"
#include "ov/core/error.hpp"

namespace ov::lib {

// Every API token starts with this.
inline constexpr std::string_view api_token_prefix = "ovt_";

// Asks for the token, checks it with GET /api/v1/me and saves the context as current; prints
// "logged in to {server} as {name}{tenant}; context {context}".
Result<void> login(const cli::LoginArgs& args, app::Console& console,
                   const config::StartupSettings& settings);

// `context list` (table or JSON) and `context use NAME`.
Result<void> context_command(const cli::ContextCommand& command, app::Console& console,
                             const config::StartupSettings& settings, cli::OutputFormat format);

}  // namespace ov::lib
