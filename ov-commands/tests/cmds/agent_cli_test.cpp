// The command line of `agent`, `agent enroll`, `hosts` and `host`: relations, value lists,
// integer ranges and the records the readers give.

#include <gtest/gtest.h>

#include "cli_parse.hpp"
#include "ov/commands/cmds/fleet/agent_args.hpp"
#include "ov/commands/cmds/fleet/host_args.hpp"

namespace ov::cli {
namespace {

using testing::expect_outcomes;
using testing::parse_line;
using testing::parsed_alt;
using testing::parsed_as;
using testing::ScopedEnv;
using K = ParseErrorKind;

// Every range here is inclusive at both ends, as each boundary pair shows. --minutes accepts 5 and
// 60 but not 4 or 61. --limit spans 1..=100 and --interval-ms spans 100..=10000. --seconds and
// --max-events span the whole unsigned 32-bit range, so 4294967296 (2^32) and -1 both fail. Zero
// is accepted for those two, and each error text names the value and its range.
TEST(AgentCommandLine, RelationsListsAndRanges) {
  // --served, --applied and --desired exclude one another pairwise. A single-valued option given
  // twice, as with --limit 5 then --limit 6, is a conflict rather than last-wins. "Applied",
  // "bytes" and the kind "elastic" are refused as values. An extra positional after the host, or
  // after an enroll kind, is an unknown argument, and "inspect" is not a subcommand.
  expect_outcomes({
      {{"agent", "config", "h"}, {}},
      {{"agent", "config", "h", "--served", "--applied"}, K::argument_conflict},
      {{"agent", "config", "h", "--desired", "--served"}, K::argument_conflict},
      {{"agent", "pipeline", "h", "--minutes", "5"}, {}},
      {{"agent", "pipeline", "h", "--minutes", "60"}, {}},
      {{"agent", "pipeline", "h", "--minutes", "4"}, K::invalid_value, "4 is not in 5..=60"},
      {{"agent", "pipeline", "h", "--minutes", "61"}, K::invalid_value, "61 is not in 5..=60"},
      {{"agent", "pipeline", "h", "--which", "Applied"}, K::invalid_value},
      {{"agent", "pipeline", "h", "--measure", "utilization"}, {}},
      {{"agent", "pipeline", "h", "--measure", "bytes"}, K::invalid_value},
      {{"agent", "tap", "h", "--limit", "0"}, K::invalid_value, "0 is not in 1..=100"},
      {{"agent", "tap", "h", "--limit", "101"}, K::invalid_value, "101 is not in 1..=100"},
      {{"agent", "tap", "h", "--interval-ms", "99"}, K::invalid_value, "99 is not in 100..=10000"},
      {{"agent", "tap", "h", "--interval-ms", "10000"}, {}},
      {{"agent", "tap", "h", "--seconds", "0", "--max-events", "0"}, {}},
      {{"agent", "tap", "h", "--seconds", "4294967296"},
       K::invalid_value,
       "4294967296 is not in 0..=4294967295"},
      {{"agent", "tap", "h", "--max-events=-1"}, K::invalid_value, "-1 is not in 0..=4294967295"},
      {{"agent", "tap", "h", "--limit", "5", "--limit", "6"}, K::argument_conflict},
      {{"agent", "show"}, K::missing_required_argument},
      {{"agent", "show", "h", "--kind", "elastic"}, K::invalid_value},
      {{"agent", "show", "h", "extra"}, K::unknown_argument},
      {{"agent", "action", "h"}, K::missing_required_argument},
      {{"agent", "quarantine", "h"}, K::missing_required_argument},
      {{"agent", "diagnostics"}, K::display_help_on_missing},
      {{"agent"}, K::display_help_on_missing},
      {{"agent", "enroll", "telegraf", "h", "--token", "t"}, K::unknown_argument},
      {{"agent", "inspect", "h"}, K::invalid_subcommand},
  });
}

// With no view flag, all three booleans stay false. config_which, in the handler tests, later
// turns that all-false state into the desired view.
TEST(AgentCommandLine, ConfigFlagsAndPipelineDefaults) {
  auto none = parsed_alt<AgentCommand, AgentConfig>({"agent", "config", "h"});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->desired || none->served || none->applied);
  auto served = parsed_alt<AgentCommand, AgentConfig>({"agent", "config", "h", "--served"});
  ASSERT_TRUE(served);
  EXPECT_TRUE(served->served);
  EXPECT_FALSE(served->desired || served->applied);

