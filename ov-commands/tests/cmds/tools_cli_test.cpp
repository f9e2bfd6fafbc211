// The command lines of `telegraf-parse`, `vector-vrl`, `mib`, `catalog` and `import`: required
// values, repeatable options, positional lists, defaults, kinds and the signed precedence.

#include <gtest/gtest.h>

#include "cli_parse.hpp"
#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/cmds/tools/args.hpp"

namespace ov::tools {
namespace {

using cli::testing::expect_outcomes;
using cli::testing::parsed_alt;
using cli::testing::parsed_as;
using K = cli::ParseErrorKind;
using Paths = std::vector<std::filesystem::path>;

TEST(ToolsCommandLine, RefusedAndAcceptedLines) {
  expect_outcomes({
      {{"telegraf-parse", "--parser", "json_v2", "--config", "p.toml"},
       K::missing_required_argument},
      {{"telegraf-parse", "--config", "p.toml", "s.txt"}, K::missing_required_argument},
      {{"telegraf-parse", "--parser", "a", "--parser", "b", "--config", "p", "s"},
       K::argument_conflict},
      {{"telegraf-parse", "--parser", "", "--config", "p.toml", "s.txt"}, K::invalid_value},
      {{"telegraf-parse", "--parser", "x", "--config", "", "s.txt"}, K::invalid_value},
      {{"telegraf-parse", "--parser", "x", "--config", "p.toml", ""}, K::invalid_value},
      {{"vector-vrl", "--program", "p.vrl"}, K::missing_required_argument},
      {{"vector-vrl", "--program", "", "e.json"}, K::invalid_value},
      {{"vector-vrl", "--program", "p.vrl", "--version"}, K::invalid_value, "--version"},
      {{"mib"}, K::missing_required_argument},
      {{"mib", "--telegraf", "--telegraf", "a.mib"}, K::argument_conflict},
      {{"mib", "--telegraf", "a.mib"}, {}},
      {{"catalog"}, K::display_help_on_missing},
      {{"catalog", "search", "cpu", "--kind", "Vector"}, K::invalid_value, "telegraf"},
      {{"catalog", "show", "telegraf"}, K::missing_required_argument},
      {{"catalog", "show", "splunk", "inputs.cpu"}, K::invalid_value},
      // Paths take their bytes as they are; texts must be valid UTF-8.
      {{"mib", "\xff\xfe.mib"}, {}},
      {{"catalog", "search", "cp\xffu"}, K::invalid_utf8},
      {{"telegraf-parse", "--parser", "\xc3", "--config", "p.toml", "s"}, K::invalid_utf8},
  });
}

// The byte 0xff is not valid UTF-8, yet the path keeps it as given. On POSIX, native() is the raw
// byte string, so the comparison is byte for byte.
TEST(ToolsCommandLine, PathsKeepTheirBytes) {
  auto mib = parsed_as<MibArgs>({"mib", "\xff.mib"});
  ASSERT_TRUE(mib);
  ASSERT_EQ(mib->files.size(), 1u);
  EXPECT_EQ(mib->files[0].native(), "\xff.mib");
}

TEST(ToolsCommandLine, PluginToolRecords) {
  auto parse = parsed_as<TelegrafParseArgs>(
      {"telegraf-parse", "--parser", "json_v2", "--config", "p.toml", "a.txt", "b.txt"});
  ASSERT_TRUE(parse);
  EXPECT_EQ(parse->parser, "json_v2");
  EXPECT_EQ(parse->config, std::filesystem::path("p.toml"));
  EXPECT_EQ(parse->samples, (Paths{"a.txt", "b.txt"}));
  // The version, metric name and time options are optional and stay unset when not given.
  EXPECT_FALSE(parse->version || parse->metric_name || parse->time);

  // Each --table value is kept whole, in order, as the text "name=file". The parser does not split
  // it at the equals sign.
  auto vrl = parsed_as<VectorVrlArgs>({"vector-vrl", "--program", "p.vrl", "--table", "geo=geo.csv",
                                       "--table", "users=u.json", "e.json"});
  ASSERT_TRUE(vrl);
  EXPECT_EQ(vrl->tables, (std::vector<std::string>{"geo=geo.csv", "users=u.json"}));
  EXPECT_EQ(vrl->events, (Paths{"e.json"}));

  // A repeatable option takes one word: the next one is an event file.
  auto one_word = parsed_as<VectorVrlArgs>(
      {"vector-vrl", "--program", "p.vrl", "--table", "a=x.csv", "b=y.csv", "--table", "geo"});
  ASSERT_TRUE(one_word);
  // Traced: "a=x.csv" is the value of the first --table. "b=y.csv" follows a value that is already
  // taken, so it becomes an event file. "--table geo" then adds the second table.
  EXPECT_EQ(one_word->tables, (std::vector<std::string>{"a=x.csv", "geo"}));
  EXPECT_EQ(one_word->events, (Paths{"b=y.csv"}));
}

// The defaults are an empty object list, the --telegraf flag off, and the instance "inputs.snmp".
TEST(ToolsCommandLine, MibAndCatalogRecords) {
  auto plain = parsed_as<MibArgs>({"mib", "a.mib"});
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->objects.empty());
  EXPECT_FALSE(plain->telegraf);
  EXPECT_EQ(plain->instance, "inputs.snmp");
  EXPECT_EQ(plain->files, (Paths{"a.mib"}));

