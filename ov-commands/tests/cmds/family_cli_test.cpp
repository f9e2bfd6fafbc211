// The families' command lines read through the whole program definition, as the entry does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"

namespace ov::cli {
namespace {

// The program name is prepended as argv[0], and the words are parsed against the full program
// definition. Parse errors and conversion errors both come back as the Parsed error.
Parsed<Cli> read(std::vector<std::string> words) {
  Command cmd = command();
  words.insert(words.begin(), "orvellectl");
  auto m = parse(cmd, words);
  if (!m) return parse_fail(m.error());
  return cli_from_matches(*m);
}

// Adds expectation failures when the line is refused or yields another command type. It then
// returns a default T so the caller's checks fail on defaults instead of throwing from std::get.
template <class T>
T read_as(std::vector<std::string> words) {
  std::string joined;
  for (const auto& w : words) joined += w + " ";
  auto cli = read(std::move(words));
  EXPECT_TRUE(cli.has_value()) << joined << "\n" << (cli ? "" : cli.error().text());
  if (!cli) return T{};
  EXPECT_TRUE(std::holds_alternative<T>(cli->command)) << joined;
  if (!std::holds_alternative<T>(cli->command)) return T{};
  return std::get<T>(cli->command);
}

// The exit code and kind of a refused command line.
ParseErrorKind refused(std::vector<std::string> words) {
  std::string joined;
  for (const auto& w : words) joined += w + " ";
  auto cli = read(std::move(words));
  EXPECT_FALSE(cli.has_value()) << joined;
  // A line that is wrongly accepted reports display_help, which none of the callers expect, so
  // their comparison fails as well.
  return cli ? ParseErrorKind::display_help : cli.error().kind();
}

// Global options are accepted before or after the subcommand, and in the attached --output=json
// form.
TEST(ProgramCli, GlobalOptionsAnywhere) {
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"status", "-o", "json"}, {"-o", "json", "status"}, {"--output=json", "status"}}) {
    auto cli = read(words);
    ASSERT_TRUE(cli.has_value());
    EXPECT_EQ(cli->global.output, OutputFormat::json);
  }
  auto plain = read({"status"});
  ASSERT_TRUE(plain.has_value());
  // With no global options, output is table, no_wait is off, and path names the subcommand chain.
  EXPECT_EQ(plain->global.output, OutputFormat::table);
  EXPECT_FALSE(plain->global.no_wait);
  EXPECT_TRUE(std::holds_alternative<Status>(plain->command));
  EXPECT_EQ(plain->path, "status");

  // Global options still apply after a nested subcommand and its positional argument; path joins
  // the subcommand names with a space.
  auto nested = read({"rollout", "pause", "RO-7", "--no-wait", "--context", "staging"});
  ASSERT_TRUE(nested.has_value());
  EXPECT_TRUE(nested->global.no_wait);
  EXPECT_EQ(nested->global.context, "staging");
  EXPECT_EQ(nested->path, "rollout pause");
}

