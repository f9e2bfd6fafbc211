/*
 * Runs validate. The working copy payload is posted to the validate preview at the syntax, spec
 * and schema levels, and the answer is printed limited to the given paths. validate_path_filter
 * makes each path relative to the working copy root and requires it to exist. The exit code is 0
 * when the answer's ok is true, else 3.
 */
#include "ov/commands/cmds/preview/validate.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/preview/payload.hpp"
#include "ov/commands/output/changeset_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/workcopy/paths.hpp"
#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::preview {

Result<std::set<std::string>> validate_path_filter(CommandContext& ctx,
                                                   const cli::ValidateArgs& args) {
  TRY_ASSIGN(const auto wc, workcopy::find_working_copy(ctx.cwd));
  std::set<std::string> filter;
  if (!wc) {
    // Outside a working copy, paths cannot be resolved, so giving any is a usage error; giving
    // none yields an empty filter.
    if (!args.paths.empty()) return fail_usage("paths need a working copy");
    return filter;
  }
  for (const auto& given : args.paths) {
    TRY_ASSIGN(auto relative, workcopy::relative_path(*wc, ctx.cwd, given));
    // The set drops duplicates, so a relative path given twice is checked only once.
    filter.insert(std::move(relative));
  }
  for (const auto& relative : filter) {
    std::error_code ec;
    if (!std::filesystem::exists(wc->root / relative, ec) || ec)
      return fail_usage(fmt::format("{} does not exist in the working copy", relative));
  }
  // The root itself (the empty text) holds every file; as a prefix it would select none.
  if (filter.contains("")) filter.clear();
  return filter;
}

Result<int> run_validate(CommandContext& ctx, const cli::ValidateArgs& args) {
  // The payload comes first, so an unreadable working copy is reported before a wrong path.
  TRY_ASSIGN(nlohmann::json body, working_copy_payload(ctx, false));
  TRY_ASSIGN(const auto filter, validate_path_filter(ctx, args));
  body["levels"] = nlohmann::json::array({"syntax", "spec", "schema"});
  TRY_ASSIGN(const auto answer,
             api::post(*ctx.transport, "/api/v1/preview/validate", std::move(body)));
  const bool ok = output::is_true(output::member(answer, "ok"));
  const std::vector<std::string> paths(filter.begin(), filter.end());
  TRY(output::print_validate_result(ctx, answer, paths, ok));
  return ok ? 0 : 3;
}

}  // namespace ov::preview
