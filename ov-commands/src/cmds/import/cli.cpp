// The command line of `import`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/import/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::tools {

using cli::Command;
using cli::IntWidth;
using cli::Matches;
using cli::option;
using cli::Parsed;
using cli::positional;
using cli::RecordReader;

namespace {

// The default "admins" means every import subcommand that calls this always has an owner, so
// RecordReader reads it with text rather than optional_text.
void add_owner(Command& cmd) {
  cmd.arg(option("owner", "owner", "OWNER")
              .name()
              .default_value("admins")
              .help("Owner team of the layers"));
}

// There is no default, so the selector stays optional. import_options parses it only when it is
// present.
void add_selector(Command& cmd) {
  cmd.arg(option("selector", "selector", "SELECTOR")
              .help("Selector of the layers, short form (default: every host)"));
}

// The precedence is parsed as a 64-bit integer with a default of 400, so RecordReader always finds
// a value for integer<std::int64_t>.
void add_precedence(Command& cmd) {
  cmd.arg(
      option("precedence", "precedence", "PRECEDENCE").integer(IntWidth::i64).default_value("400"));
}

// The defaults differ per format: hiera registers its own --prefix with default "layers/hiera"
// instead of calling this.
void add_prefix(Command& cmd) {
  cmd.arg(option("prefix", "prefix", "PREFIX")
              .name()
              .default_value("layers/imported")
              .help("Directory of the layers in the working copy"));
}

// One subcommand: its name, about text and argument set, in the set's own order.
Command subcommand(const char* name, const char* about, void (*augment)(Command&)) {
  // The arguments are added before the about text, in the order the augment function adds them.
  Command cmd(name);
  augment(cmd);
  cmd.about(about);
  return cmd;
}

// The reader of one alternative: the set's conversion wrapped in that alternative.
template <class Alternative, class Args, Parsed<Args> (*Read)(const Matches&)>
Parsed<ImportCommand> read_alternative(const Matches& matches) {
  // Runs the argument set's own reader. On failure, its error is passed on unchanged through
  // cli::parse_fail; on success, the arguments are wrapped in Alternative inside ImportCommand.
  auto args = Read(matches);
  if (!args) return cli::parse_fail(std::move(args.error()));
  return ImportCommand{Alternative{std::move(*args)}};
}

}  // namespace

// With --local, the local directory is imported too, only to report overlapping input plugins; it
// is never written.
void augment_import_telegraf_args(Command& cmd) {
  cmd.arg(positional("dir", "DIR")
              .path()
              .required()
              .help("telegraf.conf or a directory of *.conf files"));
  cmd.arg(option("local", "local", "LOCAL")
              .path()
              .help("Side-by-side mode: the config directory that stays on the hosts; its input "
                    "plugins that the import also defines are reported"));
  add_owner(cmd);
  add_selector(cmd);
  add_precedence(cmd);
  add_prefix(cmd);
}

// The reads are listed in the order of ImportTelegrafArgs' members, because the aggregate is
// initialised by position. Moving a read moves its value into a different field.
Parsed<ImportTelegrafArgs> import_telegraf_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  ImportTelegrafArgs args{r.path("dir"),
                          r.optional_path("local"),
                          r.text("owner"),
                          r.optional_text("selector"),
                          r.integer<std::int64_t>("precedence"),
                          r.text("prefix")};
  return r.finish(std::move(args));
}

// This one argument set serves vector, alloy, filebeat and winlogbeat, so a change here changes
// all four subcommands.
void augment_import_vector_args(Command& cmd) {
  cmd.arg(positional("path", "PATH").path().required().help("A config file or a config directory"));
  add_owner(cmd);
  add_selector(cmd);
  add_precedence(cmd);
  add_prefix(cmd);
}

// Like the telegraf reader, the values follow ImportVectorArgs' member order.
Parsed<ImportVectorArgs> import_vector_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  ImportVectorArgs args{r.path("path"), r.text("owner"), r.optional_text("selector"),
                        r.integer<std::int64_t>("precedence"), r.text("prefix")};
  return r.finish(std::move(args));
}

