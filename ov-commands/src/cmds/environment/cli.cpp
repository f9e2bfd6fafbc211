// The command line of `environment`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/environment/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::environment {

using cli::Command;
using cli::Matches;
using cli::Parsed;
using cli::read_empty;

namespace {

// Reads the "name" positional into EnvironmentShow and lets the reader's finish produce the parsed
// result from the built command.
Parsed<EnvironmentCommand> read_show(const Matches& m) {
  cli::RecordReader r(m);
  EnvironmentShow show{r.text("name")};
  return r.finish(EnvironmentCommand{std::move(show)});
}

}  // namespace

// list takes no arguments; show requires one NAME positional, read back under the key "name" by
// read_show.
void augment_environment_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about(
      "Environments of the head revision with the Suites and Monitors that name them"));
  cmd.subcommand(std::move(Command("show")
                               .arg(cli::positional("name", "NAME").name().required())
                               .about("An environment with its values (secrets as the Secrets "
                                      "they name), matching runners and the tests that use it")));
}

Parsed<EnvironmentCommand> environment_command_from_matches(const Matches& matches) {
  // The keys here must match the subcommand names declared in augment_environment_command; list
  // builds an empty EnvironmentList.
  return cli::read_subcommand<EnvironmentCommand>(
      matches, {
                   {"list", read_empty<EnvironmentCommand, EnvironmentList>},
                   {"show", read_show},
               });
}

}  // namespace ov::environment
