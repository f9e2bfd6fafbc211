// `suite run`, second half: the long polls until the run ends, and how the command ends.

#include "ov/commands/cmds/suite/follow.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/suite/result_files.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/suite_progress.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/wait.hpp"

namespace ov::suite {

using namespace std::chrono_literals;

namespace {

// True when Ctrl-C came while the interrupt listened (or it could not listen at all).
bool interrupted(CommandContext& ctx) { return ctx.interrupt && ctx.interrupt->triggered(); }

// The case count is counts.cases, and a missing or negative value shows as 0. Example: cases 4
// gives "suite run R: 4 case(s), waiting".
void announce(CommandContext& ctx, const nlohmann::json& run, std::string_view id) {
  const auto cases = output::exact_int64(output::member(output::member(run, "counts"), "cases"));
  output::write_err_line(ctx, fmt::format("suite run {}: {} case(s), waiting", id,
                                          cases && *cases >= 0 ? *cases : 0));
  if (auto base = ctx.transport->server()) {
    while (base->ends_with('/')) base->pop_back();
    output::write_err_line(ctx, fmt::format("follow it at {}/suite-runs/{}", *base, id));
  }
}

// "{head} goes on:" and the two commands that show or stop the run.
std::string goes_on(std::string_view head, std::string_view id) {
  // Example: head "interrupted; suite run R" gives that line followed by the run-show and cancel
  // commands for R.
  return fmt::format("{} goes on:\n  orvellectl suite run-show {}\n  orvellectl suite cancel {}",
                     head, id, id);
}

// The result files and the end output of a run that finished or outlived the wait.
Result<void> write_result(CommandContext& ctx, const nlohmann::json& run, std::string_view id,
                          const cli::SuiteRunArgs& args, bool progress) {
  // The files are written first, so the printed result can name the files that were written.
  TRY_ASSIGN(const auto written, write_outputs(ctx, run, id, args.junit, args.report, args.out));
  return print_run_result(ctx, run, progress, written.junit, written.report, written.evidence);
}

}  // namespace

std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

// Returns the server wait in seconds for the next poll: 5s with progress, otherwise 60s, capped by
// what is left of the timeout.
std::optional<std::int64_t> poll_wait_seconds(bool progress,
                                              std::optional<std::chrono::nanoseconds> left) {
  std::chrono::nanoseconds wait = progress ? 5s : 60s;
  if (left) {
    // No time left (left is zero or less) gives nullopt, which follow_run treats as timed out.
    if (*left <= 0ns) return std::nullopt;
    wait = std::min(wait, *left);
  }
  // The cast truncates and the result is at least 1. Example: no progress with 2.4s left gives 2;
  // 0.3s left gives 1.
  return std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(wait).count());
}

