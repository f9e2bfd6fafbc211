#pragma once
// The writing of an enrolment's files once its answer has come, for every enrolment that writes
// files (an installation under --root, the one file of --out): the one place that holds the
// signals that end the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT; lib::EndingSignalsHeld) over
// that writing and tells how such a signal ended the command, since the enrolment token's use is
// spent either way.
//
// From its start until every file is in place and the result line is printed, a signal sent to
// the process waits, whichever of its threads it lands in. One that came while the files were
// written ends the command before any is placed, told on standard error: "stopped by {SIG} before
// any file was put in place: nothing was placed, and the host was enrolled as instance {id}, so
// the enrolment token's use is spent: …". One that came while they were put in place ends it once
// all are, after the result line: "stopped by {SIG} once the files were in place: the host was
// enrolled as instance {id}, and its files are in place: {files}", then the next step where the
// enrolment has one. A failure of the writing, or of printing the result line, is told as it
// happens, while the hold lives, and only then: a signal that comes after it ends the command
// with the failure told. A signal blocked or ignored when the writing began is not held, ends
// nothing and is never told; without any signal nothing more is said than the result line.
//
// A stop told is what happens, whichever thread the kernel hands the signal to: each place that
// tells one ends the process itself, there and then, by that signal and as the handler would
// (`EndingSignalsHeld::end_process_by`), rather than counting on the signal to come back to this
// thread once the hold ends. A signal sent to the process shows as waiting from the moment it is
// sent, also while the kernel hands it to another thread that lets it through (libcurl's look-up
// threads live on through the writing), whose handler may run only later. A signal that such a
// thread takes after the last look ends the process after the result line, which is then true.

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>

#include "ov/commands/cmds/fleet/enroll.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/temporary_files.hpp"

namespace ov::enroll {

class AnsweredWrite {
 public:
  // Starts the writing, the answer `response` having enrolled `target`, and the hold; `next`
  // is the next step printed after the result line, empty for none.
  AnsweredWrite(CommandContext& ctx, const nlohmann::json& response, const EnrollTarget& target,
                std::string next = {});

  // Every file is written and none placed yet: a signal that waits ends the command here, told
  // so.
  void end_if_signalled_before_placing();
  // A failure of the writing: told now, with what the answer did (`told_as_enrolled`), while the
  // hold lives; a signal that waits then ends the command, else the hold ends and the failure is
  // returned, marked as told (`lib::told_now`), for its exit code.
  std::unexpected<Error> failed(Error error);
  // Every file is in place: prints the result line naming `written`, and the next step; a signal
  // that waits then ends the command, told so. A failure to print is told while the hold lives,
  // and returned marked as told.
  Result<void> finish(std::span<const std::filesystem::path> written);

 private:
  // The ending signal held that waits and will end the process, or 0.
  int ending_signal() const;

  // Released last, after whatever the caller removes on a failure.
  std::unique_ptr<lib::EndingSignalsHeld> held_;
  CommandContext* ctx_;
  const nlohmann::json* response_;
  std::string hostname_;
  std::string next_;
};

}  // namespace ov::enroll
