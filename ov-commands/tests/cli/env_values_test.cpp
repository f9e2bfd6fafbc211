// Help pages show the value of an argument's environment variable beside it. A value that may
// hold a password is never shown whole: a secret is hidden, a URL is shown as every message
// shows one. The arguments whose variable holds neither are listed here with the reason, so a
// new variable cannot be added without that decision.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmds/cli_parse.hpp"
#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"

namespace ov::cli {
namespace {

// Variables that hold neither a secret nor a URL, with the reason their value is shown as it is.
const std::map<std::string, std::string>& plain_variables() {
  static const std::map<std::string, std::string> list = {
      {"ORVELLECTL_CONTEXT", "the name of a saved context"},
  };
  return list;
}

void walk(const Command& cmd, const std::function<void(const Command&)>& visit) {
  visit(cmd);
  for (const Command& sub : cmd.subcommands()) {
    if (sub.name() != "help") walk(sub, visit);
  }
}

Command whole_definition() {
  Command root = command();
  finalize(root);
  return root;
}

TEST(EnvValues, NoHelpPageShowsAPasswordFromTheEnvironment) {
  const std::string login_url = "http://alice:hunter2@agents.example:8444";
  // The variables named anywhere in the tree, read from a first definition.
  std::map<std::string, bool> variables;  // and whether a page showed one
  walk(whole_definition(), [&](const Command& cmd) {
    for (const Arg& arg : cmd.args())
      if (arg.env_name()) variables.emplace(*arg.env_name(), false);
  });
  ASSERT_TRUE(variables.contains("ORVELLECTL_AGENT_URL"));

  std::vector<std::unique_ptr<testing::ScopedEnv>> set;
  for (const auto& [name, shown] : variables) {
    set.push_back(std::make_unique<testing::ScopedEnv>(
        name, plain_variables().contains(name) ? std::string("plain-value") : login_url));
  }
  walk(whole_definition(), [&](const Command& cmd) {
    const std::string page = render_help(cmd);
    EXPECT_EQ(page.find("hunter2"), std::string::npos) << page;
    for (const Arg& arg : cmd.args()) {
      if (!arg.env_name() || arg.is_hidden()) continue;
      const std::string& name = *arg.env_name();
      // Help wraps at blanks: the variable and its value are one word.
      std::string expected = name;
      if (plain_variables().contains(name)) {
        expected += "=plain-value]";
      } else if (!arg.env_values_hidden()) {
        EXPECT_TRUE(arg.is_url()) << name << " is shown as it is: declare it a URL, hide its "
                                  << "value, or list it with the reason it holds no password";
        expected += "=http://***@agents.example:8444]";
      } else {
        expected += "]";
      }
      EXPECT_NE(page.find(expected), std::string::npos) << expected << " not in\n" << page;
      variables[name] = true;
    }
  });
  for (const auto& [name, shown] : variables) EXPECT_TRUE(shown) << name << " is on no page";
  for (const auto& [name, reason] : plain_variables())
    EXPECT_TRUE(variables.contains(name)) << name << " is listed but named by no argument";
}

// The shown form is the one of every message: a URL without a login is shown whole, and the
// host shown is the one the transport reads, also where an "@" stands in the path.
TEST(EnvValues, AUrlIsShownAsMessagesShowIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://agents.example:8444", "https://agents.example:8444"},
      {"http://bob:s3cret#1@agents.example:8444", "http://***@agents.example:8444"},
      {"http://[::1]:9/@decoy.example", "http://[::1]:9/@decoy.example"},
      // A "//" in a password begins no mask: the whole login is hidden.
      {"bob:Xq//Zk9@agents.example:8444", "***@agents.example:8444"},
      {"http:/bob:Xq//Zk9@agents.example:8444", "***@agents.example:8444"},
  };
  for (const auto& [value, shown] : cases) {
    testing::ScopedEnv env("ORVELLECTL_AGENT_URL", value);
    Command root = whole_definition();
    const Command* agent = nullptr;
    for (const Command& sub : root.subcommands())
      if (sub.name() == "agent") agent = &sub;
    ASSERT_NE(agent, nullptr);
    const Command* enroll = nullptr;
    for (const Command& sub : agent->subcommands())
      if (sub.name() == "enroll") enroll = &sub;
    ASSERT_NE(enroll, nullptr);
    EXPECT_NE(render_help(*enroll).find("ORVELLECTL_AGENT_URL=" + shown + "]"),
              std::string::npos)
        << render_help(*enroll);
  }
}

}  // namespace
}  // namespace ov::cli
