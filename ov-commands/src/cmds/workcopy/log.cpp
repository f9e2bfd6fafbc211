/*
 * Fetches either the revisions of the whole spec or the history of one file, limited to `--limit`
 * entries, and prints the answer.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/changeset_printers.hpp"
#include "ov/commands/workcopy/paths.hpp"

namespace ov::workcopy {

// With no file this asks /api/v1/spec/revisions?limit=N, and with a file /api/v1/spec/history with
// its path and the same limit.
std::string log_path(const std::optional<std::string>& file, std::int64_t limit) {
  const std::string limit_text = std::to_string(limit);
  if (!file) return api::with_query("/api/v1/spec/revisions", {{"limit", limit_text}});
  return api::with_query("/api/v1/spec/history", {{"path", *file}, {"limit", limit_text}});
}

Result<int> run_log(CommandContext& ctx, const cli::LogArgs& args) {
  // The limit is checked to fit in int64 before anything is looked up.
  TRY_ASSIGN(const std::int64_t limit, signed_argument(args.limit));
  TRY_ASSIGN(const auto found, find_working_copy(ctx.cwd));
  std::optional<std::string> file;
  // Inside a working copy the path is made relative to its root; outside one it goes to the server
  // as typed.
  if (args.path && found) {
    TRY_ASSIGN(file, relative_path(*found, ctx.cwd, *args.path));
  } else {
    file = args.path;
  }
  TRY_ASSIGN(const nlohmann::json answer, api::get(*ctx.transport, log_path(file, limit)));
  TRY(output::print_log(ctx, answer, file));
  return 0;
}

}  // namespace ov::workcopy
