#pragma once
// `agent enroll`: one request to the agent listener turns an enrolment token into the agent's
// credential, which the writer of the agent kind puts into the agent's files on this host.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/cmds/fleet/enroll_args.hpp"
#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/core/private_file.hpp"

namespace ov::fleet {

// Checks the arguments, keeps a still-accepted enrolment with --reuse, enrols, and writes the
// agent's files.
Result<int> run_agent_enroll(CommandContext& ctx, const cli::EnrollArgs& args);

}  // namespace ov::fleet

namespace ov::enroll {

// What every writer needs besides its arguments: the host name enrolled as and the agent
// listener's URL as the command used it.
struct EnrollTarget {
  std::string hostname;
  std::string agent_url;
};

// Absent for an absent path; otherwise the path joined to the current directory, resolved by
// the file system when that succeeds (else as joined), as display text.
std::optional<std::string> absolute_path_text(const CommandContext& ctx,
                                              const std::optional<std::filesystem::path>& path);

// The variable of Telegraf's environment file that holds its credential.
inline constexpr std::string_view telegraf_token_variable = "TELEGRAF_CONTROLLER_TOKEN";

// The Telegraf credential a text holds, as the agent's reader takes it: the value systemd gives
// TELEGRAF_CONTROLLER_TOKEN (env_file_value), else the property list's as launchd reads it, XML
// escapes undone. None when it is blanks alone or holds a control character but a tab: no header
// presents it. A rerun with --reuse presents it, and a text is written only when it holds one.
std::optional<std::string> existing_telegraf_token(std::string_view kept);

// The token of a kept Vector bootstrap as Vector reads the file, a TOML document: the value of
// the first "Authorization" key (tables in key order) whose string begins "Bearer ", after those
// seven characters. None when the text is no TOML document, or the token is empty or no header
// holds it.
std::optional<std::string> existing_vector_token(std::string_view kept);

// Why no request header can present the credential: "is only blanks, …", "holds a control
// character (U+000A) at character 4, …"; none when one can.
std::optional<std::string> header_fault(std::string_view token);

// Every occurrence of `pattern` in `text` replaced by the one character `c`.
std::string replace_with_char(std::string_view text, std::string_view pattern, char c);

// The value systemd's EnvironmentFile= reads for the variable from the text
// (env_file::value_of); an empty value gives none.
std::optional<std::string> env_file_value(std::string_view text, std::string_view name);

// Fails when NAME=value cannot be one string of the agent's environment: "{description} would
// make {NAME}=… 200007 bytes long …, over the kernel's limit …".
Result<void> check_env_string(std::string_view description, std::string_view name,
                              std::string_view value);

// Fails when systemd would refuse the answer's environment file, or when one of its variables is
// too long for the agent's environment (check_env_string).
Result<void> check_env_document(std::string_view member, std::string_view text);

// The text with &, <, >, " and ' written as XML entities.
std::string xml_escape(std::string_view text);

// The Telegraf executable the property list starts when --telegraf-bin is not given.
inline constexpr std::string_view default_telegraf_bin = "/usr/local/bin/telegraf";

// True when a Telegraf enrolment writes a launchd property list: --format plist, or no --format
// and an --out name with the extension "plist" in any case.
bool telegraf_uses_plist(const cli::EnrollArgs& args);

// The launchd property list that runs Telegraf against the listener's configuration endpoint.
std::string telegraf_plist(const nlohmann::json& response, std::string_view agent_url,
                           std::string_view telegraf_bin);

// The environment file of the platform's own agent: server URL, token and instance id.
std::string agent_env_text(const nlohmann::json& response, std::string_view agent_url);

// " (pending approval)" where the answer holds the instance for an admin's approval, else "".
std::string_view pending_note(const nlohmann::json& response);

// "enrolled {hostname} as {instance_id}{pending_note}; wrote {paths}".
std::string result_line(const nlohmann::json& response, std::string_view hostname,
                        std::span<const std::filesystem::path> written);

// The whole answer as JSON under --output json, else the text and a newline.
Result<void> print_result(CommandContext& ctx, const nlohmann::json& response,
                          std::string_view text);

// "the host was enrolled as instance {id}", or "the host was enrolled" for an answer without an
// id: what a message after the request says of the answer.
std::string enrolled_as(const nlohmann::json& response);

// A failure to write the enrolment's files once its answer has come, told with what the answer
// did: "{error}; the host was enrolled as instance {id}, so the enrolment token's use is spent:
// …what to do". Success, and a failure told already (`lib::told_now`: the writing of the files
// tells its own as it fails), pass as they are.
Result<void> told_as_enrolled(const nlohmann::json& response, Result<void> written);

// The one file --out names, the path the user typed, begun before the enrolment request through
// the owner-only writer with its mode (`lib::begin_typed_private_file`: written where the path
// leads, a link followed; a pipe, a device or the program's own output written into as it is).
// What of the path can be judged before the text is known (a name only a folder can have, a
// folder at the path, a file where a folder must be) fails then, before the token is spent; the
// file is placed once the text is known, with the signals that end the process held as for an
// installation's files (enroll_answered.hpp), and the stop they make told as there. Should it go
// unwritten, nothing of it is left: its temporary goes with it, and so do the missing folders made
// for it that are still empty, also when a signal ends the command during its request or while a
// folder is made (the pending file's `lib::MadeFolders`).
class OutputFile {
 public:
  // Fails with "writing {path}: {cause}; give --out the path of a file, …".
  static Result<OutputFile> begin(const std::filesystem::path& path, unsigned mode);
  // Writes the text as the whole file, the answer `response` having enrolled `target`, and prints
  // the result line naming it; fails with "writing {path}: {cause}; the host was enrolled …"
  // (`told_as_enrolled`), told already as it fails.
  Result<void> write(CommandContext& ctx, const nlohmann::json& response,
                     const EnrollTarget& target, std::string_view text);

  OutputFile(OutputFile&& other) noexcept;
  ~OutputFile();

 private:
  OutputFile(std::filesystem::path path, lib::PendingFile pending);
  std::filesystem::path path_;
  std::optional<lib::PendingFile> pending_;  // none once placed or moved from
};

}  // namespace ov::enroll