TEST(ProgramCli, WorkingCopyCommands) {
  auto pull = std::get<PullArgs>(read_as<SpecCommand>({"spec", "pull", "out", "--revision", "12"}));
  EXPECT_EQ(pull.dir, std::filesystem::path("out"));
  EXPECT_EQ(pull.revision, 12u);
  auto bare = std::get<PullArgs>(read_as<SpecCommand>({"spec", "pull"}));
  EXPECT_FALSE(bare.dir);
  EXPECT_FALSE(bare.revision);

  // The log limit defaults to 20. It accepts 0 and the largest 64-bit unsigned value.
  EXPECT_EQ(read_as<LogArgs>({"log"}).limit, 20u);
  EXPECT_EQ(read_as<LogArgs>({"log", "--limit", "0"}).limit, 0u);
  EXPECT_EQ(read_as<LogArgs>({"log", "--limit", "18446744073709551615"}).limit,
            18446744073709551615u);
  auto diff = read_as<DiffArgs>({"diff", "a", "b", "c"});
  EXPECT_EQ(diff.paths, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(diff.stat);
  EXPECT_EQ(read_as<ValidateArgs>({"validate"}).paths.size(), 0u);
  EXPECT_EQ(read_as<ValidateArgs>({"validate", "a.toml", "b.toml"}).paths,
            (std::vector<std::string>{"a.toml", "b.toml"}));
  auto restore = read_as<RestoreArgs>({"restore", "--revision", "7", "x", "y"});
  EXPECT_EQ(restore.revision, 7u);
  EXPECT_EQ(restore.paths.size(), 2u);

  // restore needs both --revision and at least one path. paths is positional only, so "--paths" is
  // an unknown argument.
  EXPECT_EQ(refused({"restore", "--revision", "7"}), ParseErrorKind::missing_required_argument);
  EXPECT_EQ(refused({"restore", "x"}), ParseErrorKind::missing_required_argument);
  EXPECT_EQ(refused({"validate", "--paths"}), ParseErrorKind::unknown_argument);
  EXPECT_EQ(refused({"rebase", "x"}), ParseErrorKind::unknown_argument);
  // A family word with no subcommand asks for help. An empty pull directory is refused as a value.
  EXPECT_EQ(refused({"spec"}), ParseErrorKind::display_help_on_missing);
  EXPECT_EQ(refused({"spec", "pull", ""}), ParseErrorKind::invalid_value);
}

TEST(ProgramCli, ChangesetCommands) {
  auto review = std::get<ChangesetReview>(read_as<ChangesetCommand>(
      {"changeset", "review", "12", "approve", "--as", "ops", "--as", "sre", "db"}));
  EXPECT_EQ(review.cs, "12");
  EXPECT_EQ(review.decision, ReviewDecision::approve);
  EXPECT_FALSE(review.message);
  EXPECT_EQ(review.acting_as, (std::vector<std::string>{"ops", "sre", "db"}));
  EXPECT_EQ(std::get<ChangesetReview>(
                read_as<ChangesetCommand>({"changeset", "review", "1", "comment", "-m", "hm"}))
                .decision,
            ReviewDecision::comment);

  auto submit =
      std::get<ChangesetSubmit>(read_as<ChangesetCommand>({"changeset", "submit", "-m", "x"}));
  EXPECT_EQ(submit.message, "x");
  EXPECT_FALSE(submit.external_ref);
  auto revert = std::get<ChangesetRevert>(
      read_as<ChangesetCommand>({"changeset", "revert", "41", "--message", "undo"}));
  EXPECT_EQ(revert.rev, 41u);
  auto list = std::get<ChangesetList>(read_as<ChangesetCommand>({"changeset", "list"}));
  EXPECT_FALSE(list.state);
  EXPECT_FALSE(list.mine || list.needs_review);
  EXPECT_TRUE(
      std::get<ChangesetMerge>(read_as<ChangesetCommand>({"changeset", "merge", "--rollout"}))
          .rollout);

  // Placed first, --as consumes "12" and "approve" as names, which leaves the change set and the
  // decision missing.
  EXPECT_EQ(refused({"changeset", "review", "--as", "ops", "12", "approve"}),
            ParseErrorKind::missing_required_argument);
  // Decisions must match exactly, with no case folding.
  EXPECT_EQ(refused({"changeset", "review", "12", "Approve"}), ParseErrorKind::invalid_value);
  // submit requires a message; --ref alone does not satisfy it.
  EXPECT_EQ(refused({"changeset", "submit", "--ref", "T-1"}),
            ParseErrorKind::missing_required_argument);
  EXPECT_EQ(refused({"changeset", "revert", "abc", "-m", "undo"}), ParseErrorKind::invalid_value);
}

TEST(ProgramCli, PreviewRolloutPinAndTargets) {
  auto render = read_as<RenderArgs>({"render", "web-1", "--kind", "vector", "--base"});
  EXPECT_EQ(render.host, "web-1");
  EXPECT_EQ(render.kind, types::AgentKind::Vector);
  EXPECT_TRUE(render.base);
  auto explain = read_as<ExplainArgs>({"explain", "h", "inputs.cpu"});
  EXPECT_EQ(explain.key, "inputs.cpu");
  EXPECT_FALSE(explain.kind);
  // --by values are split at commas and collected across occurrences, and duplicates are kept.
  EXPECT_EQ(read_as<ImpactArgs>({"impact", "--by", "owner,stage", "--by", "owner"}).by,
            (std::vector<std::string>{"owner", "stage", "owner"}));

  // The attached --to=-3 form lets a negative value through; "r12" is not a number and is refused.
  auto start = std::get<RolloutStart>(
      read_as<RolloutCommand>({"rollout", "start", "orvelle-agent", "--to=-3"}));
  EXPECT_EQ(start.kind, types::AgentKind::OrvelleAgent);
  EXPECT_EQ(start.to, -3);
  auto pause = std::get<RolloutPause>(read_as<RolloutCommand>({"rollout", "pause", "RO-7"}));
  EXPECT_EQ(pause.ro, "RO-7");
  EXPECT_FALSE(pause.reason);
  EXPECT_EQ(refused({"rollout", "start", "telegraf", "--to", "r12"}),
            ParseErrorKind::invalid_value);

  auto pin = std::get<PinCreate>(read_as<PinCommand>(
      {"pin", "create", "--revision", "5", "--reason", "", "--kind", "vector", "--kind", "alloy"}));
  EXPECT_EQ(pin.revision, 5);
  EXPECT_EQ(pin.kind, (std::vector{types::AgentKind::Vector, types::AgentKind::Alloy}));
  // --selector and --agent cannot be given together.
  EXPECT_EQ(refused({"pin", "create", "--revision", "5", "--reason", "r", "--selector", "a",
                     "--agent", "h"}),
            ParseErrorKind::argument_conflict);

  auto show =
      std::get<TargetsShow>(read_as<TargetsCommand>({"targets", "show", "set", "--q", "x"}));
  EXPECT_EQ(show.q, "x");
  auto diff = std::get<TargetsDiff>(
      read_as<TargetsCommand>({"targets", "diff", "set", "--against", "3", "--", "-2147483648"}));
  EXPECT_EQ(diff.version, -2147483648);
  EXPECT_EQ(diff.against, 3);
  EXPECT_EQ(refused({"targets", "diff", "set", "--", "2147483648"}), ParseErrorKind::invalid_value);
  EXPECT_TRUE(std::get<TargetsPush>(
                  read_as<TargetsCommand>({"targets", "push", "set", "f.csv", "--dry-run"}))
                  .dry_run);
}

TEST(ProgramCli, FleetViews) {
  auto agents = read_as<AgentsArgs>({"agents"});
  EXPECT_FALSE(agents.command);
  EXPECT_TRUE(agents.filter.kind.empty());
  EXPECT_FALSE(agents.sort);

  // --kind is split at commas and collected across occurrences, in order. --health keeps its text
  // unsplit, and --sort keeps the leading minus.
  auto kinds = read_as<AgentsArgs>({"agents", "--kind", "vector,telegraf", "--kind", "logstash",
                                    "--health", "a,b", "--sort", "-last_seen_at"});
  EXPECT_EQ(kinds.filter.kind, (std::vector{types::AgentKind::Vector, types::AgentKind::Telegraf,
                                            types::AgentKind::Logstash}));
  EXPECT_EQ(kinds.filter.health, "a,b");
  EXPECT_EQ(kinds.sort, "-last_seen_at");

  auto summary = read_as<AgentsArgs>(
      {"agents", "summary", "--by", "health,version", "--by", "stage", "--kind", "vector"});
  ASSERT_TRUE(summary.command);
  const auto& s = std::get<AgentsSummary>(*summary.command);
  EXPECT_EQ(s.by, (std::vector<std::string>{"health", "version", "stage"}));
  EXPECT_EQ(s.kind, types::AgentKind::Vector);

  // pipelines defaults to the errors measure, 60 minutes and a limit of 20.
  auto pipelines = read_as<AgentsArgs>({"agents", "pipelines"});
  ASSERT_TRUE(pipelines.command);
  const auto& p = std::get<AgentsPipelines>(*pipelines.command);
  EXPECT_EQ(p.measure, "errors");
  EXPECT_EQ(p.minutes, 60u);
  EXPECT_EQ(p.limit, 20u);
  EXPECT_FALSE(p.kind);

  // Kind names are lowercase only, and pipelines refuses alloy. It also refuses 1441 minutes, a
  // limit of 0 and a capitalised measure.
  EXPECT_EQ(refused({"agents", "--kind", "Vector"}), ParseErrorKind::invalid_value);
  EXPECT_EQ(refused({"agents", "pipelines", "--kind", "alloy"}), ParseErrorKind::invalid_value);
  EXPECT_EQ(refused({"agents", "pipelines", "--minutes", "1441"}), ParseErrorKind::invalid_value);
  EXPECT_EQ(refused({"agents", "pipelines", "--limit", "0"}), ParseErrorKind::invalid_value);
  EXPECT_EQ(refused({"agents", "pipelines", "--measure", "Errors"}), ParseErrorKind::invalid_value);
  // A second --selector conflicts with the first, and a filter before summary conflicts with the
  // subcommand. summary itself needs --by.
  EXPECT_EQ(refused({"agents", "--selector", "a", "--selector", "b"}),
            ParseErrorKind::argument_conflict);
  EXPECT_EQ(refused({"agents", "--kind", "vector", "summary"}), ParseErrorKind::argument_conflict);
  EXPECT_EQ(refused({"agents", "summary"}), ParseErrorKind::missing_required_argument);
}

TEST(ProgramCli, LoginContextAndCommands) {
  auto login = read_as<LoginArgs>({"login", "--server", "https://x.example"});
  EXPECT_EQ(login.server, "https://x.example");
  EXPECT_FALSE(login.name);
  EXPECT_EQ(refused({"login"}), ParseErrorKind::missing_required_argument);
  EXPECT_EQ(std::get<ContextUse>(read_as<ContextCommand>({"context", "use", "prod"})).name, "prod");
  EXPECT_EQ(refused({"context", "use"}), ParseErrorKind::missing_required_argument);
  EXPECT_EQ(refused({"context"}), ParseErrorKind::display_help_on_missing);
  auto both = read_as<CommandsArgs>({"commands", "--assistant", "--json"});
  EXPECT_TRUE(both.json && both.assistant);
  auto none = read_as<CommandsArgs>({"commands"});
  EXPECT_FALSE(none.json || none.assistant);
  EXPECT_TRUE(std::holds_alternative<admin::TenantCommand>(read({"tenant", "show"})->command));
  EXPECT_EQ(refused({"tenant"}), ParseErrorKind::display_help_on_missing);
  // Subcommand names must match exactly: a capitalised or hyphenated spelling is refused as an
  // invalid subcommand.
  EXPECT_EQ(refused({"Login"}), ParseErrorKind::invalid_subcommand);
  EXPECT_EQ(refused({"log-in"}), ParseErrorKind::invalid_subcommand);
}

// The per-family readers, given hand-built Matches, report the same errors the parser would. An
// empty match asks for a subcommand, and an unknown name is not recognised. log's reader needs
// limit present in the matches, since the default of 20 is not supplied here.
TEST(ProgramCli, ReadersReportWhatTheMatchesLack) {
  Matches empty;
  auto cs = changeset_command_from_matches(empty);
  ASSERT_FALSE(cs.has_value());
  EXPECT_EQ(cs.error().text(), "error: a subcommand is required but one was not provided\n");
  Matches unknown;
  unknown.set_subcommand("bogus", Matches{});
  auto targets = targets_command_from_matches(unknown);
  ASSERT_FALSE(targets.has_value());
  EXPECT_EQ(targets.error().text(), "error: the subcommand 'bogus' wasn't recognized\n");
  auto log = log_args_from_matches(empty);
  ASSERT_FALSE(log.has_value());
  EXPECT_EQ(log.error().text(), "error: the following required argument was not provided: limit\n");
  auto global = global_from_matches(empty);
  ASSERT_FALSE(global.has_value());
  EXPECT_EQ(global.error().kind(), ParseErrorKind::missing_required_argument);
}

}  // namespace
}  // namespace ov::cli
