#pragma once
// The files one enrolment writes, judged before its request: the --out file begun (OutputFile),
// or the files of a Vector, Logstash or Alloy installation under --root judged and begun
// (enroll_installation.hpp), or neither for a text printed to standard output. Whatever the
// user's files or the system alone decide fails then, before the enrolment token is spent; the
// writers of the kinds write, once the answer has come, into what was begun, and a failure then
// says that the host was enrolled and the token's use spent (`told_as_enrolled`).

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "enroll_installation.hpp"
#include "ov/commands/cmds/fleet/enroll.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::enroll {

// A host installation's files as judged, and the files of the user's read then.
struct HostFiles {
  Installation install;
  KeptFile environment;              // the service's environment file
  std::optional<KeptFile> settings;  // Logstash's logstash.yml
};

// Every file one enrolment will write.
struct PlannedFiles {
  std::optional<OutputFile> out;
  std::optional<HostFiles> host;
};

// The files of the host installation of args.agent (vector, logstash or alloy) under --root,
// judged in the order they are written.
Result<HostFiles> judge_host_files(CommandContext& ctx, const cli::EnrollArgs& args);

// The writers of the kinds that install files on this host (under --root) or write one text to
// --out, into the files judged.
Result<void> write_vector(CommandContext& ctx, const cli::EnrollArgs& args,
                          const nlohmann::json& response, const EnrollTarget& target,
                          PlannedFiles& files);
Result<void> write_logstash(CommandContext& ctx, const cli::EnrollArgs& args,
                            const nlohmann::json& response, const EnrollTarget& target,
                            PlannedFiles& files);
Result<void> write_alloy(CommandContext& ctx, const cli::EnrollArgs& args,
                         const nlohmann::json& response, const EnrollTarget& target,
                         PlannedFiles& files);

}  // namespace ov::enroll
