#pragma once
// `suite run`: the start request built from the arguments (with `--files`, from the working
// copy's changed test files), the start itself, and the following of the run to its exit code.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "ov/commands/cmds/suite/follow.hpp"
#include "ov/commands/cmds/suite/run_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::suite {

// The most files one run takes.
inline constexpr std::size_t max_run_files = 100;

// One file sent with `--files`: its working-copy path and its current content.
struct RunFile {
  std::string path;
  std::string content;
  bool operator==(const RunFile&) const = default;
};

// What `--files` sends: the working copy's base revision and its files, in path order.
struct RunFiles {
  std::int64_t base_revision = 0;
  std::vector<RunFile> files;
};

// The changed Test, TestModule, Suite and Environment files of the working copy at the
// context's directory, with the Secrets they name; deletions are noted on standard error.
Result<RunFiles> changed_run_files(CommandContext& ctx);

// The start body of a run: "suite" or "tests", "source" and the run options that were given.
Result<nlohmann::json> start_body(CommandContext& ctx, const cli::SuiteRunArgs& args);

// Starts the run and, unless --no-wait, follows it to its end; the exit code of its result.
Result<int> run(CommandContext& ctx, const cli::SuiteRunArgs& args,
                const SteadyClock& clock = steady_now);

}  // namespace ov::suite
