// The command lines of `connection` and `inventory`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/connection/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::connection {

using cli::Command;
using cli::Matches;
using cli::option;
using cli::Parsed;
using cli::positional;
using cli::read_empty;
using cli::read_path_arg;
using cli::read_text_arg;
using cli::RecordReader;

namespace {

// The allowed ACTION values of cloud-manage; a function-local static is built once on first use
// and lives for the rest of the program.
const std::vector<std::string>& manage_actions() {
  static const std::vector<std::string> values = {"check", "renew", "disconnect"};
  return values;
}

// The allowed SIGNAL values of cloud-export.
const std::vector<std::string>& export_signals() {
  static const std::vector<std::string> values = {"metrics", "logs"};
  return values;
}

// The allowed --min-assurance values; cloud-export falls back to "low".
const std::vector<std::string>& assurance_levels() {
  static const std::vector<std::string> values = {"low", "high"};
  return values;
}

// Argument builders shared by several subcommands. Each makes its positional required, and
// file_arg marks its value as a path.
cli::Arg connection_arg() { return positional("connection", "CONNECTION").name().required(); }
cli::Arg file_arg() { return positional("file", "FILE").path().required(); }
cli::Arg run_arg() { return positional("run", "RUN").name().required(); }

// A subcommand whose only argument is CONNECTION.
Command connection_only(const char* name, const char* about) {
  return std::move(Command(name).arg(connection_arg()).about(about));
}

// The argument ids declared here are the keys read_cloud_export reads. The three repeatable
// options collect every occurrence, and --min-assurance defaults to "low", so reading it always
// finds a value.
Command cloud_export_command() {
  Command cmd("cloud-export");
  cmd.arg(connection_arg());
  cmd.arg(positional("layer_path", "LAYER_PATH").name().required());
  cmd.arg(positional("signal", "SIGNAL").possible_values(export_signals()).required());
  cmd.arg(option("change_set", "change-set", "CHANGE_SET")
              .name()
              .help("Add to this draft change set instead of a new one"));
  cmd.arg(option("measurements", "measurement", "MEASUREMENTS")
              .name()
              .append()
              .help("Telegraf: export only this measurement (repeatable)"));
  cmd.arg(option("inputs", "input", "INPUTS")
              .name()
              .append()
              .help("Vector: a component output the sink reads (repeatable)"));
  cmd.arg(option("labels", "label", "LABELS")
              .append()
              .help("Vector logs: a static stream label KEY=VALUE (repeatable)"));
  cmd.arg(option("min_assurance", "min-assurance", "MIN_ASSURANCE")
              .possible_values(assurance_levels())
              .default_value("low"));
  cmd.about(
      "Draft the next step of sending a Layer's data to the stack: its writer Secret, then its "
      "Route");
  return cmd;
}

// The reader for apply and discard, whose structs take the connection and then the run, in that
// order.
template <class Alternative>
Parsed<ConnectionCommand> read_connection_and_run(const Matches& m) {
  // The reads return plain values; finish combines the reader's outcome with the built command
  // into the Parsed result.
  RecordReader r(m);
  Alternative value{r.text("connection"), r.text("run")};
  return r.finish(ConnectionCommand{std::move(value)});
}

// update takes CONNECTION together with a FILE read as a path.
Parsed<ConnectionCommand> read_update(const Matches& m) {
  RecordReader r(m);
  ConnectionUpdate update{r.text("connection"), r.path("file")};
  return r.finish(ConnectionCommand{std::move(update)});
}

Parsed<ConnectionCommand> read_cloud_manage(const Matches& m) {
  RecordReader r(m);
  ConnectionCloudManage manage{r.text("connection"), r.text("action")};
  return r.finish(ConnectionCommand{std::move(manage)});
}

// Fields are read in the order of ConnectionCloudExport's members. change_set may be nullopt, and
// each repeatable list may be empty.
Parsed<ConnectionCommand> read_cloud_export(const Matches& m) {
  RecordReader r(m);
  ConnectionCloudExport exported{r.text("connection"),    r.text("layer_path"),
                                 r.text("signal"),        r.optional_text("change_set"),
                                 r.texts("measurements"), r.texts("inputs"),
                                 r.texts("labels"),       r.text("min_assurance")};
  return r.finish(ConnectionCommand{std::move(exported)});
}

Parsed<InventoryCommand> read_push(const Matches& m) {
  RecordReader r(m);
  // dry_run is an on/off flag, false when --dry-run is absent.
  InventoryPush push{r.text("connection"), r.path("file"), r.flag("dry_run")};
  return r.finish(InventoryCommand{std::move(push)});
}

Parsed<InventoryCommand> read_records(const Matches& m) {
  RecordReader r(m);
  InventoryRecords records{r.text("connection"), r.flag("missing")};
  return r.finish(InventoryCommand{std::move(records)});
}

}  // namespace

