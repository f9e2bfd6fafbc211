#pragma once
// Evidence of test runs as files: the name of each item, the download of a stored run's
// evidence, and the files of a trial result. No write leaves the target directory or goes
// through a symbolic link, no file is written twice in one command, and no file that a name from
// the answer meets is replaced.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::workcopy {
class DirFd;
}  // namespace ov::workcopy

namespace ov::test {

// The file name of one evidence item, relative to the evidence directory: "network.json",
// "frames/0007.jpg", "3-screenshot.png". A kind that is not a plain file-name word
// ([A-Za-z0-9_.-]+, not "." or "..") is named "evidence".
std::string evidence_file_name(const nlohmann::json& item);

// The evidence files one command writes below the directory the user named. Every directory
// below it is made or entered without following a link (a symbolic link in its place is refused,
// so nothing is written outside), and no file is written twice in one command. A file whose name
// comes from the answer never replaces what was there before the command: a name taken in this
// command or on disk is written as the first free "{stem}-{n}{extension}" beside it ("0-shot.png",
// "0-shot-2.png", …), so every path the command reports holds what was written there and the
// user's files stay as they were. A directory whose name a file of the user's holds is made as
// the first free "{name}-{n}" beside it, and the command's files for that directory all go there.
// A variant is cut short where the file system's limit on a name's length demands. Every
// evidence writer writes through one of these; each file through a temporary of its own, so no
// other file is touched.
class EvidenceFiles {
 public:
  // The directory the user named; it and its missing parents are made when a file is written (a
  // link on the way to it is the user's own and followed).
  explicit EvidenceFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // Claims the directory `below`/`name` (relative to the named directory; `below` may be empty),
  // or its first free variant, for one set of evidence; the claimed relative path.
  std::filesystem::path claim_directory(const std::filesystem::path& below, std::string_view name);

  // Makes (when missing) and enters each directory of `below` in turn.
  Result<void> make_directory(const std::filesystem::path& below);

  // Fails, naming the path, when a name that `add` of `name` into `below` would make is longer
  // than the file system takes: checked before anything is fetched or written for it.
  Result<void> check_name(const std::filesystem::path& below, std::string_view name) const;

  // Writes a file named by the answer into the directory `below`: `name` ("network.json", or with
  // one directory, "frames/0007.jpg"), or its first free variant. The path written; a failure
  // names it.
  Result<std::filesystem::path> add(const std::filesystem::path& below, std::string_view name,
                                    std::string_view bytes);

  // As `add` of a file name without a directory, with `text` written beside it in the file that
  // trial_text_file_name names after the name the first file took: the first variant at which
  // both names are free ("step.json" and "step.txt", else "step-2.json" and "step-2.txt", …), so
  // the text always follows its file. The paths written, the file's first.
  Result<std::pair<std::filesystem::path, std::filesystem::path>> add_with_text(
      const std::filesystem::path& below, std::string_view name, std::string_view bytes,
      std::string_view text);

  // Keeps `name`, at the top of the named directory, for a later write_own, so that no file named
  // by the answer takes it.
  void reserve(std::string_view name);

  // Whether `name`, at the top of the named directory, is taken in this command or names
  // anything on disk (a file, a link, a directory); a look-up that fails otherwise than by the
  // name's absence counts as taken.
  Result<bool> holds(std::string_view name);

  // Writes the file `name` that the command names ("result.json") at the top of the named
  // directory, replacing whatever is there whole (a link is replaced, never followed). The path
  // written; a failure names it.
  Result<std::filesystem::path> write_own(std::string_view name, std::string_view bytes);

 private:
  // Takes the path for this command; false when it was taken before.
  bool take(const std::filesystem::path& path);
  // Whether the path was taken before, leaving it as it is.
  bool taken(const std::filesystem::path& path) const;
  // Writes `bytes` as the file `name` of `at` when that name is free, in this command and on
  // disk; the path written, or nothing when the name is taken.
  Result<std::optional<std::filesystem::path>> place_new(const workcopy::DirFd& at,
                                                         const std::string& name,
                                                         std::string_view bytes);
  // Writes `bytes` as the file `name` of `at`, or its first free variant; the path written.
  Result<std::filesystem::path> add_at(const workcopy::DirFd& at, const std::string& name,
                                       std::string_view bytes);
  // Opens the named directory, then makes or enters each directory of `below`, each where this
  // command put it before, or at its own name or the first free variant of it.
  Result<workcopy::DirFd> open(const std::filesystem::path& below);

  std::filesystem::path dir_;
  std::set<std::filesystem::path> taken_;
  // Each directory below the named one as asked for, and where it was made (both relative).
  std::map<std::filesystem::path, std::filesystem::path> directories_;
  std::set<std::filesystem::path> made_;  // the directories made or entered, where they are
};

// Downloads every item of the run's "evidence" into the directory `below` of the evidence
// directory (made when missing, also for a run without evidence), one after another, from
// "/api/v1/test-runs/{run_id}/evidence/{idx}"; the written paths, in order.
Result<std::vector<std::filesystem::path>> download_evidence(
    CommandContext& ctx, std::string_view run_id, const nlohmann::json& run, EvidenceFiles& files,
    const std::filesystem::path& below = {});

// What a try wrote into its directory: the written paths, "result.json" first, and the document
// written as "result.json". The printed result is made from that document, so that the two name
// the same files.
struct TryOutput {
  std::vector<std::filesystem::path> written;
  nlohmann::json document;
};

// Writes the inline evidence of a trial result (Base64 "data", and "text" as a ".txt" beside
// it) and then the result without them as "result.json" into `dir`. A part is named by
// trial_part_file_name; "result.json" is the result's, so a part of that name is written beside
// it as "result-2.json". Each item whose file is written has its "part" in "result.json" set to
// the name that file took in `dir`, so the document names this try's files and no other's. An
// item this try wrote no file for (no "data", or "data" that is no text) keeps the answer's
// "part" only where that is a plain file name that nothing in `dir` holds; otherwise its "part"
// is null, since a reader joining it to `dir` would open a file of an earlier try, of the user's
// or of another item as this item's. The files of earlier tries stay, as the user's do: what an
// earlier "result.json" names cannot be told from a file of the user's (earlier versions wrote
// the answer's part there, whichever file they wrote), nor from one the user has put in its
// place since.
Result<TryOutput> write_try_output(const std::filesystem::path& dir, const nlohmann::json& result);

// The file name of a trial part: the final component of its name (file::served_file_name), or
// "evidence" when that names no file.
std::string trial_part_file_name(std::string_view part);

// The file name of a trial part's text, after the name its data took: every trailing ".json"
// removed and ".txt" added ("step-2.json": "step-2.txt", "a.json.json": "a.txt").
std::string trial_text_file_name(std::string_view data_name);

}  // namespace ov::test
