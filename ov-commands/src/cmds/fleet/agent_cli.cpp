// The command line of `agent`: sixteen subcommands, fourteen of which name their agent instance
// with HOST and --kind.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cli/value_lists.hpp"
#include "ov/commands/cmds/fleet/agent_args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::cli {
namespace {

// The about texts of the subcommands, in definition order.
constexpr const char* about_show =
    "Health, sync and reason, desired/served/applied, flags, identity";
constexpr const char* about_config = "A rendered config of the agent";
constexpr const char* about_pipeline =
    "Configuration graph of a Vector, Telegraf, Logstash or Elastic Agent instance and its "
    "runtime history";
constexpr const char* about_live =
    "The components a pod enrolled through a connector runs, with counters, from its API";
constexpr const char* about_tap =
    "Sample the events of a Vector, Logstash or Telegraf agent (or a pod enrolled through a "
    "connector), redacted; prints them as JSON lines";
constexpr const char* about_restart = "Restart the pod of an agent enrolled through a connector";
constexpr const char* about_logs = "Heartbeat logs, or component and unit state for Elastic Agent";
constexpr const char* about_events = "Status transitions";
constexpr const char* about_approve =
    "Approve a pending enrollment, optionally setting manual labels";
constexpr const char* about_quarantine = "Stop config and secret delivery";
constexpr const char* about_release = "Resume config and secret delivery";
constexpr const char* about_action =
    "Queue an action (Elastic Agent), e.g. settings log_level=debug";
constexpr const char* about_diagnostics = "Elastic Agent diagnostics bundles";
constexpr const char* about_revoke_credential = "Force re-enrollment";
constexpr const char* about_forget = "Forget the instance";
constexpr const char* about_enroll = "Enroll this machine and write the env file";

// The choices of pipeline's --which, built once on first use and kept for the program's life. The
// default "applied" given in pipeline_command must stay among them.
const std::vector<std::string>& which_values() {
  static const std::vector<std::string> values = {"applied", "served", "desired"};
  return values;
}

// A one-agent subcommand: HOST and --kind first, then its own arguments.
Command one_agent(const char* name, const char* about) {
  Command cmd(name);
  agent_ref_augment(cmd);
  cmd.about(about);
  return cmd;
}

Command config_command() {
  // The three flags share the group "which". read_config passes each flag on, and config_which
  // then checks served, then applied, else desired, so with no flag the desired config is fetched.
  Command cmd = one_agent("config", about_config);
  cmd.arg(flag("desired", "desired").group("which"));
  cmd.arg(flag("served", "served").group("which"));
  cmd.arg(flag("applied", "applied").group("which"));
  return cmd;
}

Command pipeline_command() {
  Command cmd = one_agent("pipeline", about_pipeline);
  // Unlike config, pipeline takes the choice as one option with a fixed list and defaults to the
  // applied configuration.
  cmd.arg(
      option("which", "which", "WHICH").possible_values(which_values()).default_value("applied"));
  cmd.arg(option("measure", "measure", "MEASURE")
              .possible_values(pipeline_measure_values())
              .default_value("received"));
  // Bounded as an unsigned 32-bit integer from 5 to 60, matching read_pipeline's
  // integer<std::uint32_t>; the default 15 lies inside the range.
  cmd.arg(option("minutes", "minutes", "MINUTES")
              .integer_range(IntWidth::u32, 5, 60)
              .default_value("15"));
  return cmd;
}

Command tap_command() {
  Command cmd = one_agent("tap", about_tap);
  // Both --of and --into are appendable, so each may be given several times. read_tap collects
  // them as lists with r.texts, and an absent option yields whatever r.texts returns for no
  // values.
  cmd.arg(option("outputs", "of", "OUTPUTS")
              .name()
              .append()
              .help("Sample the output of this component (a Vector named output, route.keep; a "
                    "Logstash input or filter; a Telegraf input); globs allowed (repeatable)"));
  cmd.arg(option("inputs", "into", "INPUTS")
              .name()
              .append()
              .help("Sample what flows into this component instead (Logstash: an output; "
                    "repeatable)"));
  // Limit and interval carry both a range and a default (5 within 1..100, 500 within 100..10000),
  // so read_tap can always read them as plain integers.
  cmd.arg(option("limit", "limit", "LIMIT")
              .integer_range(IntWidth::u32, 1, 100)
              .default_value("5")
              .help("Events per interval (and pod)"));
  cmd.arg(option("interval_ms", "interval-ms", "INTERVAL_MS")
              .integer_range(IntWidth::u32, 100, 10000)
              .default_value("500"));
  // Seconds and max-events get only an unsigned 32-bit width and no range here. Max-events has no
  // default, which is why read_tap reads it with optional_integer and tap_request sends null when
  // it is absent.
  cmd.arg(option("seconds", "seconds", "SECONDS")
              .integer(IntWidth::u32)
              .default_value("10")
              .help("Duration; at most tap.maxSeconds of the kind's Settings"));
  cmd.arg(option("max_events", "max-events", "MAX_EVENTS")
              .integer(IntWidth::u32)
              .help("Events kept; at most tap.maxEvents"));
  return cmd;
}

Command logs_command() {
  Command cmd = one_agent("logs", about_logs);
  // Level has neither a default nor required(), so read_logs reads it with optional_text.
  cmd.arg(option("level", "level", "LEVEL").name());
  return cmd;
}

Command approve_command() {
  Command cmd = one_agent("approve", about_approve);
  // Labels are an optional positional list; when given, at least one value is needed, and each is
  // parsed as KEY=VALUE only when the approve runs.
  cmd.arg(positional("labels", "LABELS").num_args(1, unbounded).help("KEY=VALUE manual labels"));
  return cmd;
}

Command quarantine_command() {
  Command cmd = one_agent("quarantine", about_quarantine);
  // Marked required, so read_quarantine can read the reason with r.text and no missing case.
  cmd.arg(option("reason", "reason", "REASON").required());
  return cmd;
}

Command action_command() {
  Command cmd = one_agent("action", about_action);
  // ACTION is the first positional after HOST and is required. The trailing DATA values are parsed
  // as KEY=VALUE later by action_body.
  cmd.arg(positional("action", "ACTION")
              .name()
              .required()
              .help("settings, or upgrade (a retry, without data)"));
  cmd.arg(positional("data", "DATA").num_args(1, unbounded).help("KEY=VALUE data"));
  return cmd;
}

Command diagnostics_command() {
  // Diagnostics is not built with one_agent: it takes no HOST or --kind at this level and must be
  // followed by one of its own subcommands, whose arguments diagnostics_command_augment adds.
  Command cmd("diagnostics");
  cmd.requires_subcommand();
  diagnostics_command_augment(cmd);
  cmd.about(about_diagnostics);
  return cmd;
}

Command enroll_command() {
  // Enroll also skips one_agent, since it enrolls this machine rather than naming an agent; its
  // arguments come from enroll_args_augment.
  Command cmd("enroll");
  enroll_args_augment(cmd);
  cmd.about(about_enroll);
  return cmd;
}

// --- Readers of the alternatives ---

template <class Alternative>
Parsed<AgentCommand> read_ref_only(const Matches& matches) {
  // Serves every subcommand whose only arguments are HOST and --kind. A failed reference becomes
  // the parse failure, and the alternative type is chosen by the template argument.
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  return AgentCommand{Alternative{std::move(*ref)}};
}

Parsed<AgentCommand> read_config(const Matches& matches) {
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  // The remaining fields are read through a RecordReader, and the built command passes through
  // r.finish before it is returned.
  RecordReader r(matches);
  AgentConfig config{std::move(*ref), r.flag("desired"), r.flag("served"), r.flag("applied")};
  return r.finish(AgentCommand{std::move(config)});
}

Parsed<AgentCommand> read_pipeline(const Matches& matches) {
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  RecordReader r(matches);
  AgentPipeline pipeline{std::move(*ref), r.text("which"), r.text("measure"),
                         r.integer<std::uint32_t>("minutes")};
  return r.finish(AgentCommand{std::move(pipeline)});
}

Parsed<AgentCommand> read_tap(const Matches& matches) {
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  RecordReader r(matches);
  AgentTap tap{std::move(*ref),
               r.texts("outputs"),
               r.texts("inputs"),
               r.integer<std::uint32_t>("limit"),
               r.integer<std::uint32_t>("interval_ms"),
               r.integer<std::uint32_t>("seconds"),
               r.optional_integer<std::uint32_t>("max_events")};
  return r.finish(AgentCommand{std::move(tap)});
}

Parsed<AgentCommand> read_logs(const Matches& matches) {
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  // Logs and approve read matches directly rather than through a RecordReader and finish.
  return AgentCommand{AgentLogs{std::move(*ref), matches.optional_text("level")}};
}

Parsed<AgentCommand> read_approve(const Matches& matches) {
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  return AgentCommand{AgentApprove{std::move(*ref), matches.texts("labels")}};
}

Parsed<AgentCommand> read_quarantine(const Matches& matches) {
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  RecordReader r(matches);
  AgentQuarantine quarantine{std::move(*ref), r.text("reason")};
  return r.finish(AgentCommand{std::move(quarantine)});
}

Parsed<AgentCommand> read_action(const Matches& matches) {
  auto ref = agent_ref_from_matches(matches);
  if (!ref) return parse_fail(std::move(ref.error()));
  RecordReader r(matches);
  AgentAction action{std::move(*ref), r.text("action"), r.texts("data")};
  return r.finish(AgentCommand{std::move(action)});
}

Parsed<AgentCommand> read_diagnostics(const Matches& matches) {
  // A failure in the diagnostics subcommand's own arguments is passed up unchanged as this
  // command's parse failure.
  auto command = diagnostics_command_from_matches(matches);
  if (!command) return parse_fail(std::move(command.error()));
  return AgentCommand{AgentDiagnostics{std::move(*command)}};
}

Parsed<AgentCommand> read_enroll(const Matches& matches) {
  auto args = enroll_args_from_matches(matches);
  if (!args) return parse_fail(std::move(args.error()));
  return AgentCommand{AgentEnroll{std::move(*args)}};
}

}  // namespace

