#pragma once
// Evidence of test runs as files: the name of each item, the download of a stored run's
// evidence, and the files of a trial result. No write leaves the target directory or goes
// through a symbolic link, and no file is written twice in one command.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <set>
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

// The evidence files one command writes. No path is written twice in one command: a name
// already taken is written as the first free "{stem}-{n}{extension}" beside it ("0-shot.png",
// "0-shot-2.png", …; a directory as "{name}-{n}"), so every path the command reports still holds
// what was written there. Every evidence writer writes through one of these.
class EvidenceFiles {
 public:
  // A file of the evidence directory `dir`, claimed for this command but not yet written.
  struct Claim {
    std::filesystem::path subdirectory;  // the directory below the evidence directory, if any
    std::filesystem::path path;
  };

  // Claims `dir`/`name`, or its first free variant. `name` may hold one directory below `dir`
  // ("frames/0007.jpg").
  Claim claim(const std::filesystem::path& dir, std::string_view name);

  // Claims the directory `parent`/`name`, or its first free variant, for one set of evidence.
  std::filesystem::path claim_directory(const std::filesystem::path& parent, std::string_view name);

  // Replaces the claimed file whole with the bytes (through a temporary file beside it and a
  // rename, so a link at the name is replaced, never followed); a directory between it and the
  // evidence directory is created when missing and must not be a symbolic link. The path
  // written; a failure names it.
  Result<std::filesystem::path> write(const Claim& claim, std::string_view bytes);

  // claim, then write.
  Result<std::filesystem::path> write(const std::filesystem::path& dir, std::string_view name,
                                      std::string_view bytes);

 private:
  std::filesystem::path take(const std::filesystem::path& wanted, bool split_extension);

  std::set<std::filesystem::path> taken_;
};

// Downloads every item of the run's "evidence" into `dir` (created when missing), one after
// another, from "/api/v1/test-runs/{run_id}/evidence/{idx}"; the written paths, in order.
Result<std::vector<std::filesystem::path>> download_evidence(CommandContext& ctx,
                                                             std::string_view run_id,
                                                             const nlohmann::json& run,
                                                             const std::filesystem::path& dir,
                                                             EvidenceFiles& files);

// Writes the inline evidence of a trial result (Base64 "data", and "text" as a ".txt" beside
// it) and then the result without them as "result.json" into `dir`; the written paths,
// "result.json" first. A part is named by trial_part_file_name; "result.json" is the result's,
// so a part of that name is written beside it as "result-2.json".
Result<std::vector<std::filesystem::path>> write_try_output(const std::filesystem::path& dir,
                                                            const nlohmann::json& result);

// The file name of a trial part: the final component of its name (file::served_file_name), or
// "evidence" when that names no file.
std::string trial_part_file_name(std::string_view part);

// Creates the directory and its missing parents; a failure names it.
Result<void> create_output_dir(const std::filesystem::path& dir);

}  // namespace ov::test
