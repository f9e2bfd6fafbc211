#pragma once
// Evidence of test runs as files: the name of each item, the download of a stored run's
// evidence, and the files of a trial result. No write leaves the target directory or goes
// through a symbolic link.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::test {

// The file name of one evidence item, relative to the evidence directory: "network.json",
// "frames/0007.jpg", "3-screenshot.png". A kind that is not a plain file-name word
// ([A-Za-z0-9_.-]+, not "." or "..") is named "evidence".
std::string evidence_file_name(const nlohmann::json& item);

// Downloads every item of the run's "evidence" into `dir` (created when missing), one after
// another, from "/api/v1/test-runs/{run_id}/evidence/{idx}"; the written paths, in order.
Result<std::vector<std::filesystem::path>> download_evidence(CommandContext& ctx,
                                                             std::string_view run_id,
                                                             const nlohmann::json& run,
                                                             const std::filesystem::path& dir);

// Writes the inline evidence of a trial result (Base64 "data", and "text" as a ".txt" beside
// it) and then the result without them as "result.json" into `dir`; the written paths,
// "result.json" first.
Result<std::vector<std::filesystem::path>> write_try_output(const std::filesystem::path& dir,
                                                            const nlohmann::json& result);

// The final component of a trial part's name, split at "/" and "\"; empty when that is
// empty, "." or "..".
std::string trial_part_file_name(std::string_view part);

// Replaces `dir`/`name` whole with the bytes (through a temporary file beside it and a rename,
// so a link at the name is replaced, never followed). `name` may hold one directory below
// `dir`, which is created when missing and must not be a symbolic link.
Result<std::filesystem::path> write_evidence_file(const std::filesystem::path& dir,
                                                  std::string_view name, std::string_view bytes);

// Creates the directory and its missing parents.
Result<void> create_output_dir(const std::filesystem::path& dir);

}  // namespace ov::test