void agent_command_augment(Command& cmd) {
  // Subcommands are registered in the order of the about texts. The twelve built with one_agent or
  // its wrappers name an agent with HOST and --kind; diagnostics and enroll do not.
  cmd.requires_subcommand();
  cmd.subcommand(one_agent("show", about_show));
  cmd.subcommand(config_command());
  cmd.subcommand(pipeline_command());
  cmd.subcommand(one_agent("live", about_live));
  cmd.subcommand(tap_command());
  cmd.subcommand(one_agent("restart", about_restart));
  cmd.subcommand(logs_command());
  cmd.subcommand(one_agent("events", about_events));
  cmd.subcommand(approve_command());
  cmd.subcommand(quarantine_command());
  cmd.subcommand(one_agent("release", about_release));
  cmd.subcommand(action_command());
  cmd.subcommand(diagnostics_command());
  cmd.subcommand(one_agent("revoke-credential", about_revoke_credential));
  cmd.subcommand(one_agent("forget", about_forget));
  cmd.subcommand(enroll_command());
}

Parsed<AgentCommand> agent_command_from_matches(const Matches& matches) {
  // Each key mirrors a name registered in agent_command_augment, spelled identically (for example
  // "revoke-credential"). The seven ref-only subcommands share read_ref_only and differ only in
  // the alternative type they build.
  return read_subcommand<AgentCommand>(
      matches, {
                   {"show", read_ref_only<AgentShow>},
                   {"config", read_config},
                   {"pipeline", read_pipeline},
                   {"live", read_ref_only<AgentLive>},
                   {"tap", read_tap},
                   {"restart", read_ref_only<AgentRestart>},
                   {"logs", read_logs},
                   {"events", read_ref_only<AgentEvents>},
                   {"approve", read_approve},
                   {"quarantine", read_quarantine},
                   {"release", read_ref_only<AgentRelease>},
                   {"action", read_action},
                   {"diagnostics", read_diagnostics},
                   {"revoke-credential", read_ref_only<AgentRevokeCredential>},
                   {"forget", read_ref_only<AgentForget>},
                   {"enroll", read_enroll},
               });
}

}  // namespace ov::cli
