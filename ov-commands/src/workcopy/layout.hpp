#pragma once
// The names inside a working copy's ".orvelle" directory.

#include <filesystem>
#include <string>
#include <string_view>

namespace ov::workcopy::layout {

inline constexpr std::string_view own_dir = ".orvelle";
inline constexpr std::string_view record = "base.json";
inline constexpr std::string_view snapshot = "base";
inline constexpr std::string_view snapshot_new = "base.new";
// Where the old tree steps aside on a file system without an atomic exchange.
inline constexpr std::string_view snapshot_old = "base.old";
// The file whose flock keeps a second writing command out.
inline constexpr std::string_view lock = "lock";
// The record of the revision a new snapshot holds, written inside it before the swap and moved
// out to "base.json" after it: only a rename follows the swap, and a snapshot that still holds
// it names its own revision. Hidden, so never part of the tree.
inline constexpr std::string_view pending_record = ".base.json";
// Inside a swapped-in snapshot while the command that brought it has working files still to
// change: the journal of that move, ".unfinished-{command}" (a directory holding the journal
// file and the staged files). Earlier versions left ".unfinished-pull" as a file listing the
// files that pull removes, one relative path a line, the snapshot's files being the ones it
// writes.
inline constexpr std::string_view unfinished_prefix = ".unfinished-";
inline constexpr std::string_view journal_file = "journal.json";
inline constexpr std::string_view staged_dir = "files";
// The temporary file of a record write interrupted in an earlier version of the program.
inline constexpr std::string_view legacy_record_temp = "base.json.tmp";

// The path of `name` inside the ".orvelle" of `root` (of ".orvelle" itself without a name).
inline std::filesystem::path own_path(const std::filesystem::path& root,
                                      std::string_view name = {}) {
  auto path = root / std::string(own_dir);
  return name.empty() ? path : path / std::string(name);
}

// The relative path text of `name` inside ".orvelle", for the directory helpers.
inline std::string own_rel(std::string_view name) {
  return std::string(own_dir) + "/" + std::string(name);
}

}  // namespace ov::workcopy::layout
