// The parser's outcomes over a small definition that uses every kind of argument and relation.

#include "ov/commands/cli/parser.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace ov::cli {
namespace {

// Builds a new definition on every call, so what finalize or a parse does in one case cannot reach
// another. The root has two global options and needs a subcommand. run carries the value kinds and
// relations, list an unbounded positional, group a nested required subcommand, and agents an
// option that conflicts with its own subcommand.
Command sample() {
  Command root("prog");
  root.about("A sample program").version("1.2.3");
  // Marked global, so it is accepted before or after a subcommand and its value is read from the
  // top-level matches. With a closed set of choices, "jsn" is refused with a tip naming "json".
  // When the option is absent it reads "table" from ValueSource::default_value.
  root.arg(Arg("output")
               .short_name('o')
               .long_name("output")
               .value_name("OUTPUT")
               .value_enum({"table", "json"})
               .default_value("table")
               .global());
  root.arg(Arg("quiet").long_name("quiet").flag().global());
  // With no subcommand the root refuses the line. No words at all shows the help as
  // display_help_on_missing, while "--quiet" alone is a missing_subcommand error that lists the
  // subcommands.
  root.requires_subcommand();

  Command run("run");
  // NAME is required unless --test is present and conflicts with it, so exactly one of the two
  // must appear: "run" alone and "run a --test t" are both refused. revision and files share the
  // group "source", and giving both is a conflict.
  run.about("Run something")
      .arg(Arg("name").value_name("NAME").required_unless_present("tests").conflicts_with("tests"))
      .arg(Arg("tests").long_name("test").value_name("PATTERN").append())
      .arg(Arg("revision")
               .long_name("revision")
               .value_name("REVISION")
               .integer(IntWidth::i64)
               .group("source"))
      .arg(Arg("files").long_name("files").flag().group("source"))
      .arg(Arg("timeout").long_name("timeout").value_name("D"))
      .arg(Arg("cancel").long_name("cancel-on-timeout").flag().requires_arg("timeout"))
      .arg(Arg("retries").long_name("retries").value_name("N").integer_range(IntWidth::u8, 0, 2))
      .arg(Arg("days").long_name("days").value_name("DAYS").integer_range(IntWidth::u16, 1, 365))
      .arg(Arg("limit").long_name("limit").value_name("LIMIT").integer(IntWidth::u64))
      .arg(Arg("as").long_name("as").value_name("TEAM").append().num_args(1, unbounded))
      .arg(Arg("kinds")
               .long_name("kind")
               .value_name("KIND")
               .append()
               .value_delimiter(',')
               .value_enum({"telegraf", "vector", "logstash"}))
      .arg(Arg("sort").long_name("sort").value_name("SORT").allow_hyphen_values())
      .arg(Arg("config").long_name("config").value_name("CONFIG").path())
      .arg(Arg("token")
               .long_name("token")
               .value_name("TOKEN")
               .env("PARSER_TEST_TOKEN")
               .hide_env_values());
  // Subcommands are attached in this order, which is the order the missing-subcommand message
  // lists them, with the built-in help after them.
  root.subcommand(std::move(run));

  Command list("list");
  // PATHS takes one or more words but is not required, so "list" with no words parses with an
  // empty list.
  list.about("List things").arg(Arg("paths").value_name("PATHS").num_args(1, unbounded));
  root.subcommand(std::move(list));

  Command group("group");
  // A bare "group" shows its help, but "group -o json" has been given an option and is refused as
  // missing_subcommand instead.
  group.about("A group of commands").requires_subcommand();
  group.subcommand(Command("inner").about("The inner command"));
  root.subcommand(std::move(group));

  Command agents("agents");
  agents.about("Agents").arg(Arg("selector").long_name("selector").value_name("SELECTOR"));
  agents.subcommand(Command("summary").about("Counts"));
  // Only the combination is refused: "agents summary" and "agents --selector x" parse, while
  // "agents --selector x summary" is an argument_conflict that names the subcommand.
  agents.args_conflicts_with_subcommands();
  root.subcommand(std::move(agents));
  return root;
}

// Prepends the program name, so the word lists in the tests start at the first argument.
Parsed<Matches> parse_words(std::vector<std::string> words) {
  Command cmd = sample();
  words.insert(words.begin(), "prog");
  return parse(cmd, words);
}

// The parsed matches of the innermost subcommand.
const Matches& leaf(const Matches& m) {
  const Matches* at = &m;
  while (at->subcommand()) at = &at->subcommand()->matches;
  return *at;
}

// One command line the parser must not accept, with the ParseErrorKind expected and a piece of the
// printed message.
struct Outcome {
  std::vector<std::string> words;
  ParseErrorKind kind;
  std::string fragment;  // must occur in the printed text
};

TEST(Parser, RefusalsAndDisplays) {
  // Help and version displays also come back through the error, so each case here fails to parse.
  // Some outcomes turn on how words are consumed. In "run a b", NAME takes only a, which leaves b
  // unexpected. In "run --test a b", --test takes a and b becomes NAME, which conflicts with
  // --test. "run -V" is unknown because the version argument exists only at the root.
  const std::vector<Outcome> cases = {
      {{}, ParseErrorKind::display_help_on_missing, "Usage: prog [OPTIONS] <COMMAND>"},
      {{"--help"}, ParseErrorKind::display_help, "Commands:\n  run     Run something\n"},
      {{"-V"}, ParseErrorKind::display_version, "prog 1.2.3\n"},
      {{"--version"}, ParseErrorKind::display_version, "prog 1.2.3\n"},
      {{"run", "-V"}, ParseErrorKind::unknown_argument, "unexpected argument '-V' found"},
      {{"--quiet"},
       ParseErrorKind::missing_subcommand,
       "'prog' requires a subcommand but one was not provided\n  [subcommands: run, list, group, "
       "agents, help]"},
      {{"rum"},
       ParseErrorKind::invalid_subcommand,
       "unrecognized subcommand 'rum'\n\n  tip: a similar subcommand exists: 'run'"},
      {{"Run"}, ParseErrorKind::invalid_subcommand, "unrecognized subcommand 'Run'"},
      {{"-o", "jsn", "list"},
       ParseErrorKind::invalid_value,
       "invalid value 'jsn' for '--output <OUTPUT>'\n  [possible values: table, json]\n\n  tip: "
       "a similar value exists: 'json'"},
      {{"list", "--output"},
       ParseErrorKind::invalid_value,
       "a value is required for '--output <OUTPUT>' but none was supplied"},
      {{"group"}, ParseErrorKind::display_help_on_missing, "Usage: prog group [OPTIONS] <COMMAND>"},
      {{"group", "-o", "json"},
       ParseErrorKind::missing_subcommand,
       "'prog group' requires a subcommand"},
      {{"help", "group", "inner"}, ParseErrorKind::display_help, "The inner command\n"},
      {{"group", "help", "inner"}, ParseErrorKind::display_help, "The inner command\n"},
      {{"help", "help"},
       ParseErrorKind::display_help,
       "Print this message or the help of the given subcommand(s)\n\nUsage: prog help "
       "[COMMAND]...\n"},
      {{"help", "nothing"},
       ParseErrorKind::invalid_subcommand,
       "unrecognized subcommand 'nothing'"},
      {{"run"},
       ParseErrorKind::missing_required_argument,
       "the following required arguments were not provided:\n  <NAME>"},
      {{"run", "a", "--test", "t"},
       ParseErrorKind::argument_conflict,
       "the argument '<NAME>' cannot be used with '--test <PATTERN>'"},
      {{"run", "a", "--revision", "1", "--files"},
       ParseErrorKind::argument_conflict,
       "the argument '--revision <REVISION>' cannot be used with '--files'"},
      {{"run", "a", "--cancel-on-timeout"},
       ParseErrorKind::missing_required_argument,
       "  --timeout <D>"},
      {{"run", "a", "--timeout", "1", "--timeout", "2"},
       ParseErrorKind::argument_conflict,
       "the argument '--timeout <D>' cannot be used multiple times"},
      {{"run", "a", "--files", "--files"},
       ParseErrorKind::argument_conflict,
       "the argument '--files' cannot be used multiple times"},
      {{"run", "a", "--files=yes"},
       ParseErrorKind::too_many_values,
       "unexpected value 'yes' for '--files' found"},
      {{"run", "a", "b"}, ParseErrorKind::unknown_argument, "unexpected argument 'b' found"},
      {{"run", "a", "--nope"}, ParseErrorKind::unknown_argument, "unexpected argument '--nope'"},
      {{"run", "a", "--tset", "x"},
       ParseErrorKind::unknown_argument,
       "tip: a similar argument exists: '--test'"},
      {{"run", "a", "--kind", "vector,alloy"},
       ParseErrorKind::invalid_value,
       "invalid value 'alloy' for '--kind <KIND>'"},
      {{"run", "a", "--config", ""},
       ParseErrorKind::invalid_value,
       "a value is required for '--config <CONFIG>' but none was supplied"},
      {{"run", "--test", "a", "b"}, ParseErrorKind::argument_conflict, "cannot be used with"},
      {{"agents", "--selector", "x", "summary"},
       ParseErrorKind::argument_conflict,
       "the subcommand 'summary' cannot be used with '--selector <SELECTOR>'"},
  };
  for (const Outcome& c : cases) {
    auto m = parse_words(c.words);
    std::string joined;
    for (const auto& w : c.words) joined += w + " ";
    ASSERT_FALSE(m.has_value()) << joined;
    EXPECT_EQ(m.error().kind(), c.kind) << joined << "\n" << m.error().text();
    EXPECT_NE(m.error().text().find(c.fragment), std::string::npos) << joined << "\n"
                                                                    << m.error().text();
    EXPECT_EQ(m.error().text().back(), '\n');
    // Across all cases the exit code follows is_display() alone: 0 for a display and 2 for any
    // refusal.
    EXPECT_EQ(m.error().exit_code(), m.error().is_display() ? 0 : 2);
  }
}

// The reason depends on each option's width and range. retries is u8 limited to 0..=2, so "3" and
// "-1" are out of range rather than unparsable, while limit is u64 and refuses "-1" as an invalid
// digit. A leading + is accepted, but a space, a decimal point, a lone - and a 0x prefix are
// invalid digits. 9223372036854775808 is one past the i64 maximum, while its negation fits.
TEST(Parser, IntegerReasonsFollowTheWidth) {
  struct Case {
    std::string option;
    std::string value;
    std::string reason;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"--retries", "2", ""},
      {"--retries", "3", "3 is not in 0..=2"},
      {"--retries", "-1", "-1 is not in 0..=2"},
      {"--retries", "+1", ""},
      {"--retries", "", "cannot parse integer from empty string"},
      {"--retries", "1.0", "invalid digit found in string"},
      {"--retries", " 1", "invalid digit found in string"},
      {"--retries", "-", "invalid digit found in string"},
      {"--retries", "99999999999999999999", "number too large to fit in target type"},
      {"--retries", "-99999999999999999999", "number too small to fit in target type"},
      {"--days", "0", "0 is not in 1..=365"},
      {"--days", "365", ""},
      {"--limit", "-1", "invalid digit found in string"},
      {"--limit", "+5", ""},
      {"--limit", "18446744073709551615", ""},
      {"--limit", "18446744073709551616", "number too large to fit in target type"},
      {"--limit", "0x10", "invalid digit found in string"},
      {"--revision", "-9223372036854775808", ""},
      {"--revision", "9223372036854775808", "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    // The value is attached with =, so even an empty or hyphen-led value reaches the option and
    // gets an integer reason.
    auto m = parse_words({"run", "a", c.option + "=" + c.value});
    if (c.reason.empty()) {
      // gtest evaluates the streamed message only when the expectation fails, so m.error() is not
      // read when the parse succeeds.
      EXPECT_TRUE(m.has_value()) << c.option << " " << c.value << "\n" << m.error().text();
      continue;
    }
    ASSERT_FALSE(m.has_value()) << c.option << " " << c.value;
    EXPECT_EQ(m.error().kind(), ParseErrorKind::invalid_value);
    EXPECT_NE(m.error().text().find("invalid value '" + c.value + "' for '" + c.option),
              std::string::npos)
        << m.error().text();
    // The reason must follow ": " and end its line, so a reason that is only the start of the
    // printed one does not match.
    EXPECT_NE(m.error().text().find(": " + c.reason + "\n"), std::string::npos) << m.error().text();
  }
  // One line with three integers checks the stored values in each declared width: "+5" becomes 5
  // and "-3" stays negative in i64.
  auto m = parse_words({"run", "a", "--limit=+5", "--retries", "0", "--revision=-3"});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(leaf(*m).optional_integer<std::uint64_t>("limit"), 5u);
  EXPECT_EQ(leaf(*m).optional_integer<std::uint8_t>("retries"), 0u);
  EXPECT_EQ(leaf(*m).optional_integer<std::int64_t>("revision"), -3);
}

TEST(Parser, ValuesAreCollectedInCommandLineOrder) {
  auto m = parse_words({"run", "--as", "ops", "--kind", "vector,telegraf", "--as", "sre", "db",
                        "name", "--kind=logstash", "--sort", "-last", "-o", "json", "--test", "t"});
  ASSERT_TRUE(m.has_value()) << m.error().text();
  const Matches& run = leaf(*m);
  // "name" is taken by --as, which runs up to the next option.
  EXPECT_EQ(run.texts("as"), (std::vector<std::string>{"ops", "sre", "db", "name"}));
  EXPECT_EQ(run.texts("kinds"), (std::vector<std::string>{"vector", "telegraf", "logstash"}));
  // choices<int> gives each word's index in the value_enum list, here 1, 0, 2. The order is the
  // command line's, across both --kind occurrences and within the comma-split one.
  EXPECT_EQ(run.choices<int>("kinds"), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(run.optional_text("sort"), "-last");
  // NAME is absent but --test was given, which satisfies required_unless_present.
  EXPECT_FALSE(run.optional_text("name"));
  // The global option given after the subcommand reaches the top level.
  EXPECT_EQ(m->optional_choice<int>("output"), 1);
  EXPECT_EQ(m->source("output"), ValueSource::command_line);
}

TEST(Parser, PositionalsOptionsAndDoubleDash) {
  // -o json between positionals does not split them, and after -- every word is a path, even "-c"
  // and "--quiet".
  auto m = parse_words({"list", "a", "-o", "json", "b", "--", "-c", "--quiet"});
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(leaf(*m).texts("paths"), (std::vector<std::string>{"a", "b", "-c", "--quiet"}));
  // "--quiet" after -- did not set the flag, yet the flag still holds false, which the dereference
  // relies on.
  EXPECT_FALSE(*m->flag("quiet"));

  auto empty = parse_words({"list"});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(leaf(*empty).texts("paths").empty());
  EXPECT_EQ(empty->optional_text("output"), "table");
  EXPECT_EQ(empty->source("output"), ValueSource::default_value);
  EXPECT_FALSE(empty->given("output"));

  auto attached = parse_words({"list", "-ojson"});
  ASSERT_TRUE(attached.has_value());
  EXPECT_EQ(attached->optional_text("output"), "json");
}

// The variable is removed before parsing and its value is still found, so it must have been read
// while sample() built the definition.
TEST(Parser, EnvironmentValuesCountAsGiven) {
  ::setenv("PARSER_TEST_TOKEN", "secret-value", 1);
  Command cmd = sample();
  ::unsetenv("PARSER_TEST_TOKEN");
  std::vector<std::string> words{"prog", "run", "a"};
  auto m = parse(cmd, words);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(leaf(*m).optional_text("token"), "secret-value");
  EXPECT_EQ(leaf(*m).source("token"), ValueSource::env);
  EXPECT_TRUE(leaf(*m).given("token"));

  // The help names the variable but never shows its value.
  std::vector<std::string> help{"prog", "run", "--help"};
  auto h = parse(cmd, help);
  ASSERT_FALSE(h.has_value());
  EXPECT_NE(h.error().text().find("[env: PARSER_TEST_TOKEN]"), std::string::npos);
  EXPECT_EQ(h.error().text().find("secret-value"), std::string::npos);
}

TEST(Parser, TextMustBeUtf8WhilePathsTakeBytes) {
  // The word ends in a byte that leaves it invalid UTF-8.
  const std::string bad = "caf\xC3";
  // As NAME, a text argument, the word is refused. As --config, declared path(), the same bytes
  // are kept as given. As a --kind choice it is refused as an invalid value.
  auto text = parse_words({"run", bad});
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind(), ParseErrorKind::invalid_utf8);

  auto path = parse_words({"run", "a", "--config", bad});
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(leaf(*path).raw_values("config")[0], bad);

  auto listed = parse_words({"run", "a", "--kind", bad});
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().kind(), ParseErrorKind::invalid_value);
  // The message shows the word with a replacement for the bad byte, not the raw byte.
  EXPECT_NE(listed.error().text().find("caf\xEF\xBF\xBD"), std::string::npos);
}

