#pragma once
// What `suite run` shows while it follows a run: the progress table that grows as cases finish,
// the retry lines, the lines that say why cases wait, and the end output once it stops.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/core/duration.hpp"
#include "ov/core/error.hpp"

namespace ov::suite {

// The texts already shown for one followed run; only membership is asked of them.
using ShownSet = std::set<std::string>;

// The progress table's column widths, computed once from the run as the following begins.
std::vector<std::size_t> progress_widths(const nlohmann::json& run);

// The retry lines and finished-case lines not shown yet (with the header before the first of
// them), recorded in `shown`; empty when nothing is new.
std::string progress_text(const nlohmann::json& run, ShownSet& shown,
                          std::span<const std::size_t> widths);

// Appends the header line of the progress table to `text` the first time only.
void progress_header_once(const nlohmann::json& run, ShownSet& shown,
                          std::span<const std::size_t> widths, std::string& text);

// One line of the progress table: each cell padded to its column's width (or its own length
// when longer) plus two blanks, trailing blanks removed, "\n" at the end.
std::string aligned_line(std::span<const std::string> cells, std::span<const std::size_t> widths);

// The lines (without line ends) for waiting reasons not reported yet, recorded in `shown`.
std::vector<std::string> waiting_notes(const nlohmann::json& run, ShownSet& shown);

// The end output: in JSON mode the run with "junit_file", "report_file" and "evidence_files"
// added on standard output and its summary on standard error; otherwise the cases table (when
// no progress was shown), the excluded tests, the "wrote" lines, the comparison line and the
// summary, in one write.
Result<void> print_run_result(CommandContext& ctx, const nlohmann::json& run, bool progress_shown,
                              const std::optional<std::filesystem::path>& junit,
                              const std::optional<std::filesystem::path>& report,
                              std::span<const std::filesystem::path> evidence);

// A copy of the run with "junit_file", "report_file" and "evidence_files" (when not empty) set
// to the written paths; a path that is not UTF-8 is an error.
Result<nlohmann::json> run_with_files(const nlohmann::json& run,
                                      const std::optional<std::filesystem::path>& junit,
                                      const std::optional<std::filesystem::path>& report,
                                      std::span<const std::filesystem::path> evidence);

// "wrote {path}\n" for the JUnit file, the report and each evidence file, in this order.
std::string wrote_lines(const std::optional<std::filesystem::path>& junit,
                        const std::optional<std::filesystem::path>& report,
                        std::span<const std::filesystem::path> evidence);

// The value of a duration option; "{option} {quoted value}: {parser's message}" when it is none.
Result<duration::Duration> parse_duration_option(std::string_view option, std::string_view value);

}  // namespace ov::suite
