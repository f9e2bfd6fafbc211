#pragma once
// The working copy on disk: ".orvelle/base.json" (the base record), ".orvelle/base" (the base
// snapshot) and the user's spec files around them; finding it, reading its trees, and the
// writes that keep the snapshot and the record whole when a command is interrupted.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/changeset_ref.hpp"
#include "ov/core/error.hpp"

namespace ov::workcopy {

// A set of spec files: relative path text ("/"-separated, byte order) to the file's bytes.
using SpecTree = std::map<std::string, std::string>;

// The local changes: path to the working bytes, or nothing for a file deleted from the tree.
using Overlay = std::map<std::string, std::optional<std::string>>;

// A located working copy.
struct WorkCopy {
  std::filesystem::path root;  // the directory holding ".orvelle", as reached (not canonical)
  BaseInfo base;
};

// The working copy of `start` or of its nearest ancestor (taken lexically) that holds the file
// ".orvelle/base.json"; nothing when there is none. An interrupted snapshot swap is completed
// or undone first. A record that does not parse fails with "reading {path}". A symbolic link met
// as ".orvelle", ".orvelle/base.json" or ".orvelle/base" on the way up fails with the message of
// read_tree: the working copy is never found through one.
Result<std::optional<WorkCopy>> find_working_copy(const std::filesystem::path& start);

// find_working_copy, where finding none fails with "not in a working copy (run `orvellectl
// spec pull` first)".
Result<WorkCopy> require_working_copy(const std::filesystem::path& cwd);

// The spec files below `dir` (empty when it is no directory): names beginning with "." and
// names that are not UTF-8 skipped, only ".toml" files whose relative path passes the spec path
// rule. Links are never followed: a link named as a spec file, or to a directory, or whose
// target cannot be told fails with "{path} is a symbolic link; the working copy does not follow
// links" (skipping it would make the files behind it look deleted); other links are skipped.
Result<SpecTree> read_tree(const std::filesystem::path& dir);
Result<SpecTree> read_base_tree(const WorkCopy& wc);     // ".orvelle/base"
Result<SpecTree> read_working_tree(const WorkCopy& wc);  // the root

// Writes the bytes at `rel` below `root`, creating directories; never through a link below the
// root. Fails with "writing {path}" over the system's error of the write.
Result<void> write_file(const std::filesystem::path& root, std::string_view rel,
                        std::string_view bytes);

// Fails with the message of read_tree when `rel` below `root`, or a directory on the way to
// it, is a symbolic link; missing parts are no error.
Result<void> refuse_linked_path(const std::filesystem::path& root, std::string_view rel);

// Unlinks `rel` below `root` (missing is no error) and removes the directories it leaves empty,
// up to but never the root.
Result<void> remove_file(const std::filesystem::path& root, std::string_view rel);

// write_file of present content below the root, remove_file of absent content.
Result<void> apply_file_change(const WorkCopy& wc, std::string_view rel,
                               const std::optional<std::string>& content);

// Moves the working copy to a new base. ".orvelle/base" is replaced by the tree as a whole:
// written to ".orvelle/base.new" together with the record of `wc.base`, synced, then swapped in,
// so the snapshot is always wholly the old or the new tree. Only a rename of the record to
// "base.json" follows the swap, so a full disk cannot part them; until that rename, the record
// inside the snapshot tells recovery which revision it holds.
Result<void> replace_base(const WorkCopy& wc, const SpecTree& tree);

// The text of "base.json": "revision", then "change_set" when there is one; pretty, "\n" at end.
std::string base_info_text(const BaseInfo& base);

// Replaces ".orvelle/base.json" whole with base_info_text of the record, through a synced
// temporary file; a new file each time, 0666 less the umask.
Result<void> write_base_info(const WorkCopy& wc);

// Brings `target` to a pulled revision: removes the files of the old snapshot that the tree
// lacks, writes the tree's files, then the snapshot with its record (replace_base), which names
// the change set given, if any.
Result<WorkCopy> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                   const SpecTree& tree,
                                   std::optional<ChangeSetRef> change_set = std::nullopt);

// Completes or undoes an interrupted snapshot swap below `root`, moves out the record a
// swapped-in snapshot still holds, and clears the leftovers of an interrupted record write.
Result<void> recover_snapshot(const std::filesystem::path& root);

}  // namespace ov::workcopy