// A name is refused empty wherever its value comes from, and each piece of a split list alone.
TEST(Parser, NamesMustNotBeEmpty) {
  ::setenv("PARSER_TEST_TEAM", "", 1);
  // A definition of its own, built while PARSER_TEST_TEAM is set to empty, so runner's environment
  // value is empty. team, owners and runner are marked name(); note is not.
  Command cmd("prog");
  cmd.arg(Arg("team").value_name("TEAM").name())
      .arg(
          Arg("owners").long_name("owner").value_name("OWNER").name().append().value_delimiter(','))
      .arg(Arg("runner").long_name("runner").value_name("RUNNER").name().env("PARSER_TEST_TEAM"))
      .arg(Arg("note").long_name("note").value_name("NOTE"));
  ::unsetenv("PARSER_TEST_TEAM");
  struct Case {
    std::vector<std::string> words;
    std::string refused;  // the error's text; empty when the line parses
  };
  const std::string none_supplied = "' but none was supplied";
  // An empty word is refused as TEAM, as --runner and as --owner, whether attached or separate,
  // and so is the middle piece of "a,,b". An empty --note and words of one space parse.
  const std::vector<Case> cases = {
      {{"prog", "--runner", "r1", ""}, "a value is required for '<TEAM>" + none_supplied},
      {{"prog", "--runner", "r1", "ops", "--owner="},
       "a value is required for '--owner <OWNER>" + none_supplied},
      {{"prog", "--runner", "r1", "ops", "--owner", ""},
       "a value is required for '--owner <OWNER>" + none_supplied},
      {{"prog", "--runner", "r1", "ops", "--owner", "a,,b"},
       "a value is required for '--owner <OWNER>" + none_supplied},
      // The environment's empty value: the variable is named.
      {{"prog", "ops"},
       "PARSER_TEST_TEAM is empty: set it to a value for '--runner <RUNNER>', or unset it"},
      {{"prog", "--runner", "", "ops"},
       "a value is required for '--runner <RUNNER>" + none_supplied},
      {{"prog", "--runner", "r1", "ops", "--owner", "a,b", "--note", ""}, ""},
      {{"prog", "--runner", " ", " "}, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Empty words are shown as "" so that failure messages show where they were.
    for (const auto& w : c.words) joined += (w.empty() ? "\"\"" : w) + " ";
    auto m = parse(cmd, c.words);
    if (c.refused.empty()) {
      EXPECT_TRUE(m.has_value()) << joined << m.error().text();
      continue;
    }
    ASSERT_FALSE(m.has_value()) << joined;
    EXPECT_EQ(m.error().kind(), ParseErrorKind::invalid_value) << joined;
    // The whole text is compared: an "error: " prefix, the reason, a blank line and the pointer to
    // --help.
    EXPECT_EQ(m.error().text(), "error: " + c.refused + "\n\nFor more information, try '--help'.\n")
        << joined;
  }
  // A name must also be UTF-8: this word is refused as invalid_utf8, not invalid_value.
  auto bad = parse(cmd, std::vector<std::string>{"prog", "--runner", "r1", "caf\xC3"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ParseErrorKind::invalid_utf8);
}

TEST(Parser, ArgsConflictWithSubcommandsOnlyOnceAnArgIsGiven) {
  auto sub = parse_words({"agents", "summary"});
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->subcommand()->matches.subcommand_name(), "summary");
  auto own = parse_words({"agents", "--selector", "x"});
  ASSERT_TRUE(own.has_value());
  EXPECT_FALSE(own->subcommand()->matches.subcommand());
}

TEST(Help, LayoutAndAnnotations) {
  Command cmd = sample();
  // finalize adds the built-in arguments, such as -h, --help, that the rendered help lists.
  finalize(cmd);
  const Command& run = *cmd.find_subcommand("run");
  const std::string help = render_help(run);
  // NAME is shown in brackets, as optional, because it is required only when --test is absent.
  EXPECT_TRUE(
      help.starts_with("Run something\n\nUsage: prog run [OPTIONS] [NAME]\n\nArguments:\n"
                       "  [NAME]\n\nOptions:\n"))
      << help;
  // The global --output appears in run's help, with its default and possible values after the name
  // column.
  EXPECT_NE(
      help.find("  -o, --output <OUTPUT>      [default: table] [possible values: table, json]"),
      std::string::npos)
      << help;
  EXPECT_NE(help.find("      --as <TEAM>...\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  -h, --help  "), std::string::npos) << help;
  // With args_conflicts_with_subcommands the usage has one line per form. The seven spaces line
  // the second form up under the first, after the seven characters of "Usage: ".
  EXPECT_EQ(render_usage(*cmd.find_subcommand("agents")),
            "prog agents [OPTIONS]\n       prog agents [COMMAND]");
  // PATHS is shown as optional and repeating, since it takes one or more values but is not
  // required.
  EXPECT_EQ(render_usage(*cmd.find_subcommand("list")), "prog list [OPTIONS] [PATHS]...");
}

TEST(Help, FinalizeIsIdempotentAndAddsTheBuiltIns) {
  Command cmd = sample();
  finalize(cmd);
  const std::size_t args = cmd.args().size();
  finalize(cmd);
  EXPECT_EQ(cmd.args().size(), args);
  EXPECT_TRUE(cmd.find_arg("version"));
  // version is added only at the root, help to each command, and the global output is copied into
  // run. The help subcommand is appended last at the root but not to run, which has no
  // subcommands.
  EXPECT_FALSE(cmd.find_subcommand("run")->find_arg("version"));
  EXPECT_TRUE(cmd.find_subcommand("run")->find_arg("help"));
  EXPECT_TRUE(cmd.find_subcommand("run")->find_arg("output"));
  EXPECT_EQ(cmd.subcommands().back().name(), "help");
  EXPECT_FALSE(cmd.find_subcommand("run")->find_subcommand("help"));
  // A flag reports "false" as its default text without a declared default.
  EXPECT_EQ(cmd.find_subcommand("run")->find_arg("files")->default_text(), "false");
}

TEST(Jaro, KnownValues) {
  // martha against marhta: six matches and one transposition from the th/ht swap give (6/6 + 6/6 +
  // 5/6) / 3 ≈ 0.944.
  EXPECT_NEAR(jaro("martha", "marhta"), 0.944, 0.001);
  // dixon against dicksonx: the matches are d, i, o and n, with no transpositions, giving (4/5 +
  // 4/8 + 4/4) / 3 ≈ 0.767. The two x letters are too far apart to match.
  EXPECT_NEAR(jaro("dixon", "dicksonx"), 0.767, 0.001);
  EXPECT_DOUBLE_EQ(jaro("", ""), 1.0);
  EXPECT_DOUBLE_EQ(jaro("a", ""), 0.0);
  EXPECT_GT(jaro("jsn", "json"), 0.7);
  // Letter case counts, so upper-case JSON scores below 0.7 against json.
  EXPECT_LT(jaro("JSON", "json"), 0.7);
}

}  // namespace
}  // namespace ov::cli
