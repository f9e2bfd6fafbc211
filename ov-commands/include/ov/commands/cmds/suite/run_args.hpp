#pragma once
// The arguments of `suite run`: what to run, where its tests are read from, how the platform
// runs the cases, how long the program waits, and where the result files go. Only their form
// and their relations are checked here; the suite run handler gives them meaning.
// `suite run` keeps a table and records of its own beside `suite`'s, in the suite folder: it
// takes more arguments than all the other suite subcommands together.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::cli {

// A record the parser accepted holds exactly one of `name` and `tests`; at most one of
// `revision`, `change_set` and `files`; `timeout` whenever `cancel_on_timeout`; and never both
// fail-fast flags.
struct SuiteRunArgs {
  std::optional<std::string> name;
  std::vector<std::string> tests;  // --test patterns, "*" matching any run of characters
  std::optional<std::int64_t> revision;
  std::optional<std::string> change_set;
  bool files = false;
  std::optional<std::string> runner;
  std::optional<std::string> label;  // --ref
  std::optional<std::string> idempotency_key;
  std::optional<std::string> queue_timeout;  // a duration text, read by the handler
  std::optional<std::string> timeout;        // a duration text, read by the handler
  bool cancel_on_timeout = false;
  std::optional<std::filesystem::path> junit;
  std::optional<std::filesystem::path> report;
  std::optional<std::filesystem::path> out;
  std::optional<std::string> environment;  // --env
  std::vector<std::string> params;         // --param K=V, split by the handler
  std::optional<std::uint8_t> retries;     // 0 to 2
  std::optional<std::uint32_t> max_parallel;
  bool fail_fast = false;
  bool no_fail_fast = false;
  std::optional<std::string> evidence;  // "trace" or "always"
};

// Adds the 21 arguments of `suite run`.
void suite_run_args_augment(Command& cmd);
Parsed<SuiteRunArgs> suite_run_args_from_matches(const Matches& matches);

}  // namespace ov::cli