  // Options and file names may be interleaved. Repeated --object values gather in order. The "--"
  // ends the options, so "-odd.mib" is read as a file and not as an option.
  auto chosen = parsed_as<MibArgs>({"mib", "--object", "ifTable", "--telegraf", "--instance", "k",
                                    "--object", "sysUpTime", "IF-MIB", "--", "-odd.mib"});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->objects, (std::vector<std::string>{"ifTable", "sysUpTime"}));
  EXPECT_TRUE(chosen->telegraf);
  EXPECT_EQ(chosen->instance, "k");
  EXPECT_EQ(chosen->files, (Paths{"IF-MIB", "-odd.mib"}));

  // parsed_alt reaches into the chosen subcommand's alternative. Search's --kind defaults to
  // Telegraf, and its version stays unset.
  auto search = parsed_alt<CatalogCommand, CatalogSearch>({"catalog", "search", "cpu"});
  ASSERT_TRUE(search);
  EXPECT_EQ(search->query, "cpu");
  EXPECT_EQ(search->kind, types::AgentKind::Telegraf);
  EXPECT_FALSE(search->version);
  // The kind is written in its lower-case, hyphenated form: "elastic-agent" maps to ElasticAgent,
  // while "Vector" is refused in the list above.
  auto kinded = parsed_alt<CatalogCommand, CatalogSearch>(
      {"catalog", "search", "kafka", "--kind", "elastic-agent"});
  ASSERT_TRUE(kinded);
  EXPECT_EQ(kinded->kind, types::AgentKind::ElasticAgent);

  // Show takes the kind and the plugin as positional words, and the version as an option.
  auto show = parsed_alt<CatalogCommand, CatalogShow>(
      {"catalog", "show", "telegraf", "inputs.cpu", "--version", "1.30.0"});
  ASSERT_TRUE(show);
  EXPECT_EQ(show->kind, types::AgentKind::Telegraf);
  EXPECT_EQ(show->plugin, "inputs.cpu");
  EXPECT_EQ(show->version, "1.30.0");
}

// Precedence is a signed 64-bit number. 9223372036854775807 (2^63 - 1) is accepted, and one more
// overflows. "-100" given as a separate word is refused, and so is "1e3". Hiera takes no
// --precedence or --selector, and vector takes no --local or --escapes. --escapes is a bare flag,
// so "--escapes=yes" has one value too many. --owner and --prefix may not be empty or repeated.
TEST(ImportCommandLine, RefusedAndAcceptedLines) {
  expect_outcomes({
      {{"import"}, K::display_help_on_missing},
      {{"import", "telegraf"}, K::missing_required_argument},
      {{"import", "vector", ""}, K::invalid_value},
      {{"import", "hiera", "d", "--precedence", "1"}, K::unknown_argument},
      {{"import", "hiera", "d", "--selector", "a=b"}, K::unknown_argument},
      {{"import", "vector", "p", "--local", "l"}, K::unknown_argument},
      {{"import", "vector", "p", "--escapes"}, K::unknown_argument},
      {{"import", "logstash", "p", "--escapes=yes"}, K::too_many_values},
      {{"import", "vector", "p", "--precedence", "9223372036854775807"}, {}},
      {{"import", "vector", "p", "--precedence", "9223372036854775808"},
       K::invalid_value,
       "number too large to fit in target type"},
      {{"import", "vector", "p", "--precedence", "-100"}, K::invalid_value},
      {{"import", "vector", "p", "--precedence", "1e3"}, K::invalid_value},
      {{"import", "vector", "p", "--owner", "a", "--owner", "b"}, K::argument_conflict},
      {{"import", "vector", "p", "--owner", ""}, K::invalid_value},
      {{"import", "hiera", "d", "--prefix", ""}, K::invalid_value},
  });
}

