// The command lines of `connection`, `inventory`, `connector`, `secret` and `environment`:
// positionals, value lists, the signed version and the records the readers give.

#include <gtest/gtest.h>

#include "cli_parse.hpp"
#include "ov/commands/cmds/connection/args.hpp"
#include "ov/commands/cmds/connector/args.hpp"
#include "ov/commands/cmds/environment/args.hpp"
#include "ov/commands/cmds/secret/args.hpp"

namespace ov {
namespace {

using cli::testing::expect_outcomes;
using cli::testing::parsed_alt;
using K = cli::ParseErrorKind;

// Each row is a command line and either the ParseErrorKind it must be refused with or {} for
// accepted. A refused line must also exit 2, and an optional third text must appear in the
// message.
TEST(ConnectionCommandLine, RefusedAndAcceptedLines) {
  // A bare family name asks for help rather than reporting a missing argument. cloud-manage
  // actions are case-sensitive, so "Renew" is refused with the allowed list in the message.
  // Repeating a single-valued option such as --change-set is argument_conflict, and giving a flag
  // a value with "=true" is too_many_values.
  expect_outcomes({
      {{"connection"}, K::display_help_on_missing},
      {{"connection", "show"}, K::missing_required_argument},
      {{"connection", "update", "c"}, K::missing_required_argument},
      {{"connection", "apply", "c"}, K::missing_required_argument},
      {{"connection", "create", ""}, K::invalid_value},
      {{"connection", "cloud-manage", "c", "renew"}, {}},
      {{"connection", "cloud-manage", "c", "Renew"}, K::invalid_value, "check, renew, disconnect"},
      {{"connection", "cloud-export", "c", "layers/a.toml", "traces"}, K::invalid_value},
      {{"connection", "cloud-export", "c", "layers/a.toml", "logs", "--min-assurance", "medium"},
       K::invalid_value},
      {{"connection", "cloud-export", "c", "l", "logs", "--change-set", "a", "--change-set", "b"},
       K::argument_conflict},
      {{"connection", "list", "extra"}, K::unknown_argument},
      {{"inventory"}, K::display_help_on_missing},
      {{"inventory", "push", "c"}, K::missing_required_argument},
      {{"inventory", "records", "c", "--missing=true"}, K::too_many_values},
      {{"connector"}, K::display_help_on_missing},
      {{"connector", "forget"}, K::missing_required_argument},
      {{"connector", "workloads", "--all"}, K::unknown_argument},
      {{"environment"}, K::display_help_on_missing},
      {{"environment", "show"}, K::missing_required_argument},
  });
}

// parsed_alt records a failure and returns empty when the line does not parse or yields another
// record. Each ASSERT_TRUE stops the test before dereferencing an empty result.
TEST(ConnectionCommandLine, Records) {
  auto update = parsed_alt<connection::ConnectionCommand, connection::ConnectionUpdate>(
      {"connection", "update", "a b", "patch.json"});
  ASSERT_TRUE(update);
  // A positional containing a space stays one value.
  EXPECT_EQ(update->connection, "a b");
  EXPECT_EQ(update->file, std::filesystem::path("patch.json"));
  auto discard = parsed_alt<connection::ConnectionCommand, connection::ConnectionDiscard>(
      {"connection", "discard", "ldap", "run-9"});
  ASSERT_TRUE(discard);
  EXPECT_EQ(discard->run, "run-9");
  auto stdin_discover =
      parsed_alt<connection::ConnectionCommand, connection::ConnectionCloudDiscover>(
          {"connection", "cloud-discover", "-"});
  ASSERT_TRUE(stdin_discover);
  // "-" is kept as a literal path, not turned into anything else by the parser.
  EXPECT_EQ(stdin_discover->file, std::filesystem::path("-"));

  auto bare = parsed_alt<connection::ConnectionCommand, connection::ConnectionCloudExport>(
      {"connection", "cloud-export", "gc", "layers/vector.toml", "metrics"});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->layer_path, "layers/vector.toml");
  EXPECT_EQ(bare->signal, "metrics");
  // Without options, min_assurance defaults to "low", change_set is absent and the three lists are
  // empty.
  EXPECT_EQ(bare->min_assurance, "low");
  EXPECT_FALSE(bare->change_set);
  EXPECT_TRUE(bare->measurements.empty() && bare->inputs.empty() && bare->labels.empty());

