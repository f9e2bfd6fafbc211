// Consistency of the whole program definition: every command's arguments can be told apart,
// relations name arguments that exist, and every command answers --help; a definition built on
// demand parses and answers exactly as the whole one.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"

namespace ov::cli {
namespace {

void check_command(const Command& cmd, std::vector<std::string>& paths) {
  std::set<std::string> ids, longs;
  std::set<char> shorts;
  const std::vector<const Arg*> args = cmd.all_args();
  const Arg* last_positional = nullptr;
  for (const Arg* a : args) {
    EXPECT_TRUE(ids.insert(a->id()).second) << cmd.bin_name() << ": id " << a->id();
    if (a->long_text()) {
      EXPECT_TRUE(longs.insert(*a->long_text()).second)
          << cmd.bin_name() << ": --" << *a->long_text();
    }
    if (a->short_letter()) {
      EXPECT_TRUE(shorts.insert(*a->short_letter()).second)
          << cmd.bin_name() << ": -" << *a->short_letter();
    }
    if (a->is_positional()) {
      if (last_positional) {
        EXPECT_LE(last_positional->max_values(), 1u)
            << cmd.bin_name() << ": a list positional must come last";
      }
      last_positional = a;
    }
    if (a->default_text() && !a->possible().empty()) {
      EXPECT_NE(std::find(a->possible().begin(), a->possible().end(), *a->default_text()),
                a->possible().end())
          << cmd.bin_name() << ": default of " << a->id();
    }
  }
  auto known = [&](const std::string& id) { return cmd.find_arg(id) || cmd.find_group(id); };
  for (const Arg* a : args) {
    for (const auto& id : a->conflicts()) EXPECT_TRUE(known(id)) << cmd.bin_name() << ": " << id;
    for (const auto& id : a->requirements()) EXPECT_TRUE(known(id)) << cmd.bin_name() << ": " << id;
    for (const auto& id : a->required_unless())
      EXPECT_TRUE(known(id)) << cmd.bin_name() << ": " << id;
  }
  for (const ArgGroup& g : cmd.groups())
    for (const auto& id : g.members())
      EXPECT_TRUE(cmd.find_arg(id)) << cmd.bin_name() << ": " << id;
  for (const Command& sub : cmd.subcommands()) {
    if (sub.name() == "help") continue;
    paths.push_back(sub.bin_name());
    check_command(sub, paths);
  }
}

TEST(Definition, EveryCommandIsConsistent) {
  Command root = command();
  finalize(root);
  std::vector<std::string> paths;
  check_command(root, paths);
  EXPECT_GE(paths.size(), 51u);
}

TEST(Definition, EveryCommandAnswersHelp) {
  Command root = command();
  finalize(root);
  std::vector<std::string> paths;
  check_command(root, paths);
  for (const std::string& path : paths) {
    std::vector<std::string> words;
    for (std::size_t pos = 0; pos <= path.size();) {
      const std::size_t end = std::min(path.find(' ', pos), path.size());
      words.push_back(path.substr(pos, end - pos));
      pos = end + 1;
    }
    std::vector<std::string> help_words = words;
    help_words.push_back("--help");
    Command cmd = command();
    auto m = parse(cmd, help_words);
    ASSERT_FALSE(m.has_value()) << path;
    EXPECT_EQ(m.error().kind(), ParseErrorKind::display_help) << path << "\n" << m.error().text();
    EXPECT_NE(m.error().text().find("Usage: " + path), std::string::npos) << m.error().text();

    // The same page when only the commands on the way are defined.
    Command on_demand = command(Definition::on_demand);
    auto d = parse(on_demand, help_words);
    ASSERT_FALSE(d.has_value()) << path;
    EXPECT_EQ(d.error().text(), m.error().text()) << path;

    // `help` followed by the path gives the same page.
    words.insert(words.begin() + 1, "help");
    Command again = command();
    auto h = parse(again, words);
    ASSERT_FALSE(h.has_value()) << path;
    EXPECT_EQ(h.error().text(), m.error().text()) << path;
    Command again_on_demand = command(Definition::on_demand);
    auto hd = parse(again_on_demand, words);
    ASSERT_FALSE(hd.has_value()) << path;
    EXPECT_EQ(hd.error().text(), m.error().text()) << path;
  }
}

TEST(Definition, OnDemandParsesAsTheWhole) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--version"},
      {"--help"},
      {"help"},
      {"help", "agnets"},
      {"help", "agents", "summary"},
      {"agnets"},
      {"changeset"},
      {"changeset", "shwo"},
      {"-o", "json", "agents", "--kind", "telegraf"},
      {"--context", "agents", "hosts"},
      {"agents", "summary", "--by", "kind", "-o", "json"},
      {"agents", "--bogus"},
      {"-o", "yaml", "agents"},
      {"commands", "--json"},
      {"agent", "show"},
  };
  for (const auto& line : lines) {
    std::vector<std::string> args{"orvellectl"};
    args.insert(args.end(), line.begin(), line.end());
    std::string shown;
    for (const auto& word : line) shown += " " + word;
    Command whole = command();
    whole.version("1.0.0 (test)");
    Command on_demand = command(Definition::on_demand);
    on_demand.version("1.0.0 (test)");
    const auto expected = parse(whole, args);
    const auto got = parse(on_demand, args);
    ASSERT_EQ(got.has_value(), expected.has_value()) << shown;
    if (!expected) {
      EXPECT_EQ(got.error().kind(), expected.error().kind()) << shown;
      EXPECT_EQ(got.error().text(), expected.error().text()) << shown;
      continue;
    }
    const auto expected_cli = cli_from_matches(*expected);
    const auto got_cli = cli_from_matches(*got);
    ASSERT_TRUE(expected_cli && got_cli) << shown;
    EXPECT_EQ(got_cli->path, expected_cli->path) << shown;
    EXPECT_EQ(got_cli->command.index(), expected_cli->command.index()) << shown;
    EXPECT_EQ(got_cli->global.output, expected_cli->global.output) << shown;
    EXPECT_EQ(got_cli->global.context, expected_cli->global.context) << shown;
  }
}

// Only the commands the parser enters get their arguments.
TEST(Definition, OnDemandDefinesOnlyTheCommandParsed) {
  Command root = command(Definition::on_demand);
  const std::vector<std::string> line{"orvellectl", "agents", "summary", "--by", "kind"};
  auto m = parse(root, line);
  ASSERT_TRUE(m) << m.error().text();
  std::vector<std::string> defined;
  for (const Command& sub : root.subcommands())
    if (!sub.is_deferred() && sub.name() != "help") defined.push_back(sub.name());
  EXPECT_EQ(defined, std::vector<std::string>{"agents"});
}

}  // namespace
}  // namespace ov::cli
