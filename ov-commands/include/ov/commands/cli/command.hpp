#pragma once
// One command of the command-line definition: its name, about text, arguments, groups and
// subcommands. The program's whole definition is one tree of these; each family's definer adds
// its arguments or subcommands to the command created under the family's name:
//
//   void changeset_command_augment(Command& cmd) {
//     cmd.subcommand(Command("show").about("State, ...").arg(Arg("cs").value_name("CS")));
//   }

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/cli/arg.hpp"

namespace ov::cli {

class Command {
 public:
  explicit Command(std::string name) : name_(std::move(name)) {}

  // --- Definition ---
  Command& about(std::string text);
  Command& version(std::string text);  // adds -V/--version to this command only
  Command& arg(Arg arg);
  Command& group(ArgGroup group);
  Command& subcommand(Command sub);
  Command& subcommand_required(bool yes = true);
  // Given without any argument (defaults do not count, environment values do), the command
  // answers with its help as an error.
  Command& arg_required_else_help(bool yes = true);
  // Both settings above: the form of every command whose arguments are subcommands.
  Command& requires_subcommand() { return subcommand_required().arg_required_else_help(); }
  // Once one of this command's own arguments is given, no subcommand may follow.
  Command& args_conflicts_with_subcommands(bool yes = true);
  // Leaves the command's arguments and subcommands to `definer`, run by `define_deferred` when
  // the parser first reaches the command; until then it has its name and settings only.
  Command& defined_later(void (*definer)(Command&));

  // --- Reading ---
  const std::string& name() const { return name_; }
  const std::string& about_text() const { return about_; }
  const std::optional<std::string>& version_text() const { return version_; }
  // The command's own arguments (after `finalize`, with the built-in help and version flags).
  const std::vector<Arg>& args() const { return args_; }
  std::vector<Arg>& args() { return args_; }
  // Every argument the command accepts, in help order: its own, the global ones of the
  // commands above it, then the built-in flags.
  std::vector<const Arg*> all_args() const;
  const std::vector<ArgGroup>& groups() const { return groups_; }
  const std::vector<Command>& subcommands() const { return subcommands_; }
  std::vector<Command>& subcommands() { return subcommands_; }
  bool is_subcommand_required() const { return subcommand_required_; }
  bool is_arg_required_else_help() const { return arg_required_else_help_; }
  bool is_args_conflicts_with_subcommands() const { return args_conflict_with_subcommands_; }
  const Arg* find_arg(std::string_view id) const;
  const ArgGroup* find_group(std::string_view id) const;
  const Command* find_subcommand(std::string_view name) const;
  Command* find_subcommand(std::string_view name);
  // The command's path from the program ("orvellectl agents summary"), set by `finalize`.
  const std::string& bin_name() const { return bin_name_; }
  // Renames the command and everything below it for usage lines (the program's own name).
  void set_bin_name(const std::string& bin);
  bool is_finalized() const { return finalized_; }
  // Its definer has not run yet.
  bool is_deferred() const { return definer_ != nullptr; }

 private:
  friend void finalize(Command& root);
  friend void define_deferred(Command& cmd);
  friend void finalize_node(Command& cmd, const std::string& bin,
                            const std::shared_ptr<const std::vector<Arg>>& globals);

  const Arg* find_own(std::string_view id) const;

  std::string name_;
  std::string about_;
  std::optional<std::string> version_;
  std::vector<Arg> args_;
  std::vector<ArgGroup> groups_;
  std::vector<Command> subcommands_;
  std::string bin_name_;
  // The global arguments of the commands above, shared by all commands below them.
  std::shared_ptr<const std::vector<Arg>> inherited_;
  std::size_t defined_args_ = 0;  // args_ before the built-in flags were added
  void (*definer_)(Command&) = nullptr;  // set while the definition is deferred
  bool placed_ = false;                   // finalize reached it while it was deferred
  bool subcommand_required_ = false;
  bool arg_required_else_help_ = false;
  bool args_conflict_with_subcommands_ = false;
  bool finalized_ = false;
};

}  // namespace ov::cli
