#pragma once
// Following a started suite run: long polls raced against Ctrl-C, bounded by --timeout, with
// progress on a terminal, until the run finishes; then its result files, end output and exit
// code.

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/cmds/suite/run_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::suite {

// The monotonic clock the deadline is kept on; tests put in their own.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point steady_now();

// The exit codes of `suite run` beyond the dispatcher's.
inline constexpr int exit_failed = 4;
inline constexpr int exit_other_result = 5;
inline constexpr int exit_cancelled = 6;
inline constexpr int exit_no_result = 7;  // also: --timeout passed
inline constexpr int exit_interrupted = 130;

// How following ended.
enum class FollowEndKind : std::uint8_t { finished, timed_out, interrupted };
struct FollowEnd {
  FollowEndKind kind = FollowEndKind::finished;
  nlohmann::json run;  // the latest run record
};

// The request whose answer is the run's first record.
inline constexpr std::string_view start_request = "POST /api/v1/suite-runs";

// The least time between the starts of two long polls.
inline constexpr std::chrono::seconds min_poll_spacing{1};

// How long to wait before the next long poll so that it starts min_poll_spacing after the last
// (none before the first), but not past the deadline. A platform that answers a long poll at
// once, instead of holding it, then gets one poll a second, not a busy loop.
std::chrono::milliseconds pause_before_poll(
    std::optional<std::chrono::steady_clock::time_point> last_poll,
    std::chrono::steady_clock::time_point now,
    std::optional<std::chrono::steady_clock::time_point> deadline);

// The wait a long poll asks for, in whole seconds (at least 1): 5 with progress, else 60, cut
// to the time left before the deadline. Nothing when no time is left.
std::optional<std::int64_t> poll_wait_seconds(bool progress,
                                              std::optional<std::chrono::nanoseconds> left);

// "/api/v1/suite-runs/{id}", the id as one path segment; an empty id is a usage error.
Result<std::string> run_path(std::string_view id);

// "/api/v1/suite-runs/{id}?wait={seconds}s".
Result<std::string> poll_path(std::string_view id, std::int64_t seconds);

// 0 passed, 4 failed, 6 cancelled, 5 any other result text, 7 no result text.
int run_exit_code(const nlohmann::json& run);

// Polls the run until it finishes, the deadline passes or Ctrl-C comes; progress and waiting
// lines are written on the way. A record whose "state" is not a non-empty text ends the
// following with the error "no state in the answer to {request}" before any further poll.
Result<FollowEnd> follow_run(CommandContext& ctx, nlohmann::json run, std::string_view id,
                             std::optional<std::chrono::steady_clock::time_point> deadline,
                             bool progress, const SteadyClock& clock);

// What the follow needs of the command line besides the run.
struct FollowOptions {
  std::optional<std::chrono::nanoseconds> timeout;
  std::string timeout_text;  // --timeout as typed
  bool cancel_on_timeout = false;
  bool progress = false;
};

// Follows the run and ends it: result files, end output and exit code, or the interrupted or
// timed-out lines.
Result<int> follow_to_end(CommandContext& ctx, nlohmann::json run, std::string_view id,
                          const cli::SuiteRunArgs& args, const FollowOptions& options,
                          const SteadyClock& clock);

}  // namespace ov::suite
