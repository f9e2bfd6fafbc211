#pragma once
// The command registry: every command path with its effect class, about text, usage and
// arguments, derived from the command-line definition itself so that it cannot disagree with
// the parser. Only the effect classes are kept by hand (effects()).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cmds/session/args.hpp"
#include "ov/commands/context.hpp"

namespace ov::registry {

// The class of what a command does, by where it acts and how.
enum class Effect : std::uint8_t {
  local_read,
  local_stage,
  remote_read,
  remote_stage,
  remote_run,
  remote_write,
};

// "local-read", "local-stage", "remote-read", "remote-stage", "remote-run", "remote-write".
std::string_view effect_text(Effect effect);

// One row of the hand-kept table: a command path and its effect.
struct EffectRow {
  std::string_view path;
  Effect effect;
};

// The 183 rows, one per command path (their order is their own and never shows).
std::span<const EffectRow> effects();
// The effect of a path, matched exactly.
std::optional<Effect> effect_of(std::string_view path);

// One argument of a command, or one global option.
struct RegistryArg {
  std::string name;
  std::optional<std::string> long_name;
  std::optional<char> short_name;
  bool positional = false;
  bool required = false;
  bool takes_value = false;
  bool multiple = false;
  std::vector<std::string> values;
  std::optional<std::string> default_value;
  std::string help;
};

// One command path of the registry.
struct RegistryEntry {
  std::string name;
  Effect effect = Effect::local_read;
  std::string about;
  std::string usage;
  std::vector<RegistryArg> args;
  bool assistant = false;
};

// Every command path, in the order of the command-line definition.
std::vector<RegistryEntry> all_entries();
// The entries the assistant's shell offers, in the same order.
std::vector<RegistryEntry> assistant_entries();
// The document `commands --json` prints (program "ov" and the assistant entries when asked).
nlohmann::json registry_json(bool assistant);

// The table rows of entries: path, effect text, about text.
std::vector<std::vector<std::string>> command_rows(const std::vector<RegistryEntry>& entries);

// Answers `commands`: the JSON document with --json, else the table COMMAND, EFFECT, PURPOSE of
// all entries or, with --assistant, of the assistant's entries.
Result<void> print_commands(CommandContext& ctx, const cli::CommandsArgs& args);

// --- Steps, exposed for tests ---
// The listed commands below `cmd` in pre-order, with their paths (a finalised definition).
void collect_leaf_commands(const std::string& parent, const cli::Command& cmd,
                           std::vector<std::pair<std::string, const cli::Command*>>& out);
// An argument as the registry shows it; nothing for hidden and built-in help/version ones.
std::optional<RegistryArg> describe_arg(const cli::Arg& arg);
nlohmann::json serialize_arg(const RegistryArg& arg);
nlohmann::json serialize_entry(const RegistryEntry& entry);

}  // namespace ov::registry
