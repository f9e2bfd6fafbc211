// The registry walk: a fresh, finalised definition is walked in pre-order, every listed command
// becomes an entry with its effect, about text, usage and visible arguments.

#include "ov/commands/registry/registry.hpp"

#include <nlohmann/json.hpp>

#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"
#include "ov/core/utf8.hpp"

namespace ov::registry {
namespace {

using Walked = std::vector<std::pair<std::string, const cli::Command*>>;

// A command whose only subcommand is "help" counts as having none, so it is still listed as a
// leaf.
bool has_real_subcommands(const cli::Command& cmd) {
  for (const cli::Command& sub : cmd.subcommands())
    if (sub.name() != "help") return true;
  return false;
}

// Remote writes are never offered to the assistant, and neither are the four session and registry
// commands named here, whatever their effect.
bool offered_to_assistant(std::string_view path, Effect effect) {
  if (effect == Effect::remote_write) return false;
  return path != "login" && path != "commands" && path != "context list" && path != "context use";
}

// Turns each walked path into an entry in walk order, with the usage stripped of its "Usage: "
// prefix and only the visible, non-global arguments.
std::vector<RegistryEntry> describe_commands(const Walked& walked) {
  std::vector<RegistryEntry> entries;
  entries.reserve(walked.size());
  for (const auto& [path, cmd] : walked) {
    RegistryEntry entry;
    entry.name = path;
    // A path without a row can only come from a family whose definition is not in yet; it is
    // shown as a remote read rather than dropped.
    entry.effect = effect_of(path).value_or(Effect::remote_read);
    entry.about = cmd->about_text();
    entry.usage = cli::render_usage(*cmd);
    while (entry.usage.starts_with("Usage: ")) entry.usage.erase(0, 7);
    for (const cli::Arg& arg : cmd->args()) {
      // Global arguments are skipped here because registry_json lists them once, under
      // "global_args", instead of repeating them in every command.
      if (arg.is_global()) continue;
      if (auto described = describe_arg(arg)) entry.args.push_back(std::move(*described));
    }
    entry.assistant = offered_to_assistant(path, entry.effect);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Builds a new root on each call, augmented and then finalised, so the walk sees the same
// definition the parser uses.
cli::Command finalised_definition() {
  cli::Command cmd("orvellectl");
  cli::cli_augment(cmd);
  cli::finalize(cmd);
  return cmd;
}

std::vector<RegistryEntry> entries_of(const cli::Command& root) {
  Walked walked;
  collect_leaf_commands("", root, walked);
  return describe_commands(walked);
}

// Filters by the flag that describe_commands set, so the order of the full walk is kept.
std::vector<RegistryEntry> only_assistant(std::vector<RegistryEntry> entries) {
  std::erase_if(entries, [](const RegistryEntry& e) { return !e.assistant; });
  return entries;
}

}  // namespace

// Walks in pre-order and always recurses, even below commands it does not list. A group that has
// real subcommands and requires one is not itself runnable, so it is skipped: with "context"
// requiring a subcommand, only "context list" and "context use" become entries.
void collect_leaf_commands(const std::string& parent, const cli::Command& cmd, Walked& out) {
  for (const cli::Command& sub : cmd.subcommands()) {
    if (sub.name() == "help") continue;
    std::string path = parent.empty() ? sub.name() : parent + " " + sub.name();
    if (!(has_real_subcommands(sub) && sub.is_subcommand_required())) out.emplace_back(path, &sub);
    collect_leaf_commands(path, sub, out);
  }
}

// Hidden arguments and the built-in help and version flags give no entry.
std::optional<RegistryArg> describe_arg(const cli::Arg& arg) {
  if (arg.is_hidden()) return std::nullopt;
  if (arg.get_action() == cli::ArgAction::help || arg.get_action() == cli::ArgAction::version)
    return std::nullopt;
  RegistryArg out;
  out.name = arg.id();
  out.long_name = arg.long_text();
  out.short_name = arg.short_letter();
  out.positional = arg.is_positional();
  out.required = arg.is_required();
  out.takes_value = arg.takes_value();
  // An argument counts as taking several values if it accumulates through repeated use or accepts
  // two or more values at once.
  out.multiple = arg.get_action() == cli::ArgAction::append || arg.max_values() >= 2;
  // Possible values are recorded only for arguments that take a value, so a flag never gets a
  // "values" list.
  if (arg.takes_value()) out.values = arg.possible();
  if (arg.default_text()) out.default_value = utf8::decode_lossy(*arg.default_text());
  out.help = arg.help_text();
  return out;
}

// Optional fields (default, long, short, values) are left out of the JSON when absent or empty,
// not written as null.
nlohmann::json serialize_arg(const RegistryArg& arg) {
  nlohmann::json out = nlohmann::json::object();
  if (arg.default_value) out["default"] = *arg.default_value;
  out["help"] = arg.help;
  if (arg.long_name) out["long"] = *arg.long_name;
  out["multiple"] = arg.multiple;
  out["name"] = arg.name;
  out["positional"] = arg.positional;
  out["required"] = arg.required;
  // The short letter becomes a one-character string, because JSON has no character type.
  if (arg.short_name) out["short"] = std::string(1, *arg.short_name);
  out["takes_value"] = arg.takes_value;
  if (!arg.values.empty()) out["values"] = arg.values;
  return out;
}

nlohmann::json serialize_entry(const RegistryEntry& entry) {
  nlohmann::json args = nlohmann::json::array();
  for (const RegistryArg& arg : entry.args) args.push_back(serialize_arg(arg));
  return nlohmann::json{
      {"about", entry.about},         {"args", std::move(args)},
      {"assistant", entry.assistant}, {"effect", std::string(effect_text(entry.effect))},
      {"name", entry.name},           {"usage", entry.usage}};
}

std::vector<RegistryEntry> all_entries() { return entries_of(finalised_definition()); }

std::vector<RegistryEntry> assistant_entries() { return only_assistant(all_entries()); }

// Uses a single root for both the command entries and the global arguments, so the two always
// describe the same definition.
nlohmann::json registry_json(bool assistant) {
  const cli::Command root = finalised_definition();
  std::vector<RegistryEntry> entries = entries_of(root);
  if (assistant) entries = only_assistant(std::move(entries));

  nlohmann::json global_args = nlohmann::json::array();
  // Global arguments are read from the root only, where they are declared.
  for (const cli::Arg& arg : root.args())
    if (arg.is_global())
      if (auto described = describe_arg(arg)) global_args.push_back(serialize_arg(*described));
  nlohmann::json commands = nlohmann::json::array();
  for (const RegistryEntry& entry : entries) commands.push_back(serialize_entry(entry));
  return nlohmann::json{{"commands", std::move(commands)},
                        {"global_args", std::move(global_args)},
                        {"program", assistant ? "ov" : "orvellectl"},
                        {"version", cli::version_number}};
}

// Each row holds the name, effect and about text, in the same order as the COMMAND, EFFECT and
// PURPOSE headers in print_commands.
std::vector<std::vector<std::string>> command_rows(const std::vector<RegistryEntry>& entries) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(entries.size());
  for (const RegistryEntry& e : entries)
    rows.push_back({e.name, std::string(effect_text(e.effect)), e.about});
  return rows;
}

}  // namespace ov::registry
