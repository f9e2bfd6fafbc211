#pragma once
// The decision of a rebase per spec file: from the base snapshot, the working file and the
// latest revision's file, the new working content and whether it holds a conflict.

#include <cstdint>
#include <string>
#include <vector>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {

struct RebaseResult {
  Overlay changes;                     // new content per path, or absent to delete the file
  std::vector<std::string> conflicts;  // paths now holding a conflict block, in path order
};

// Decides every path of the three trees for the move onto `revision`.
RebaseResult rebase_merge_files(const SpecTree& base, const SpecTree& working,
                                const SpecTree& latest, std::int64_t revision);

}  // namespace ov::workcopy