  auto full = parsed_alt<connection::ConnectionCommand, connection::ConnectionCloudExport>(
      {"connection", "cloud-export", "gc", "l.toml", "logs", "--label", "a=b=c", "--input", "in1",
       "--label", "noeq", "--measurement", "cpu", "--input", "in2", "--min-assurance", "high",
       "--change-set", "CS-4"});
  ASSERT_TRUE(full);
  // Repeatable options keep the order given and are stored raw: "a=b=c" is not split and "noeq" is
  // accepted without an "=".
  EXPECT_EQ(full->labels, (std::vector<std::string>{"a=b=c", "noeq"}));
  EXPECT_EQ(full->inputs, (std::vector<std::string>{"in1", "in2"}));
  EXPECT_EQ(full->measurements, (std::vector<std::string>{"cpu"}));
  EXPECT_EQ(full->min_assurance, "high");
  EXPECT_EQ(full->change_set, "CS-4");

  auto push = parsed_alt<connection::InventoryCommand, connection::InventoryPush>(
      {"inventory", "push", "cmdb", "hosts.CSV", "--dry-run"});
  ASSERT_TRUE(push);
  EXPECT_EQ(push->connection, "cmdb");
  // The file name keeps its case as typed, upper-case extension included.
  EXPECT_EQ(push->file, std::filesystem::path("hosts.CSV"));
  EXPECT_TRUE(push->dry_run);
  auto records = parsed_alt<connection::InventoryCommand, connection::InventoryRecords>(
      {"inventory", "records", "cmdb"});
  ASSERT_TRUE(records);
  // missing is false when the flag is not given.
  EXPECT_FALSE(records->missing);

  auto connector = parsed_alt<connector::ConnectorCommand, connector::ConnectorShow>(
      {"connector", "show", "prod/monitoring"});
  ASSERT_TRUE(connector);
  EXPECT_EQ(connector->connector, "prod/monitoring");
  auto environment = parsed_alt<environment::EnvironmentCommand, environment::EnvironmentShow>(
      {"environment", "show", "staging"});
  ASSERT_TRUE(environment);
  EXPECT_EQ(environment->name, "staging");
}

// The disable version is parsed as a whole number. A word gives invalid_value with the number
// parser's message, and 9223372036854775808, one past the largest 64-bit signed value, is refused
// too.
TEST(SecretCommandLine, LinesAndRecords) {
  expect_outcomes({
      {{"secret"}, K::display_help_on_missing},
      {{"secret", "disable", "db"}, K::missing_required_argument},
      {{"secret", "disable", "db", "latest"}, K::invalid_value, "invalid digit found in string"},
      {{"secret", "disable", "db", "9223372036854775808"}, K::invalid_value},
      {{"secret", "set", "db", "--message", "a", "-m", "b"}, K::argument_conflict},
      {{"secret", "set", "db", "--from-file", ""}, K::invalid_value},
      {{"secret", "list", "--owner", "a", "--owner", "b"}, K::argument_conflict},
  });
  auto list = parsed_alt<secret::SecretCommand, secret::SecretList>({"secret", "list"});
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->owner);
  // With no options, owner is absent and unset is false.
  EXPECT_FALSE(list->unset);
  auto filtered = parsed_alt<secret::SecretCommand, secret::SecretList>(
      {"secret", "list", "--unset", "--owner", "ops"});
  ASSERT_TRUE(filtered);
  EXPECT_EQ(filtered->owner, "ops");
  EXPECT_TRUE(filtered->unset);

  auto set = parsed_alt<secret::SecretCommand, secret::SecretSet>(
      {"secret", "set", "db pass", "-m", "rotated", "--from-file", "v.txt", "--change-set", "7"});
  ASSERT_TRUE(set);
  EXPECT_EQ(set->name, "db pass");
  EXPECT_EQ(set->message, "rotated");
  EXPECT_EQ(set->from_file, std::filesystem::path("v.txt"));
  EXPECT_EQ(set->change_set, "7");
  auto stdin_set = parsed_alt<secret::SecretCommand, secret::SecretSet>({"secret", "set", "db"});
  ASSERT_TRUE(stdin_set);
  // Only the name is required; with nothing else given, from_file, message and change_set are all
  // absent.
  EXPECT_FALSE(stdin_set->from_file || stdin_set->message || stdin_set->change_set);

  // Leading zeros fall away; zero and negative versions reach the handler as given.
  auto padded =
      parsed_alt<secret::SecretCommand, secret::SecretDisable>({"secret", "disable", "db", "007"});
  ASSERT_TRUE(padded);
  // "007" parses as 7.
  EXPECT_EQ(padded->version, 7);
  auto negative = parsed_alt<secret::SecretCommand, secret::SecretDisable>(
      {"secret", "disable", "db", "--", "-3"});
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->version, -3);
}

}  // namespace
}  // namespace ov
