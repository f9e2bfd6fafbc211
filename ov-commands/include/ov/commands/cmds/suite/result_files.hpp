#pragma once
// The files a suite run leaves on the user's machine: its JUnit XML, its HTML report and the
// evidence of its failed tries, each only when asked for.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"

namespace ov::suite {

// The paths written, as joined to the current directory.
struct WrittenFiles {
  std::optional<std::filesystem::path> junit;
  std::optional<std::filesystem::path> report;
  std::vector<std::filesystem::path> evidence;
};

// Downloads and writes the JUnit XML, the report and the evidence (in this order) for the paths
// given; the first error ends it, and files written before it stay. A JUnit or report file whose
// name is longer than its file system takes, or whose folder cannot be made or cannot take it,
// ends it before anything is fetched, naming the file ("writing {path}: {cause}"). `id` is the id the command
// asked for the run by, so the files are those of that run whatever the record's "id" holds.
Result<WrittenFiles> write_outputs(CommandContext& ctx, const nlohmann::json& run,
                                   std::string_view id,
                                   const std::optional<std::filesystem::path>& junit,
                                   const std::optional<std::filesystem::path>& report,
                                   const std::optional<std::filesystem::path>& evidence);

// Writes the bytes whole at `base` joined with `given` (missing parents created), where the path
// the user typed leads (`lib::PendingFile::begin_typed`): a file there, or at the end of the
// links there, is replaced through a temporary file of its own beside it renamed into place, so
// no reader ever sees half a file, the links stay and no other file beside it is touched; a pipe,
// a device or the program's own standard output there (/dev/stdout) gets the bytes as they are.
// The joined path; a failure names it ("writing {path}: {cause}").
Result<std::filesystem::path> write_result_file(const std::filesystem::path& base,
                                                const std::filesystem::path& given,
                                                std::string_view bytes);

}  // namespace ov::suite
