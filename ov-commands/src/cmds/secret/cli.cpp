// The command line of `secret`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/secret/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::secret {

using cli::Command;
using cli::Matches;
using cli::option;
using cli::Parsed;
using cli::positional;
using cli::read_text_arg;
using cli::RecordReader;

namespace {

// The required NAME positional shared by show, set, disable and deliveries.
cli::Arg name_arg() { return positional("name", "NAME").name().required(); }

Parsed<SecretCommand> read_list(const Matches& m) {
  RecordReader r(m);
  // List fields: the optional owner, then the unset flag.
  SecretList list{r.optional_text("owner"), r.flag("unset")};
  return r.finish(SecretCommand{std::move(list)});
}

Parsed<SecretCommand> read_set(const Matches& m) {
  RecordReader r(m);
  // Set fields, in order: name, --from-file path, -m message, --change-set; only the name is
  // required.
  SecretSet set{r.text("name"), r.optional_path("from_file"), r.optional_text("message"),
                r.optional_text("change_set")};
  return r.finish(SecretCommand{std::move(set)});
}

Parsed<SecretCommand> read_disable(const Matches& m) {
  RecordReader r(m);
  // The version positional is read as a 64-bit integer, matching the i64 width it is declared
  // with.
  SecretDisable disable{r.text("name"), r.integer<std::int64_t>("version")};
  return r.finish(SecretCommand{std::move(disable)});
}

}  // namespace

// A subcommand is required, and each one is read by its entry in secret_command_from_matches.
void augment_secret_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(std::move(
      Command("list")
          .arg(option("owner", "owner", "OWNER").name())
          .arg(cli::flag("unset", "unset").help("Only referenced secrets without a value"))
          .about("Secrets with owner, current version and use; never values")));
  cmd.subcommand(std::move(
      Command("show").arg(name_arg()).about("Versions and the agents that reference it")));
  cmd.subcommand(std::move(
      Command("set")
          .arg(name_arg())
          .arg(option("from_file", "from-file", "FROM_FILE").path())
          .arg(option("message", "message", "MESSAGE").short_name('m'))
          .arg(option("change_set", "change-set", "CS")
                   .name()
                   .help("Stage the first value of a Secret this change set adds; its merge "
                         "writes it"))
          .about("Write a new version, read from stdin or a file")));
  cmd.subcommand(
      std::move(Command("disable")
                    .arg(name_arg())
                    .arg(positional("version", "VERSION").integer(cli::IntWidth::i64).required())
                    .about("Disable a version; agents fall back to the previous one")));
  cmd.subcommand(std::move(Command("deliveries").arg(name_arg()).about("Delivery audit")));
}

// show and deliveries need only NAME, read through read_text_arg.
Parsed<SecretCommand> secret_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<SecretCommand>(
      matches, {
                   {"list", read_list},
                   {"show", read_text_arg<SecretCommand, SecretShow, "name">},
                   {"set", read_set},
                   {"disable", read_disable},
                   {"deliveries", read_text_arg<SecretCommand, SecretDeliveries, "name">},
               });
}

}  // namespace ov::secret
