#pragma once
// Parsing whole command lines in the families' tests: the program's own definition, the words
// after the program name, and the family record or the parse error that comes out.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ov/commands/cli/parser.hpp"
#include "ov/commands/cli/program.hpp"
#include "scoped_env.hpp"

namespace ov::cli::testing {

using Words = std::vector<std::string>;

// Parses `words` (without the program name) with a definition built now, so that environment
// variables set by the test are seen, and reads the Cli back.
inline Parsed<Cli> parse_line(const Words& words) {
  Command definition = command();
  Words args{"orvellectl"};
  args.insert(args.end(), words.begin(), words.end());
  auto matches = parse(definition, args);
  if (!matches) return parse_fail(std::move(matches.error()));
  return cli_from_matches(*matches);
}

inline std::string joined(const Words& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The top-level alternative T of a line that must parse; absent (with a failure) otherwise.
template <class T>
std::optional<T> parsed_as(const Words& words) {
  auto cli = parse_line(words);
  if (!cli) {
    ADD_FAILURE() << joined(words) << "\n" << cli.error().text();
    return std::nullopt;
  }
  if (!std::holds_alternative<T>(cli->command)) {
    ADD_FAILURE() << joined(words) << ": another command's record";
    return std::nullopt;
  }
  return std::get<T>(std::move(cli->command));
}

// The alternative Alt of the family record T of a line that must parse.
template <class T, class Alt>
std::optional<Alt> parsed_alt(const Words& words) {
  auto family = parsed_as<T>(words);
  if (!family) return std::nullopt;
  if (!std::holds_alternative<Alt>(*family)) {
    ADD_FAILURE() << joined(words) << ": another subcommand's record";
    return std::nullopt;
  }
  return std::get<Alt>(std::move(*family));
}

// One line and how the parser must answer it: accepted, or refused with this kind (and, when
// given, a text that the message contains).
struct Outcome {
  Words words;
  std::optional<ParseErrorKind> refused;
  std::string message_part = {};
};

inline void expect_outcomes(const std::vector<Outcome>& cases) {
  for (const auto& c : cases) {
    auto cli = parse_line(c.words);
    if (!c.refused) {
      EXPECT_TRUE(cli.has_value()) << joined(c.words) << "\n"
                                   << (cli ? std::string() : cli.error().text());
      continue;
    }
    if (cli) {
      ADD_FAILURE() << joined(c.words) << ": accepted, but must be refused";
      continue;
    }
    EXPECT_EQ(cli.error().kind(), *c.refused) << joined(c.words) << "\n" << cli.error().text();
    EXPECT_NE(cli.error().text().find(c.message_part), std::string::npos)
        << joined(c.words) << "\n"
        << cli.error().text() << "does not contain: " << c.message_part;
    EXPECT_EQ(cli.error().exit_code(), 2) << joined(c.words);
  }
}

}  // namespace ov::cli::testing

namespace ov::cli::testing {

using ov::testing::ScopedEnv;

}  // namespace ov::cli::testing
