#include "enroll_answered.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "ov/commands/execute.hpp"
#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/stream.hpp"

namespace ov::enroll {
namespace {

std::string signal_name(int sig) {
  const char* abbreviation = ::sigabbrev_np(sig);
  return abbreviation ? fmt::format("SIG{}", abbreviation) : fmt::format("signal {}", sig);
}

}  // namespace

AnsweredWrite::AnsweredWrite(CommandContext& ctx, const nlohmann::json& response,
                             const EnrollTarget& target, std::string next)
    : held_(std::make_unique<lib::EndingSignalsHeld>()),
      ctx_(&ctx),
      response_(&response),
      hostname_(target.hostname),
      next_(std::move(next)) {}

int AnsweredWrite::ending_signal() const { return held_ ? held_->waiting() : 0; }

void AnsweredWrite::end_if_signalled_before_placing() {
  const int sig = ending_signal();
  if (sig == 0) return;
  output::write_err_line(
      *ctx_, fmt::format("stopped by {} before any file was put in place: nothing was placed, and "
                         "{}, so the enrolment token's use is spent: enrol again with a token "
                         "that has a use left",
                         signal_name(sig), enrolled_as(*response_)));
  // The temporaries and the folders made for them go.
  held_->end_process_by(sig);
}

std::unexpected<Error> AnsweredWrite::failed(Error error) {
  // Told while the hold lives, as the result line is: a signal that comes from here on ends the
  // process with the failure told.
  Error told = lib::told_now(*ctx_, told_as_enrolled(*response_, fail(std::move(error))).error());
  if (const int sig = ending_signal(); sig != 0) held_->end_process_by(sig);
  held_.reset();
  return fail(std::move(told));
}

Result<void> AnsweredWrite::finish(std::span<const std::filesystem::path> written) {
  const std::string next = next_.empty() ? std::string() : "\n" + next_;
  // Printed while the hold lives: a signal that comes now still finds the result told.
  auto printed =
      print_result(*ctx_, *response_, result_line(*response_, hostname_, written) + next);
  if (const int sig = ending_signal(); sig != 0) {
    output::write_err_line(
        *ctx_, fmt::format("stopped by {} once the files were in place: {}{}, and its files are "
                           "in place: {}{}",
                           signal_name(sig), enrolled_as(*response_), pending_note(*response_),
                           fmt::join(path_texts(written), ", "), next));
    held_->end_process_by(sig);
  }
  // A failure to print is told while the hold lives too.
  if (!printed) printed = fail(lib::told_now(*ctx_, std::move(printed).error()));
  // A signal that comes from here on ends the process after the result line, or its failure.
  held_.reset();
  return printed;
}

}  // namespace ov::enroll