  // A pipeline given only a host gets the parser's defaults: which "applied", measure "received"
  // and minutes 15. 15 lies inside the 5..=60 range checked above, and pipeline_path turns these
  // same defaults into its query.
  auto pipeline = parsed_alt<AgentCommand, AgentPipeline>({"agent", "pipeline", "web-1"});
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(pipeline->agent.host, "web-1");
  EXPECT_EQ(pipeline->which, "applied");
  EXPECT_EQ(pipeline->measure, "received");
  EXPECT_EQ(pipeline->minutes, 15u);
}

TEST(AgentCommandLine, TapDefaultsAndRepeatedComponents) {
  // The tap defaults are limit 5, interval 500 ms and 10 seconds, each inside its range.
  // max_events is optional and absent by default rather than 0, since 0 is a value that can be
  // given and parses.
  auto tap = parsed_alt<AgentCommand, AgentTap>({"agent", "tap", "h"});
  ASSERT_TRUE(tap);
  EXPECT_TRUE(tap->outputs.empty());
  EXPECT_TRUE(tap->inputs.empty());
  EXPECT_EQ(tap->limit, 5u);
  EXPECT_EQ(tap->interval_ms, 500u);
  EXPECT_EQ(tap->seconds, 10u);
  EXPECT_FALSE(tap->max_events);

  // A comma stays inside its value: no delimiter splits --of.
  auto given = parsed_alt<AgentCommand, AgentTap>({"agent", "tap", "h", "--of", "route.keep",
                                                   "--into", "out", "--of", "a,b", "--max-events",
                                                   "7", "--kind", "vector"});
  ASSERT_TRUE(given);
  // --of fills outputs and --into fills inputs. Both repeat and keep their order, and --kind lands
  // on agent.kind.
  EXPECT_EQ(given->outputs, (std::vector<std::string>{"route.keep", "a,b"}));
  EXPECT_EQ(given->inputs, (std::vector<std::string>{"out"}));
  EXPECT_EQ(given->max_events, 7u);
  EXPECT_EQ(given->agent.kind, types::AgentKind::Vector);
}

TEST(AgentCommandLine, PositionalListsAndTexts) {
  // approve with no extra words has an empty label list. The words that follow the host are taken
  // as labels verbatim, with or without '='.
  auto approve = parsed_alt<AgentCommand, AgentApprove>({"agent", "approve", "h"});
  ASSERT_TRUE(approve);
  EXPECT_TRUE(approve->labels.empty());
  auto labelled =
      parsed_alt<AgentCommand, AgentApprove>({"agent", "approve", "h", "team=ops", "odd"});
  ASSERT_TRUE(labelled);
  EXPECT_EQ(labelled->labels, (std::vector<std::string>{"team=ops", "odd"}));

  // The first word after the host is the action name, and any further words go to data unsplit.
  // Turning them into KEY=VALUE pairs happens later, in action_body.
  auto upgrade = parsed_alt<AgentCommand, AgentAction>({"agent", "action", "h", "upgrade"});
  ASSERT_TRUE(upgrade);
  EXPECT_EQ(upgrade->action, "upgrade");
  EXPECT_TRUE(upgrade->data.empty());
  auto settings = parsed_alt<AgentCommand, AgentAction>(
      {"agent", "action", "h", "settings", "log_level=debug", "x=1"});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->data, (std::vector<std::string>{"log_level=debug", "x=1"}));

  // --level is kept exactly as typed, uppercase and all, with no choice list checked here.
  auto logs = parsed_alt<AgentCommand, AgentLogs>({"agent", "logs", "h", "--level", "WARN"});
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->level, "WARN");
  auto quarantine = parsed_alt<AgentCommand, AgentQuarantine>(
      {"agent", "quarantine", "h", "--reason", "leaking"});
  ASSERT_TRUE(quarantine);
  EXPECT_EQ(quarantine->reason, "leaking");

  // forget with only a host leaves the agent kind absent.
  auto forget = parsed_alt<AgentCommand, AgentForget>({"agent", "forget", "h"});
  ASSERT_TRUE(forget);
  EXPECT_EQ(forget->agent.host, "h");
  EXPECT_FALSE(forget->agent.kind);

  // diagnostics is a nested group, so the request alternative is checked before its --cpu flag is
  // read.
  auto request =
      parsed_alt<AgentCommand, AgentDiagnostics>({"agent", "diagnostics", "request", "h", "--cpu"});
  ASSERT_TRUE(request);
  ASSERT_TRUE(std::holds_alternative<DiagnosticsRequest>(request->command));
  EXPECT_TRUE(std::get<DiagnosticsRequest>(request->command).cpu);
}

