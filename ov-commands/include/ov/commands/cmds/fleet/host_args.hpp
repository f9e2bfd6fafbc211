#pragma once
// The arguments of `hosts` (the host list, also the way to try a selector) and the five
// subcommands of `host`, with the records a parsed command line becomes. Selector texts, kinds,
// sort keys and label changes pass on exactly as typed.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// hosts [--selector S] [--kind K] [--sort [-]KEY]
struct HostsArgs {
  std::optional<std::string> selector;
  std::optional<std::string> kind;
  std::optional<std::string> sort;
};

// host show HOST
struct HostShow {
  std::string host;
};
// host label HOST (KEY=VALUE | KEY-)...
struct HostLabel {
  std::string host;
  std::vector<std::string> labels;  // at least one, in the order typed
};
// host forget HOST
struct HostForget {
  std::string host;
};
// host owner --selector S (--team SLUG | --none); exactly one of team and none holds.
struct HostOwner {
  std::string selector;
  std::optional<std::string> team;
  bool none = false;
};
// host set-availability HOST (always_on | intermittent)
struct HostSetAvailability {
  std::string host;
  std::string availability;
};

// The parsed `host` subcommand, in definition order.
using HostCommand = std::variant<HostShow, HostLabel, HostForget, HostOwner, HostSetAvailability>;

void hosts_args_augment(Command& cmd);
Parsed<HostsArgs> hosts_args_from_matches(const Matches& matches);

// Adds show, label, forget, owner and set-availability to `host`.
void host_command_augment(Command& cmd);
Parsed<HostCommand> host_command_from_matches(const Matches& matches);

}  // namespace ov::cli
