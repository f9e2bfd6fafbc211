// Every argument of every command that names something is declared as a name, so the parser
// refuses an empty one before any handler runs. The only text arguments that take "" are listed
// here with the reason, so a new text argument cannot be added without that decision.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"

namespace ov::cli {
namespace {

// The text arguments that accept "", by reason; each written as its command path and its option
// or value name, as help shows it.
struct Accepting {
  const char* reason;
  std::vector<std::string> arguments;
};

const std::vector<Accepting>& accepting_empty() {
  static const std::vector<Accepting> list = {
      {"a message or a title: the empty text is one too",
       {"changeset submit --message", "changeset revert --message", "changeset review --message",
        "secret set --message"}},
      {"a reason, shown as typed",
       {"agent quarantine --reason", "rollout pause --reason", "rollout resume --reason",
        "rollout advance --reason", "rollout abort --reason", "rollout approve --reason",
        "rollout start-stage --reason", "pin create --reason", "runner drain --reason"}},
      {"a label or an outside reference, kept as typed",
       {"changeset submit --ref", "changeset revert --ref", "suite run --ref", "suite runs --ref"}},
      {"a description, sent as typed", {"service-account create --description"}},
      {"a mapping rule that only the platform reads", {"trust-anchor create --host-mapping"}},
      {"a script fragment: the empty one acts on nothing", {"test explore do <SCRIPT>"}},
      {"team fields: an empty display name is kept, an empty external id clears it",
       {"team create --display-name", "team create --external-id", "team update --display-name",
        "team update --external-id"}},
      {"a selector: the empty one matches every host",
       {"hosts --selector", "host owner --selector", "agents --selector",
        "agents summary --selector", "agents pipelines --selector", "pin create --selector",
        "test import-chrome --selector", "runner list --selector", "import telegraf --selector",
        "import vector --selector", "import logstash --selector", "import alloy --selector",
        "import filebeat --selector", "import winlogbeat --selector",
        "role-binding create --selector"}},
      {"a search text: the empty one is sent and matches everything",
       {"targets show --q", "catalog search <QUERY>"}},
      {"read by its own check, which refuses an empty one with its own message",
       {"login --server", "host label <LABELS>", "agent approve <LABELS>", "agent action <DATA>",
        "test try --param", "test explore start --param", "test explore start --viewport",
        "suite run --param", "suite run --timeout", "runner list --group", "vector-vrl --table",
        "import hiera --fact", "connection cloud-export --label", "enrollment-token create --label",
        "zone create <LABELS>"}},
      {"a time or a duration, read by the platform or the plug-in as given",
       {"pin create --from", "pin create --until", "test import-chrome --interval",
        "suite run --queue-timeout", "telegraf-parse --time", "vector-vrl --time",
        "role-binding create --expires", "role-binding create --review-due",
        "role-binding review --next", "role-binding review --expires", "token create --expires",
        "enrollment-token create --expires", "audit events --since"}},
      {"a secret, also read from the environment; the platform refuses an empty one",
       {"agent enroll --token"}},
      {"also read from the environment; an empty one fails as no context, before any request",
       {"--context"}},
  };
  return list;
}

// "path --long" for an option, "path <VALUE>" for a positional.
std::string written(const std::string& path, const Arg& arg) {
  const std::string own =
      arg.is_positional() ? "<" + arg.value_name_or_id() + ">" : "--" + *arg.long_text();
  return path.empty() ? own : path + " " + own;
}

// Calls `visit` with every command of the finalised definition, with its path.
void walk(const Command& cmd, const std::string& path,
          const std::function<void(const std::string&, const Command&)>& visit) {
  visit(path, cmd);
  for (const Command& sub : cmd.subcommands()) {
    if (sub.name() == "help") continue;
    walk(sub, path.empty() ? sub.name() : path + " " + sub.name(), visit);
  }
}

Command whole_definition() {
  Command root = command();
  finalize(root);
  return root;
}

// An argument that takes any text: not a name, a path, a number or a value from a list.
bool takes_any_text(const Arg& arg) {
  return arg.takes_value() && arg.kind() == ValueKind::text && arg.possible().empty();
}

TEST(NameArguments, EveryTextArgumentIsANameOrListedWithItsReason) {
  std::map<std::string, bool> listed;  // each listed argument, and whether the walk met it
  for (const Accepting& group : accepting_empty())
    for (const std::string& argument : group.arguments)
      EXPECT_TRUE(listed.emplace(argument, false).second) << argument << " is listed twice";

  const Command root = whole_definition();
  walk(root, "", [&](const std::string& path, const Command& cmd) {
    for (const Arg& arg : cmd.args()) {
      const std::string name = written(path, arg);
      auto entry = listed.find(name);
      if (entry != listed.end()) {
        entry->second = true;
        EXPECT_TRUE(takes_any_text(arg)) << name << " is listed but takes no free text";
      } else {
        EXPECT_FALSE(takes_any_text(arg))
            << name
            << " takes any text: declare it a name, or list it with the reason it "
               "accepts \"\"";
      }
    }
  });
  for (const auto& [name, met] : listed) EXPECT_TRUE(met) << name << " is listed but not defined";
}

// A value the parser takes for an argument that comes before the one under test.
std::string valid_value(const Arg& arg) {
  if (!arg.possible().empty()) return arg.possible().front();
  if (arg.kind() == ValueKind::integer)
    return std::to_string(arg.int_low() <= 1 && 1 <= arg.int_high() ? 1 : arg.int_low());
  return "x";
}

TEST(NameArguments, EveryNameRefusesEmptyWhileParsing) {
  Command root = whole_definition();
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> displays;
  walk(root, "", [&](const std::string& path, const Command& cmd) {
    std::vector<std::string> words = {"orvellectl"};
    for (std::size_t at = 0; at < path.size();) {
      const std::size_t end = std::min(path.find(' ', at), path.size());
      words.push_back(path.substr(at, end - at));
      at = end + 1;
    }
    std::vector<std::string> before;  // values of the positionals met so far
    for (const Arg& arg : cmd.args()) {
      if (arg.kind() == ValueKind::name) {
        std::vector<std::string> line = words;
        line.insert(line.end(), before.begin(), before.end());
        if (!arg.is_positional()) line.push_back("--" + *arg.long_text());
        line.push_back("");
        lines.push_back(std::move(line));
        std::string shown = arg.is_positional()
                                ? "<" + arg.value_name_or_id() + ">"
                                : "--" + *arg.long_text() + " <" + arg.value_name_or_id() + ">";
        if (arg.max_values() > 1) shown += "...";
        displays.push_back(std::move(shown));
      }
      if (arg.is_positional()) before.push_back(valid_value(arg));
    }
  });
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string joined;
    for (const std::string& word : lines[i]) joined += (word.empty() ? "\"\"" : word) + " ";
    auto parsed = parse(root, lines[i]);
    ASSERT_FALSE(parsed.has_value()) << joined;
    EXPECT_EQ(parsed.error().kind(), ParseErrorKind::invalid_value) << joined;
    EXPECT_EQ(parsed.error().exit_code(), 2) << joined;
    EXPECT_EQ(parsed.error().text(), "error: a value is required for '" + displays[i] +
                                         "' but none was supplied\n\nFor more information, try "
                                         "'--help'.\n")
        << joined;
  }
}

}  // namespace
}  // namespace ov::cli
