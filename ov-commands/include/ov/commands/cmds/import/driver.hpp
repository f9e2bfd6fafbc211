#pragma once
// The command side every import shares: the options from the command line, and the one writer
// of an import's files into the working copy with its report.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ov/commands/cmds/import/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/spec/import/imported_file.hpp"

namespace ov::import {

// The options of a layer import; a selector text that does not parse is the usage error
// "invalid selector: {cause}".
Result<ImportOptions> import_options(std::string owner, const std::optional<std::string>& selector,
                                     std::int64_t precedence, std::string prefix);

// Writes every file, then its extra files, below `root`, then prints the report (text lines, or
// {"items": [...]} with --output json), made before the first file is written. Every path is
// checked before anything is written, so that a refused import writes nothing: one outside the
// root (absolute, "..", an empty part, the ".orvelle" directory or through a link) fails with
// "writing {path}: outside the working copy", two at one path with "writing {path}: produced
// twice by the import", one below another file of the import with "writing {path}: below
// {other}, a file the import also writes"; an entry on its way that is not a folder, a folder (or
// anything but a file) in its place, and a name longer than the file system takes
// (lib::check_name_lengths) each fail with "writing {path}: " and what is wrong. A write that fails
// all the same keeps what was written and prints nothing.
Result<void> write_results(CommandContext& ctx, const std::filesystem::path& root,
                           std::span<const ImportedFile> files);

// One JSON object per file: "files" (extra paths), "instances", "path", "secrets", "source",
// "warnings".
std::vector<nlohmann::json> items_json(std::span<const ImportedFile> files);

// The error of an import that failed, after writing the warnings it gathered before failing
// (carried as GatheredWarnings) to standard error as "warning: {}" lines.
Error with_warnings_shown(CommandContext& ctx, Error error);

// Runs an import command. Memory that runs out anywhere in it, from reading the input to writing
// the files, ends the command with "{input}: out of memory" (the input as typed; a reader that
// runs out names the file it reads instead), exit code 1, and never with an abort: where a tree
// of values is being freed when memory runs out (nlohmann::json takes memory to free one, and may
// not throw there), the program ends at once with that message on standard error. No file is
// written past the point where memory ran out.
Result<int> run_import(const tools::ImportCommand& command,
                       const std::function<Result<int>()>& import);

// The input argument of an import command: joined to the current directory unless absolute.
std::filesystem::path resolve_input(const CommandContext& ctx, const std::filesystem::path& arg);

}  // namespace ov::import