// With only a path, vector gets the owner "admins", no selector, precedence 400 and the prefix
// "layers/imported".
TEST(ImportCommandLine, DefaultsAndGivenValues) {
  auto vector = parsed_alt<ImportCommand, ImportVector>({"import", "vector", "vector.yaml"});
  ASSERT_TRUE(vector);
  EXPECT_EQ(vector->args.path, std::filesystem::path("vector.yaml"));
  EXPECT_EQ(vector->args.owner, "admins");
  EXPECT_FALSE(vector->args.selector);
  EXPECT_EQ(vector->args.precedence, 400);
  EXPECT_EQ(vector->args.prefix, "layers/imported");
  // The same set serves alloy, filebeat and winlogbeat, each in its own alternative.
  EXPECT_TRUE((parsed_alt<ImportCommand, ImportAlloy>({"import", "alloy", "c.alloy"})));
  EXPECT_TRUE((parsed_alt<ImportCommand, ImportFilebeat>({"import", "filebeat", "f.yml"})));
  EXPECT_TRUE((parsed_alt<ImportCommand, ImportWinlogbeat>({"import", "winlogbeat", "w.yml"})));

  // Joining the value with "=" lets "-100" reach --precedence as a negative number. As a separate
  // word it is refused above. An empty --selector is accepted, although an empty --owner is not.
  auto negative = parsed_alt<ImportCommand, ImportLogstash>({"import", "logstash", "p.conf",
                                                             "--precedence=-100", "--escapes",
                                                             "--owner", "ops", "--selector", ""});
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->args.precedence, -100);
  EXPECT_TRUE(negative->args.escapes);
  EXPECT_EQ(negative->args.owner, "ops");
  EXPECT_EQ(negative->args.selector, "");  // the empty selector: every host
  // A leading plus sign is accepted and gives 7. --escapes stays off unless it is given.
  auto plus = parsed_alt<ImportCommand, ImportLogstash>(
      {"import", "logstash", "p.conf", "--precedence", "+7"});
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->args.precedence, 7);
  EXPECT_FALSE(plus->args.escapes);

  // Hiera has its own prefix default, "layers/hiera". Each --fact is kept exactly as typed: the
  // leading "::" stays, and a fact without "=" is allowed.
  auto hiera = parsed_alt<ImportCommand, ImportHiera>(
      {"import", "hiera", "env", "--fact", "::datacenter=dc", "--fact", "role"});
  ASSERT_TRUE(hiera);
  EXPECT_EQ(hiera->args.dir, std::filesystem::path("env"));
  EXPECT_EQ(hiera->args.owner, "admins");
  EXPECT_EQ(hiera->args.prefix, "layers/hiera");
  EXPECT_EQ(hiera->args.facts, (std::vector<std::string>{"::datacenter=dc", "role"}));

  // For telegraf, the positional word is the directory and --local is an optional second path.
  // Without --local, the value stays unset.
  auto telegraf = parsed_alt<ImportCommand, ImportTelegraf>(
      {"import", "telegraf", "--local", "/etc/telegraf/local", "/etc/telegraf"});
  ASSERT_TRUE(telegraf);
  EXPECT_EQ(telegraf->args.dir, std::filesystem::path("/etc/telegraf"));
  EXPECT_EQ(telegraf->args.local, std::filesystem::path("/etc/telegraf/local"));
  auto no_local = parsed_alt<ImportCommand, ImportTelegraf>({"import", "telegraf", "d"});
  ASSERT_TRUE(no_local);
  EXPECT_FALSE(no_local->args.local);
}

}  // namespace
}  // namespace ov::tools