// A bare `connection` without a subcommand is refused. Every subcommand name declared here needs
// its own entry in the table of connection_command_from_matches.
void augment_connection_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Connections with their last and held runs"));
  cmd.subcommand(connection_only("show", "One connection"));
  cmd.subcommand(std::move(
      Command("create")
          .arg(file_arg())
          .about(
              "Create a connection from a JSON file (name, kind, config, credential, label_keys, "
              "limits)")));
  cmd.subcommand(std::move(Command("update")
                               .arg(connection_arg())
                               .arg(file_arg())
                               .about("Update a connection from a JSON file (config, credential, "
                                      "label_keys, limits, enabled)")));
  cmd.subcommand(connection_only("delete", "Delete a connection with the labels it wrote"));
  cmd.subcommand(connection_only("runs", "Runs, newest first"));
  cmd.subcommand(connection_only(
      "run", "Run a pulled connection now (directory: a team sync) and wait for it"));
  cmd.subcommand(
      std::move(Command("apply").arg(connection_arg()).arg(run_arg()).about("Apply a held run")));
  cmd.subcommand(std::move(
      Command("discard").arg(connection_arg()).arg(run_arg()).about("Discard a held run")));
  cmd.subcommand(connection_only(
      "cloud-setup",
      "Inspect a linked Grafana Cloud stack and the provider resources it owns (tenant admin)"));
  // cloud-discover takes no CONNECTION, only the request file.
  cmd.subcommand(std::move(Command("cloud-discover")
                               .arg(file_arg())
                               .about("Preview discovered endpoints with a management CAP JSON "
                                      "request (use - for stdin)")));
  cmd.subcommand(std::move(
      Command("cloud-manage")
          .arg(connection_arg())
          .arg(positional("action", "ACTION").possible_values(manage_actions()).required())
          .about("Check, renew or disconnect the connection's management credential")));
  cmd.subcommand(cloud_export_command());
}

// Maps each subcommand name to its reader. The generic readers cover subcommands that have one
// CONNECTION or FILE argument, or no argument at all.
Parsed<ConnectionCommand> connection_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<ConnectionCommand>(
      matches,
      {
          {"list", read_empty<ConnectionCommand, ConnectionList>},
          {"show", read_text_arg<ConnectionCommand, ConnectionShow, "connection">},
          {"create", read_path_arg<ConnectionCommand, ConnectionCreate, "file">},
          {"update", read_update},
          {"delete", read_text_arg<ConnectionCommand, ConnectionDelete, "connection">},
          {"runs", read_text_arg<ConnectionCommand, ConnectionRuns, "connection">},
          {"run", read_text_arg<ConnectionCommand, ConnectionRun, "connection">},
          {"apply", read_connection_and_run<ConnectionApply>},
          {"discard", read_connection_and_run<ConnectionDiscard>},
          {"cloud-setup", read_text_arg<ConnectionCommand, ConnectionCloudSetup, "connection">},
          {"cloud-discover", read_path_arg<ConnectionCommand, ConnectionCloudDiscover, "file">},
          {"cloud-manage", read_cloud_manage},
          {"cloud-export", read_cloud_export},
      });
}

// inventory also requires a subcommand; the flag ids dry_run and missing are the keys that
// read_push and read_records use.
void augment_inventory_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(
      std::move(Command("push")
                    .arg(connection_arg())
                    .arg(file_arg())
                    .arg(cli::flag("dry_run", "dry-run").help("Print the effect; write nothing"))
                    .about("Replace an inventory connection's records from a CSV or JSON file")));
  cmd.subcommand(std::move(
      Command("records")
          .arg(connection_arg())
          .arg(cli::flag("missing", "missing").help("Only records whose host never reported"))
          .about("The connection's records and whether their hosts report")));
}

// Only push and records have readers, matching the two subcommands declared above.
Parsed<InventoryCommand> inventory_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<InventoryCommand>(matches, {
                                                             {"push", read_push},
                                                             {"records", read_records},
                                                         });
}

}  // namespace ov::connection
