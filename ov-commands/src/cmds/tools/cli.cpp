// The command lines of `telegraf-parse`, `vector-vrl`, `mib` and `catalog`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/tools/args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::tools {

using cli::Command;
using cli::Matches;
using cli::option;
using cli::Parsed;
using cli::positional;
using cli::RecordReader;

void augment_telegraf_parse_args(Command& cmd) {
  cmd.arg(option("version", "version", "VERSION")
              .name()
              .help("Telegraf version (default: the most common among the tenant's Telegraf "
                    "agents)"));
  cmd.arg(option("parser", "parser", "PARSER")
              .name()
              .required()
              .help("Parser (data_format), e.g. json_v2"));
  cmd.arg(option("config", "config", "CONFIG").path().required().help("Parser config (TOML)"));
  cmd.arg(option("metric_name", "metric-name", "METRIC_NAME").name());
  cmd.arg(option("time", "time", "TIME").help("Time for metrics without a timestamp (RFC 3339)"));
  cmd.arg(positional("samples", "SAMPLES").path().num_args(1, cli::unbounded).required());
}

Parsed<TelegrafParseArgs> telegraf_parse_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  TelegrafParseArgs args{r.optional_text("version"), r.text("parser"),
                         r.path("config"),           r.optional_text("metric_name"),
                         r.optional_text("time"),    r.required_paths("samples")};
  return r.finish(std::move(args));
}

void augment_vector_vrl_args(Command& cmd) {
  cmd.arg(option("version", "version", "VERSION")
              .name()
              .help("Vector version (default: the most common among the tenant's Vector agents)"));
  cmd.arg(option("program", "program", "PROGRAM")
              .path()
              .required()
              .help("The VRL program (the `source` of a remap transform)"));
  cmd.arg(option("time", "time", "TIME")
              .help("What now() returns (RFC 3339; default: the current time)"));
  cmd.arg(option("timezone", "timezone", "TIMEZONE")
              .name()
              .help("Timezone for functions taking one (IANA name; default UTC)"));
  cmd.arg(option("tables", "table", "NAME=FILE")
              .append()
              .help("An enrichment table NAME=FILE: a JSON array of row objects, or CSV with a "
                    "header line (repeatable)"));
  cmd.arg(positional("events", "EVENTS")
              .path()
              .num_args(1, cli::unbounded)
              .required()
              .help("Event files: a JSON array, one JSON value, or JSON lines"));
}

Parsed<VectorVrlArgs> vector_vrl_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  VectorVrlArgs args{r.optional_text("version"),  r.path("program"), r.optional_text("time"),
                     r.optional_text("timezone"), r.texts("tables"), r.required_paths("events")};
  return r.finish(std::move(args));
}

void augment_mib_args(Command& cmd) {
  cmd.arg(option("objects", "object", "NAME")
              .name()
              .append()
              .help("Only these objects and those below them; with --telegraf, the objects to "
                    "poll"));
  cmd.arg(cli::flag("telegraf", "telegraf")
              .help("Print inputs.snmp options with numeric OIDs for the objects"));
  cmd.arg(option("instance", "instance", "KEY")
              .name()
              .default_value("inputs.snmp")
              .help("Instance key of the printed options"));
  cmd.arg(positional("files", "FILE")
              .path()
              .num_args(1, cli::unbounded)
              .required()
              .help("MIB files; names resolve across them and the SNMPv2-SMI roots"));
}

Parsed<MibArgs> mib_args_from_matches(const Matches& matches) {
  RecordReader r(matches);
  MibArgs args{r.texts("objects"), r.flag("telegraf"), r.text("instance"),
               r.required_paths("files")};
  return r.finish(std::move(args));
}

namespace {

Parsed<CatalogCommand> read_search(const Matches& m) {
  RecordReader r(m);
  CatalogSearch search{r.text("query"), r.choice<types::AgentKind>("kind"),
                       r.optional_text("version")};
  return r.finish(CatalogCommand{std::move(search)});
}

Parsed<CatalogCommand> read_show(const Matches& m) {
  RecordReader r(m);
  CatalogShow show{r.choice<types::AgentKind>("kind"), r.text("plugin"),
                   r.optional_text("version")};
  return r.finish(CatalogCommand{std::move(show)});
}

}  // namespace

void augment_catalog_command(Command& cmd) {
  cmd.requires_subcommand();
  Command search("search");
  search.arg(positional("query", "QUERY").required());
  search.arg(option("kind", "kind", "KIND")
                 .value_enum(cli::agent_kind_values())
                 .default_value("telegraf"));
  search.arg(option("version", "version", "VERSION").name());
  search.about("Search plugins");
  cmd.subcommand(std::move(search));

  Command show("show");
  show.arg(positional("kind", "KIND").value_enum(cli::agent_kind_values()).required());
  show.arg(
      positional("plugin", "PLUGIN").name().required().help("SECTION.PLUGIN, e.g. inputs.cpu"));
  show.arg(option("version", "version", "VERSION").name());
  show.about("A plugin: options, schema, sample and docs");
  cmd.subcommand(std::move(show));
}

Parsed<CatalogCommand> catalog_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<CatalogCommand>(matches, {
                                                           {"search", read_search},
                                                           {"show", read_show},
                                                       });
}

}  // namespace ov::tools