std::chrono::milliseconds pause_before_poll(
    std::optional<std::chrono::steady_clock::time_point> last_poll,
    std::chrono::steady_clock::time_point now,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  // The first poll is sent at once.
  if (!last_poll) return 0ms;
  // Returns what remains of min_poll_spacing since the last poll, rounded up to whole
  // milliseconds.
  auto rest = std::chrono::ceil<std::chrono::milliseconds>(min_poll_spacing - (now - *last_poll));
  // No pause passes the deadline, where the following ends without another poll.
  if (deadline)
    rest = std::min(rest, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
  // A spacing that has already passed gives a negative remainder, which becomes 0ms.
  return std::max(rest, 0ms);
}

Result<std::string> run_path(std::string_view id) {
  TRY_ASSIGN(const auto segment, api::path_segment(id, "<ID>"));
  return "/api/v1/suite-runs/" + segment;
}

Result<std::string> poll_path(std::string_view id, std::int64_t seconds) {
  TRY_ASSIGN(const auto path, run_path(id));
  return fmt::format("{}?wait={}s", path, seconds);
}

// passed gives 0, failed gives exit_failed, cancelled gives exit_cancelled, any other result gives
// exit_other_result, and no result gives exit_no_result.
int run_exit_code(const nlohmann::json& run) {
  const std::string* result = output::text_member(run, "result");
  if (!result) return exit_no_result;
  if (*result == "passed") return 0;
  if (*result == "failed") return exit_failed;
  if (*result == "cancelled") return exit_cancelled;
  return exit_other_result;
}

Result<FollowEnd> follow_run(CommandContext& ctx, nlohmann::json run, std::string_view id,
                             std::optional<std::chrono::steady_clock::time_point> deadline,
                             bool progress, const SteadyClock& clock) {
  // The progress widths are computed once from the starting run and reused for every poll.
  if (progress) announce(ctx, run, id);
  const auto widths = progress_widths(run);
  // These sets live across polls and are passed to progress_text and waiting_notes on each pass.
  ShownSet shown_progress, shown_notes;
  // Names the request that produced the current run record, for the error answer_text reports.
  std::string answered(start_request);
  std::optional<std::chrono::steady_clock::time_point> last_poll;
  for (;;) {
    // The state alone ends the following: a record without one would be polled for ever.
    TRY_ASSIGN(const std::string state, api::answer_text(run, "state", answered));
    if (progress) {
      if (const auto text = progress_text(run, shown_progress, widths); !text.empty()) {
        // The text is flushed at once, so progress shows while the next long poll is still
        // waiting.
        TRY(output::write_out(ctx, text));
        (void)ctx.out->flush();
      }
    }
    if (!ctx.json)
      for (const auto& line : waiting_notes(run, shown_notes)) output::write_err_line(ctx, line);
    if (state == "finished") return FollowEnd{FollowEndKind::finished, std::move(run)};

    // Ctrl-C is listened for during the pause and the poll alone; it abandons the transfer under
    // way and ends the following whatever the poll gave. Elsewhere Ctrl-C ends the process.
    ListenScope listening(ctx.interrupt.get());
    auto now = clock();
    if (const auto rest = pause_before_poll(last_poll, now, deadline); rest > 0ns) {
      if (!pause(ctx.transport->sleeper(), rest))
        return FollowEnd{FollowEndKind::interrupted, std::move(run)};
      // now moves ahead by the pause, without reading the clock again.
      now += rest;
    }
    std::optional<std::chrono::nanoseconds> left;
    // left is clamped at zero, so a passed deadline makes poll_wait_seconds return nullopt.
    if (deadline) left = std::max<std::chrono::nanoseconds>(*deadline - now, 0ns);
    const auto wait = poll_wait_seconds(progress, left);
    if (!wait) return FollowEnd{FollowEndKind::timed_out, std::move(run)};

    TRY_ASSIGN(const auto path, poll_path(id, *wait));
    // Checked before the request, so a Ctrl-C during the pause sends no poll.
    if (interrupted(ctx)) return FollowEnd{FollowEndKind::interrupted, std::move(run)};
    // The poll time is recorded before the request, so min_poll_spacing counts from the start of
    // each request.
    last_poll = now;
    auto answer = api::get(*ctx.transport, path);
    // After an interrupt the answer is dropped, including a failed one, because this check comes
    // before TRY_ASSIGN.
    if (interrupted(ctx)) return FollowEnd{FollowEndKind::interrupted, std::move(run)};
    TRY_ASSIGN(run, std::move(answer));
    answered = "GET " + path;
  }
}

// Follows the run to its end and returns the exit code: exit_interrupted after Ctrl-C,
// run_exit_code for a finished run, or exit_no_result at the timeout.
Result<int> follow_to_end(CommandContext& ctx, nlohmann::json run, std::string_view id,
                          const cli::SuiteRunArgs& args, const FollowOptions& options,
                          const SteadyClock& clock) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // With no timeout there is no deadline, and only a finished state or Ctrl-C ends the following.
  if (options.timeout) deadline = clock() + *options.timeout;
  TRY_ASSIGN(auto end, follow_run(ctx, std::move(run), id, deadline, options.progress, clock));
  switch (end.kind) {
    case FollowEndKind::interrupted:
      output::write_err_line(ctx, goes_on(fmt::format("interrupted; suite run {}", id), id));
      return exit_interrupted;
    case FollowEndKind::finished:
      TRY(write_result(ctx, end.run, id, args, options.progress));
      return run_exit_code(end.run);
    case FollowEndKind::timed_out:
      break;
  }
  if (options.cancel_on_timeout) {
    TRY_ASSIGN(const auto path, run_path(id));
    // When --cancel-on-timeout is set, the cancel's answer replaces the run record, so the results
    // written below show it.
    TRY_ASSIGN(end.run, api::post(*ctx.transport, path + "/cancel", nlohmann::json::object()));
    output::write_err_line(ctx, fmt::format("cancelled suite run {} at the timeout", id));
  }
  TRY(write_result(ctx, end.run, id, args, options.progress));
  // Example: "suite run R still running after 10m; it goes on:" followed by the two commands.
  output::write_err_line(ctx, goes_on(fmt::format("suite run {} still {} after {}; it", id,
                                                  output::field_cell(end.run, "state"),
                                                  options.timeout_text),
                                      id));
  return exit_no_result;
}

}  // namespace ov::suite
