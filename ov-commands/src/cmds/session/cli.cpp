// The command line of login, context and commands.

#include "ov/commands/cmds/session/args.hpp"

namespace ov::cli {

// login: --server is required, --name is optional, and --ca-cert is read as a path.
void login_augment(Command& cmd) {
  cmd.group(ArgGroup("LoginArgs").multiple(true).arg("server").arg("name").arg("ca_cert"));
  cmd.arg(Arg("server").long_name("server").value_name("SERVER").required().help(
      "Tenant (or platform) URL, e.g. https://acme.orvelle.example"));
  cmd.arg(Arg("name").long_name("name").value_name("NAME").name().help(
      "Context name (default: the server's host name)"));
  cmd.arg(Arg("ca_cert").long_name("ca-cert").value_name("FILE").path().help(
      "CA certificates (PEM) to trust for the server, kept with the context (a "
      "private CA)"));
}

Parsed<LoginArgs> login_from_matches(const Matches& matches) {
  auto server = matches.text("server");
  // A missing or unreadable --server returns its own parse error.
  if (!server) return parse_fail(server.error());
  return LoginArgs{std::move(*server), matches.optional_text("name"),
                   matches.optional_path("ca_cert")};
}

void context_augment(Command& cmd) {
  cmd.subcommand(Command("list").about("List contexts"));
  cmd.subcommand(Command("use")
                     .about("Make a context current")
                     .group(ArgGroup("Use").multiple(true).arg("name"))
                     .arg(Arg("name").value_name("NAME").name().required()));
}

// A missing subcommand and an unknown one fail with different errors.
Parsed<ContextCommand> context_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  if (sub->name == "list") return ContextCommand{ContextList{}};
  if (sub->name == "use") {
    auto name = sub->matches.text("name");
    if (!name) return parse_fail(name.error());
    // use needs its NAME; its read error is passed through.
    return ContextCommand{ContextUse{std::move(*name)}};
  }
  return parse_fail(ParseError::unrecognized_subcommand(sub->name));
}

// Both are plain flags, read by commands_args_from_matches.
void commands_args_augment(Command& cmd) {
  cmd.group(ArgGroup("CommandsArgs").multiple(true).arg("json").arg("assistant"));
  cmd.arg(Arg("json").long_name("json").value_name("JSON").flag().help(
      "Print the registry as JSON (for the browser assistant)"));
  cmd.arg(Arg("assistant")
              .long_name("assistant")
              .value_name("ASSISTANT")
              .flag()
              .help("Only the commands the assistant's shell offers"));
}

// Each flag read can fail; the first failure is returned, and the second is then not read.
Parsed<CommandsArgs> commands_args_from_matches(const Matches& matches) {
  auto json = matches.flag("json");
  if (!json) return parse_fail(json.error());
  auto assistant = matches.flag("assistant");
  if (!assistant) return parse_fail(assistant.error());
  return CommandsArgs{*json, *assistant};
}

}  // namespace ov::cli