// The ScopedEnv in braces sets the token variable only for that block. Inside it, --token on the
// command line wins over the environment value. After the block the variable is unset, and the
// same line without --token fails for lack of the token.
TEST(EnrollCommandLine, TokenFromTheEnvironmentOrTheCommandLine) {
  {
    ScopedEnv token("ORVELLE_ENROLLMENT_TOKEN", "ove_from_env");
    auto from_env = parsed_alt<AgentCommand, AgentEnroll>({"agent", "enroll", "telegraf"});
    ASSERT_TRUE(from_env);
    EXPECT_EQ(from_env->args.token, "ove_from_env");
    auto given = parsed_alt<AgentCommand, AgentEnroll>(
        {"agent", "enroll", "vector", "--token", "ove_given"});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->args.token, "ove_given");
    EXPECT_EQ(given->args.agent, EnrollAgentKind::vector);
  }
  ScopedEnv no_token("ORVELLE_ENROLLMENT_TOKEN", std::nullopt);
  expect_outcomes({{{"agent", "enroll", "telegraf"}, K::missing_required_argument, "--token"}});
}

// The token variable is unset, so no result depends on the caller's environment, and every line
// passes the token as --token=value. The agent kind must come from the fixed list named in the
// error, and --format must be lowercase. --cert and --key require each other, --reuse requires
// --out, --out may not be empty, and --beyla takes no value.
TEST(EnrollCommandLine, KindsFormatsAndRequirements) {
  ScopedEnv no_token("ORVELLE_ENROLLMENT_TOKEN", std::nullopt);
  const std::string t = "--token=ove_x";
  expect_outcomes({
      {{"agent", "enroll", "elastic-agent", t},
       K::invalid_value,
       "telegraf, vector, logstash, alloy, orvelle-agent"},
      {{"agent", "enroll", "Telegraf", t}, K::invalid_value},
      {{"agent", "enroll", "orvelle-agent", t}, {}},
      {{"agent", "enroll", "telegraf", t, "--format", "PLIST"}, K::invalid_value},
      {{"agent", "enroll", "telegraf", t, "--format", "plist"}, {}},
      {{"agent", "enroll", "telegraf", t, "--cert", "c.pem", "--key", "k.pem"}, {}},
      {{"agent", "enroll", "telegraf", t, "--cert", "c.pem"}, K::missing_required_argument},
      {{"agent", "enroll", "telegraf", t, "--key", "k.pem"}, K::missing_required_argument},
      {{"agent", "enroll", "telegraf", t, "--reuse"}, K::missing_required_argument},
      {{"agent", "enroll", "telegraf", t, "--reuse", "--out", "orvelle.env"}, {}},
      {{"agent", "enroll", "telegraf", t, "--out", ""}, K::invalid_value},
      {{"agent", "enroll", "telegraf", t, "--beyla=yes"}, K::too_many_values},
  });
}

// Both environment variables are unset, so neither the token nor the agent URL is picked up
// implicitly. Without options, root defaults to "/", reuse and beyla are false, and every other
// option stays absent.
TEST(EnrollCommandLine, DefaultsAndAbsentOptions) {
  ScopedEnv no_token("ORVELLE_ENROLLMENT_TOKEN", std::nullopt);
  ScopedEnv no_url("ORVELLECTL_AGENT_URL", std::nullopt);
  auto plain =
      parsed_alt<AgentCommand, AgentEnroll>({"agent", "enroll", "alloy", "--token", "ove_x"});
  ASSERT_TRUE(plain);
  const EnrollArgs& args = plain->args;
  EXPECT_EQ(args.agent, EnrollAgentKind::alloy);
  EXPECT_EQ(args.root, std::filesystem::path("/"));
  EXPECT_FALSE(args.reuse);
  EXPECT_FALSE(args.beyla);
  EXPECT_FALSE(args.out || args.format || args.telegraf_bin || args.hostname || args.agent_url ||
               args.cert || args.key || args.ca_cert);

  // Every enroll option is given at once, and each must reach its own field unchanged. The agent
  // URL keeps its port, and the paths keep their text.
  auto full = parsed_alt<AgentCommand, AgentEnroll>(
      {"agent",         "enroll",     "telegraf", "--token",     "ove_x",          "--format",
       "plist",         "--out",      "t.plist",  "--reuse",     "--root",         "/srv",
       "--beyla",       "--hostname", "web-1",    "--agent-url", "https://a:8444", "--telegraf-bin",
       "/bin/telegraf", "--ca-cert",  "ca.pem"});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->args.format, EnrollFormat::plist);
  EXPECT_EQ(full->args.out, std::filesystem::path("t.plist"));
  EXPECT_TRUE(full->args.reuse);
  EXPECT_TRUE(full->args.beyla);
  EXPECT_EQ(full->args.root, std::filesystem::path("/srv"));
  EXPECT_EQ(full->args.hostname, "web-1");
  EXPECT_EQ(full->args.agent_url, "https://a:8444");
  EXPECT_EQ(full->args.telegraf_bin, "/bin/telegraf");
  EXPECT_EQ(full->args.ca_cert, "ca.pem");
}

