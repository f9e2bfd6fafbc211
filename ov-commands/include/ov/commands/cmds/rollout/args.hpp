/*
 * Records that parsed `rollout` and `pin` command lines become, one struct per subcommand.
 * RolloutCommand and PinCommand are variants that hold exactly one subcommand each. Each augment
 * function extends a Command, and its from_matches partner turns Matches into the matching Parsed
 * record.
 */
#pragma once
// The subcommands of `rollout` and `pin` with their arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/core/kinds.hpp"

namespace ov::cli {

// The arguments of a state change: RO [--reason REASON].
struct RolloutAct {
  std::string ro;
  std::optional<std::string> reason;
};

struct RolloutList {
  std::optional<std::string> state;
};
struct RolloutShow {
  std::string ro;
};
struct RolloutStart {
  // Defaults to Telegraf, so a record built without a kind still names a valid agent kind.
  types::AgentKind kind = types::AgentKind::Telegraf;
  std::optional<std::int64_t> to;
  std::optional<std::string> policy;
};
// These six empty subclasses share RolloutAct's RO and reason but stay distinct types, so the
// variant can tell the state changes apart.
struct RolloutPause : RolloutAct {};
struct RolloutResume : RolloutAct {};
struct RolloutAdvance : RolloutAct {};
struct RolloutAbort : RolloutAct {};
struct RolloutApprove : RolloutAct {};
struct RolloutStartStage : RolloutAct {};
struct RolloutWait {
  std::string ro;
};

using RolloutCommand =
    std::variant<RolloutList, RolloutShow, RolloutStart, RolloutPause, RolloutResume,
                 RolloutAdvance, RolloutAbort, RolloutApprove, RolloutStartStage, RolloutWait>;

struct PinList {};
struct PinCreate {
  std::int64_t revision = 0;
  std::optional<std::string> selector;
  // A vector, so one pin can name several agent kinds or none.
  std::vector<types::AgentKind> kind;
  std::optional<std::string> agent;
  std::string reason;
  std::optional<std::string> from;
  std::optional<std::string> until;
};
struct PinDelete {
  std::string id;
};
using PinCommand = std::variant<PinList, PinCreate, PinDelete>;

void rollout_command_augment(Command& cmd);
Parsed<RolloutCommand> rollout_command_from_matches(const Matches& matches);
void rollout_act_augment(Command& cmd);
Parsed<RolloutAct> rollout_act_from_matches(const Matches& matches);
void pin_command_augment(Command& cmd);
Parsed<PinCommand> pin_command_from_matches(const Matches& matches);

}  // namespace ov::cli