// The --escapes flag is added after the shared options and is read last, matching the last member
// of ImportLogstashArgs.
void augment_import_logstash_args(Command& cmd) {
  cmd.arg(positional("path", "PATH")
              .path()
              .required()
              .help("A pipeline config file, or a directory of them (one pipeline)"));
  add_owner(cmd);
  add_selector(cmd);
  add_precedence(cmd);
  add_prefix(cmd);
  cmd.arg(
      cli::flag("escapes", "escapes").help("The config is read with config.support_escapes: true"));
}

// escapes goes to logstash::import_pipeline, which reads the config with escape handling on or off
// accordingly.
Parsed<ImportLogstashArgs> import_logstash_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  ImportLogstashArgs args{r.path("path"),
                          r.text("owner"),
                          r.optional_text("selector"),
                          r.integer<std::int64_t>("precedence"),
                          r.text("prefix"),
                          r.flag("escapes")};
  return r.finish(std::move(args));
}

// Hiera takes no selector or precedence. Its precedence comes per hierarchy level instead, as the
// subcommand's about text says.
void augment_import_hiera_args(Command& cmd) {
  cmd.arg(positional("dir", "DIR")
              .path()
              .required()
              .help("The directory with hiera.yaml (a Puppet environment or module)"));
  add_owner(cmd);
  cmd.arg(option("prefix", "prefix", "PREFIX")
              .name()
              .default_value("layers/hiera")
              .help("Directory of the layers in the working copy, one subdirectory per level"));
  // The option is named --fact but stored under the id "facts". Because of append, each repetition
  // adds one VAR=LABEL text, and hiera_options later splits them.
  cmd.arg(option("facts", "fact", "VAR=LABEL")
              .append()
              .help("The label a fact or variable of the hierarchy's paths corresponds to, e.g. "
                    "::datacenter=dc (repeatable)"));
}

// texts("facts") gives every --fact value in the order given.
Parsed<ImportHieraArgs> import_hiera_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  ImportHieraArgs args{r.path("dir"), r.text("owner"), r.text("prefix"), r.texts("facts")};
  return r.finish(std::move(args));
}

// Bare `import` is refused. Each name here must match a key in import_command_from_matches, paired
// with the same argument set.
void augment_import_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(subcommand("telegraf", "Turn a Telegraf config directory into layers",
                            augment_import_telegraf_args));
  cmd.subcommand(subcommand("vector", "Turn a Vector config file or config directory into layers",
                            augment_import_vector_args));
  cmd.subcommand(subcommand("logstash",
                            "Turn a Logstash pipeline config file or directory into layers",
                            augment_import_logstash_args));
  cmd.subcommand(subcommand(
      "alloy", "Turn an Alloy config file, or a directory Alloy loads as one, into a layer",
      augment_import_vector_args));
  cmd.subcommand(subcommand(
      "hiera",
      "Turn a Hiera 5 hierarchy's telegraf::* data into Telegraf layers, a precedence band per "
      "level",
      augment_import_hiera_args));
  cmd.subcommand(subcommand("filebeat",
                            "Turn filebeat.yml, or a directory of Filebeat instances of one host, "
                            "into an Elastic Agent layer with routes",
                            augment_import_vector_args));
  cmd.subcommand(subcommand("winlogbeat",
                            "Turn winlogbeat.yml, or a directory of Winlogbeat instances of one "
                            "host, into an Elastic Agent layer with routes",
                            augment_import_vector_args));
}

// Each subcommand's reader uses the argument set its subcommand was built with. alloy, filebeat
// and winlogbeat reuse ImportVectorArgs but produce their own ImportCommand alternative.
Parsed<ImportCommand> import_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<ImportCommand>(
      matches,
      {
          {"telegraf",
           read_alternative<ImportTelegraf, ImportTelegrafArgs, import_telegraf_args_from_matches>},
          {"vector",
           read_alternative<ImportVector, ImportVectorArgs, import_vector_args_from_matches>},
          {"logstash",
           read_alternative<ImportLogstash, ImportLogstashArgs, import_logstash_args_from_matches>},
          {"alloy",
           read_alternative<ImportAlloy, ImportVectorArgs, import_vector_args_from_matches>},
          {"hiera", read_alternative<ImportHiera, ImportHieraArgs, import_hiera_args_from_matches>},
          {"filebeat",
           read_alternative<ImportFilebeat, ImportVectorArgs, import_vector_args_from_matches>},
          {"winlogbeat",
           read_alternative<ImportWinlogbeat, ImportVectorArgs, import_vector_args_from_matches>},
      });
}

}  // namespace ov::tools
