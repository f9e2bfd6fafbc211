// The command line of the fleet views: agents (with summary and pipelines), the agent
// reference of the one-agent subcommands, and agent diagnostics.

#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/fleet/args.hpp"

namespace ov::cli {
namespace {

Arg selector_arg() { return Arg("selector").long_name("selector").value_name("SELECTOR"); }

Arg host_arg() { return Arg("host").value_name("HOST").name().required(); }

}  // namespace

void agent_filter_augment(Command& cmd) {
  cmd.arg(selector_arg());
  cmd.arg(Arg("kind")
              .long_name("kind")
              .value_name("KIND")
              .append()
              .value_delimiter(',')
              .value_enum(agent_kind_values())
              .help("One or more kinds, comma-separated (as --health, --sync and --version)"));
  cmd.arg(Arg("health").long_name("health").value_name("HEALTH").name());
  cmd.arg(Arg("sync").long_name("sync").value_name("SYNC").name());
  cmd.arg(Arg("sync_reason")
              .long_name("sync-reason")
              .value_name("SYNC_REASON")
              .name()
              .help("Reasons of out_of_sync (reload_failed, watcher_stalled, ambiguous_address, "
                    "restart_required, upgrade_failed)"));
  cmd.arg(Arg("version").long_name("version").value_name("VERSION").name());
}

Parsed<AgentFilter> agent_filter_from_matches(const Matches& m) {
  return AgentFilter{m.optional_text("selector"),    m.choices<types::AgentKind>("kind"),
                     m.optional_text("health"),      m.optional_text("sync"),
                     m.optional_text("sync_reason"), m.optional_text("version")};
}

void agents_args_augment(Command& cmd) {
  cmd.subcommand(
      Command("summary")
          .about("Counts grouped by health, sync, version, revisions or label keys")
          .arg(Arg("by")
                   .long_name("by")
                   .value_name("BY")
                   .append()
                   .value_delimiter(',')
                   .name()
                   .required())
          .arg(selector_arg())
          .arg(Arg("kind").long_name("kind").value_name("KIND").value_enum(agent_kind_values())));
  cmd.subcommand(
      Command("pipelines")
          .about("Vector, Telegraf and Logstash agents ranked by a component measure over a "
                 "window")
          .arg(Arg("measure")
                   .long_name("measure")
                   .value_name("MEASURE")
                   .possible_values(pipeline_measure_values())
                   .default_value("errors"))
          .arg(Arg("minutes")
                   .long_name("minutes")
                   .value_name("MINUTES")
                   .integer_range(IntWidth::u32, 5, 1440)
                   .default_value("60"))
          .arg(Arg("kind").long_name("kind").value_name("KIND").possible_values(
              {"vector", "telegraf", "logstash"}))
          .arg(selector_arg())
          .arg(Arg("limit")
                   .long_name("limit")
                   .value_name("LIMIT")
                   .integer_range(IntWidth::u32, 1, 100)
                   .default_value("20")));
  agent_filter_augment(cmd);
  cmd.arg(Arg("sort").long_name("sort").value_name("SORT").name().allow_hyphen_values().help(
      "Order: external_id, host_name, kind, health, sync, version, "
      "applied_revision or last_seen_at; a leading '-' descends"));
  cmd.args_conflicts_with_subcommands();
}

Parsed<AgentsArgs> agents_args_from_matches(const Matches& m) {
  AgentsArgs args;
  if (const SubcommandMatches* sub = m.subcommand()) {
    const Matches& s = sub->matches;
    if (sub->name == "summary") {
      args.command = AgentsSummary{s.texts("by"), s.optional_text("selector"),
                                   s.optional_choice<types::AgentKind>("kind")};
    } else if (sub->name == "pipelines") {
      auto measure = s.text("measure");
      if (!measure) return parse_fail(measure.error());
      auto minutes = s.integer<std::uint32_t>("minutes");
      if (!minutes) return parse_fail(minutes.error());
      auto limit = s.integer<std::uint32_t>("limit");
      if (!limit) return parse_fail(limit.error());
      args.command = AgentsPipelines{*measure, *minutes, s.optional_text("kind"),
                                     s.optional_text("selector"), *limit};
    }
  }
  auto filter = agent_filter_from_matches(m);
  if (!filter) return parse_fail(filter.error());
  args.filter = std::move(*filter);
  args.sort = m.optional_text("sort");
  return args;
}

void agent_ref_augment(Command& cmd) {
  cmd.arg(host_arg());
  cmd.arg(Arg("kind")
              .long_name("kind")
              .value_name("KIND")
              .value_enum(agent_kind_values())
              .help("Agent kind (default: the host's only agent)"));
}

Parsed<AgentRef> agent_ref_from_matches(const Matches& m) {
  auto host = m.text("host");
  if (!host) return parse_fail(host.error());
  return AgentRef{*host, m.optional_choice<types::AgentKind>("kind")};
}

void diagnostics_command_augment(Command& cmd) {
  cmd.subcommand(Command("request")
                     .about("Ask the Elastic Agent on HOST for a bundle (REQUEST_DIAGNOSTICS)")
                     .arg(host_arg())
                     .arg(Arg("cpu").long_name("cpu").flag().help("Add a CPU profile")));
  cmd.subcommand(
      Command("list").about("Requests and bundles of the Elastic Agent on HOST").arg(host_arg()));
  cmd.subcommand(
      Command("download")
          .about("Download a ready bundle (secret-admin; recorded as a secret delivery)")
          .arg(host_arg())
          .arg(Arg("action").value_name("ACTION").name().required().help("The request's action id"))
          .arg(Arg("out").long_name("out").value_name("OUT").path().help(
              "Output file (default: the bundle's name)")));
}

Parsed<DiagnosticsCommand> diagnostics_command_from_matches(const Matches& matches) {
  const SubcommandMatches* sub = matches.subcommand();
  if (!sub) return parse_fail(ParseError::missing_subcommand());
  const Matches& m = sub->matches;
  auto host = m.text("host");
  if (sub->name == "request") {
    if (!host) return parse_fail(host.error());
    auto cpu = m.flag("cpu");
    if (!cpu) return parse_fail(cpu.error());
    return DiagnosticsCommand{DiagnosticsRequest{*host, *cpu}};
  }
  if (sub->name == "list") {
    if (!host) return parse_fail(host.error());
    return DiagnosticsCommand{DiagnosticsList{*host}};
  }
  if (sub->name == "download") {
    if (!host) return parse_fail(host.error());
    auto action = m.text("action");
    if (!action) return parse_fail(action.error());
    return DiagnosticsCommand{DiagnosticsDownload{*host, *action, m.optional_path("out")}};
  }
  return parse_fail(ParseError::unrecognized_subcommand(sub->name));
}

}  // namespace ov::cli
