#pragma once
// The subcommands of `secret` (secret values, which the client writes but never reads) and the
// record a parsed `secret` command line becomes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::secret {

// secret list [--owner OWNER] [--unset]
struct SecretList {
  std::optional<std::string> owner;
  bool unset = false;
};
// secret show NAME
struct SecretShow {
  std::string name;
};
// secret set NAME [--from-file FILE] [-m MESSAGE] [--change-set CS]; the value comes from the
// file or standard input, never from the command line.
struct SecretSet {
  std::string name;
  std::optional<std::filesystem::path> from_file;
  std::optional<std::string> message;
  std::optional<std::string> change_set;
};
// secret disable NAME VERSION; zero and negative versions go to the server as given.
struct SecretDisable {
  std::string name;
  std::int64_t version = 0;
};
// secret deliveries NAME
struct SecretDeliveries {
  std::string name;
};

using SecretCommand =
    std::variant<SecretList, SecretShow, SecretSet, SecretDisable, SecretDeliveries>;

// Adds list, show, set, disable and deliveries to `secret`.
void augment_secret_command(cli::Command& cmd);
cli::Parsed<SecretCommand> secret_command_from_matches(const cli::Matches& matches);

}  // namespace ov::secret
