#pragma once
// The arguments of the preview commands render, explain and impact.

#include <optional>
#include <string>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"
#include "ov/core/kinds.hpp"

namespace ov::cli {

// render HOST [--kind KIND] [--version VERSION] [--base]
struct RenderArgs {
  std::string host;
  std::optional<types::AgentKind> kind;
  std::optional<std::string> version;
  bool base = false;
};

// explain HOST KEY [--kind KIND] [--base]
struct ExplainArgs {
  std::string host;
  std::string key;
  std::optional<types::AgentKind> kind;
  bool base = false;
};

// impact [--by BY]...: the group keys, split at commas.
struct ImpactArgs {
  std::vector<std::string> by;
};

void render_args_augment(Command& cmd);
Parsed<RenderArgs> render_args_from_matches(const Matches& matches);
void explain_args_augment(Command& cmd);
Parsed<ExplainArgs> explain_args_from_matches(const Matches& matches);
void impact_args_augment(Command& cmd);
Parsed<ImpactArgs> impact_args_from_matches(const Matches& matches);

}  // namespace ov::cli
