#pragma once
// The arguments of `login`, `context` and `commands`.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// login: store a context and make it current.
struct LoginArgs {
  std::string server;
  std::optional<std::string> name;
  std::optional<std::filesystem::path> ca_cert;
};

// context list / context use NAME.
struct ContextList {};
struct ContextUse {
  std::string name;
};
using ContextCommand = std::variant<ContextList, ContextUse>;

// commands [--json] [--assistant].
struct CommandsArgs {
  bool json = false;
  bool assistant = false;
};

void login_augment(Command& cmd);
Parsed<LoginArgs> login_from_matches(const Matches& matches);
void context_augment(Command& cmd);
Parsed<ContextCommand> context_from_matches(const Matches& matches);
void commands_args_augment(Command& cmd);
Parsed<CommandsArgs> commands_args_from_matches(const Matches& matches);

}  // namespace ov::cli
