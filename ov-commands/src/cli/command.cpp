// The setters and look-ups of a command definition.

#include "ov/commands/cli/command.hpp"

namespace ov::cli {

// Each setter stores its value and returns the same command, so a definition can be written as one
// chain such as Command("x").about("...").arg(...).
Command& Command::about(std::string text) {
  about_ = std::move(text);
  return *this;
}
Command& Command::version(std::string text) {
  version_ = std::move(text);
  return *this;
}
// Arguments keep the order in which they are added, and all_args, the usage line and the help page
// list them in that order.
Command& Command::arg(Arg arg) {
  args_.push_back(std::move(arg));
  return *this;
}
Command& Command::group(ArgGroup group) {
  groups_.push_back(std::move(group));
  return *this;
}
Command& Command::subcommand(Command sub) {
  subcommands_.push_back(std::move(sub));
  return *this;
}
Command& Command::subcommand_required(bool yes) {
  subcommand_required_ = yes;
  return *this;
}
Command& Command::arg_required_else_help(bool yes) {
  arg_required_else_help_ = yes;
  return *this;
}
Command& Command::args_conflicts_with_subcommands(bool yes) {
  args_conflict_with_subcommands_ = yes;
  return *this;
}

// The definer function fills in the command's arguments and subcommands later. finalize_node only
// marks such a command as placed, and define_deferred runs the function and finalises the command
// once parsing reaches it.
Command& Command::defined_later(void (*definer)(Command&)) {
  definer_ = definer;
  return *this;
}

// The command's own arguments are searched before the inherited global list, so an own argument
// with the same id hides a global one. Within each list the first match wins.
const Arg* Command::find_arg(std::string_view id) const {
  for (const Arg& a : args_)
    if (a.id() == id) return &a;
  if (inherited_)
    for (const Arg& a : *inherited_)
      if (a.id() == id) return &a;
  return nullptr;
}

std::vector<const Arg*> Command::all_args() const {
  // After finalisation, defined_args_ marks where the user-defined arguments end and the built-in
  // help and version arguments begin. Inherited globals are placed between the two parts, so the
  // built-ins always come last: own a, b, help with defined_args_ 2 and global g give a, b, g,
  // help.
  const std::size_t defined = finalized_ ? defined_args_ : args_.size();
  std::vector<const Arg*> out;
  out.reserve(args_.size() + (inherited_ ? inherited_->size() : 0));
  for (std::size_t i = 0; i < defined; ++i) out.push_back(&args_[i]);
  // An inherited global is skipped when the command defines an argument with the same id, so each
  // id is listed once.
  if (inherited_)
    for (const Arg& a : *inherited_)
      if (!find_own(a.id())) out.push_back(&a);
  for (std::size_t i = defined; i < args_.size(); ++i) out.push_back(&args_[i]);
  return out;
}

const Arg* Command::find_own(std::string_view id) const {
  for (const Arg& a : args_)
    if (a.id() == id) return &a;
  return nullptr;
}

const ArgGroup* Command::find_group(std::string_view id) const {
  for (const ArgGroup& g : groups_)
    if (g.id() == id) return &g;
  return nullptr;
}

const Command* Command::find_subcommand(std::string_view name) const {
  for (const Command& c : subcommands_)
    if (c.name() == name) return &c;
  return nullptr;
}

Command* Command::find_subcommand(std::string_view name) {
  for (Command& c : subcommands_)
    if (c.name() == name) return &c;
  return nullptr;
}

// The bin name is applied recursively, so each subcommand gets its parent's bin name followed by
// its own name, for example "prog remote add".
void Command::set_bin_name(const std::string& bin) {
  bin_name_ = bin;
  for (Command& sub : subcommands_) sub.set_bin_name(bin + " " + sub.name_);
}

}  // namespace ov::cli