// Help arrives as a parse error of kind display_help that carries the text. The token variable is
// named but its value never appears, while the agent URL variable is shown together with its
// current value.
TEST(EnrollCommandLine, HelpNeverShowsTheTokenButShowsTheAgentUrl) {
  ScopedEnv token("ORVELLE_ENROLLMENT_TOKEN", "ove_very_secret_value");
  ScopedEnv url("ORVELLECTL_AGENT_URL", "https://agents.example:8444");
  auto help = parse_line({"agent", "enroll", "--help"});
  ASSERT_FALSE(help);
  ASSERT_EQ(help.error().kind(), K::display_help);
  const std::string& text = help.error().text();
  EXPECT_NE(text.find("ORVELLE_ENROLLMENT_TOKEN"), std::string::npos) << text;
  EXPECT_EQ(text.find("ove_very_secret_value"), std::string::npos) << text;
  EXPECT_NE(text.find("ORVELLECTL_AGENT_URL=https://agents.example:8444"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Enrollment token (ove_…)"), std::string::npos) << text;
}

// host owner needs --selector plus one of --team or --none, which exclude each other, and --none
// takes no value. set-availability needs one of the lowercase choices. hosts --kind accepts any
// text, such as "mainframe", which agent --kind refuses.
TEST(HostCommandLine, RelationsAndLists) {
  expect_outcomes({
      {{"host"}, K::display_help_on_missing},
      {{"host", "label", "h"}, K::missing_required_argument},
      {{"host", "owner", "--team", "ops"}, K::missing_required_argument},
      {{"host", "owner", "--selector", "a=b"}, K::missing_required_argument},
      {{"host", "owner", "--selector", "a=b", "--team", "ops", "--none"}, K::argument_conflict},
      {{"host", "owner", "--selector", "a=b", "--none=x"}, K::too_many_values},
      {{"host", "set-availability", "h", "ALWAYS_ON"}, K::invalid_value},
      {{"host", "set-availability", "h", "intermittent"}, {}},
      {{"host", "set-availability", "h"}, K::missing_required_argument},
      {{"hosts", "--kind", "mainframe"}, {}},
  });
}

TEST(HostCommandLine, Records) {
  // hosts with no options leaves selector, kind and sort all absent. A leading '-' in --sort stays
  // part of the value and is not read as an option.
  auto hosts = parsed_as<HostsArgs>({"hosts"});
  ASSERT_TRUE(hosts);
  EXPECT_FALSE(hosts->selector || hosts->kind || hosts->sort);
  auto sorted = parsed_as<HostsArgs>({"hosts", "--sort", "-last_seen_at", "--selector", "a=b"});
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->sort, "-last_seen_at");
  EXPECT_EQ(sorted->selector, "a=b");

  // The words after the host are kept as text. Both the KEY=VALUE form and the KEY- form are
  // turned into edits later, by label_edits.
  auto label = parsed_alt<HostCommand, HostLabel>({"host", "label", "h", "KEY=VALUE", "KEY-"});
  ASSERT_TRUE(label);
  EXPECT_EQ(label->host, "h");
  EXPECT_EQ(label->labels, (std::vector<std::string>{"KEY=VALUE", "KEY-"}));

  // --none sets none and leaves team absent. With --team given, none stays false.
  auto clear = parsed_alt<HostCommand, HostOwner>({"host", "owner", "--selector", "a=b", "--none"});
  ASSERT_TRUE(clear);
  EXPECT_FALSE(clear->team);
  EXPECT_TRUE(clear->none);
  auto set =
      parsed_alt<HostCommand, HostOwner>({"host", "owner", "--selector", "a", "--team", "ops"});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->team, "ops");
  EXPECT_FALSE(set->none);

  auto availability =
      parsed_alt<HostCommand, HostSetAvailability>({"host", "set-availability", "h", "always_on"});
  ASSERT_TRUE(availability);
  EXPECT_EQ(availability->availability, "always_on");
  auto show = parsed_alt<HostCommand, HostShow>({"host", "show", "h"});
  ASSERT_TRUE(show);
  EXPECT_EQ(show->host, "h");
}

}  // namespace
}  // namespace ov::cli
