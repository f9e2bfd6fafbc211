#pragma once
// Pushing a CSV or JSON file byte for byte to a push endpoint (target sets, inventory
// connections) and judging whether the platform holds the push for approval.

#include <filesystem>
#include <string>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::cmds {

// "text/csv" when the file name's extension is "csv" in any letter case, else
// "application/json". A name whose only "." leads it, and "..", have no extension.
std::string_view push_content_type(const std::filesystem::path& file);

// POSTs the file's text unparsed (only the server judges its CSV or JSON) to the path with its
// content type; reads the answer as one JSON document, else fails with the reader's error and
// prints nothing. A dry run prints the held notice, a push the approval run. Returns 3 when the
// push is held ("state" exactly "held") or would be ("exceeded" a non-empty array), else 0.
Result<int> push_file(CommandContext& ctx, std::string path, const std::filesystem::path& file,
                      bool dry_run);

}  // namespace ov::cmds
