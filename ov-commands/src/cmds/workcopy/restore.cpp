/*
 * Puts chosen spec files of the working copy back to their content at a given revision.
 * run_restore locks the copy, resolves each argument to a path relative to the copy, checks it,
 * fetches its content through content_at and writes it, or removes the file when the revision
 * lacks it. Paths are handled in the order given, so a failure on one returns after the earlier
 * ones are already changed.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/paths.hpp"
#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

namespace {

// The content of `rel` at the revision: the file's text, or nothing when the revision lacks it.
Result<std::optional<std::string>> content_at(CommandContext& ctx, std::int64_t revision,
                                              const std::string& rel) {
  // The path goes as a query parameter and the file is asked for as TOML text.
  api::ApiRequest request = api::new_request(
      api::Method::GET,
      api::with_query(fmt::format("/api/v1/spec/revisions/{}/files", revision), {{"path", rel}}));
  api::request_add_header(request, "accept", "application/toml");
  TRY_ASSIGN(const api::ApiResponse answer, api::send(*ctx.transport, request));
  if (answer.status == 200) {
    if (!utf8::is_valid(answer.body)) return fail_plain("stream did not contain valid UTF-8");
    return std::optional<std::string>(answer.body);
  }
  // A 404 can mean a missing file or a missing revision; asking for the revision itself tells them
  // apart, so only an existing revision leads to a removal.
  if (answer.status == 404) {
    TRY_ASSIGN(
        const auto found,
        api::get_optional(*ctx.transport, fmt::format("/api/v1/spec/revisions/{}", revision)));
    if (!found) return fail_plain(fmt::format("revision {} does not exist", revision));
    return std::optional<std::string>();
  }
  // Any other status goes through send_checked, whose failure is returned; if that passes, the
  // bare status still fails the call.
  TRY(api::send_checked(*ctx.transport, request));
  return fail_plain(fmt::format("HTTP {}", answer.status));
}

}  // namespace

Result<int> run_restore(CommandContext& ctx, const cli::RestoreArgs& args) {
  TRY_ASSIGN(const std::int64_t revision, signed_argument(args.revision));
  TRY_ASSIGN(const LockedCopy held, lock_working_copy(ctx.cwd));
  const WorkCopy& wc = held.wc;
  nlohmann::json items = nlohmann::json::array();
  for (const auto& given : args.paths) {
    TRY_ASSIGN(const std::string rel, relative_path(wc, ctx.cwd, given));
    // Only spec files: README.md or ".orvelle/base.json" are never written or removed here.
    if (!is_spec_path(rel))
      return fail_usage(fmt::format("{} is not a spec file", ov::quoted(rel)));
    // Nothing is asked for a path that could only be written through a link.
    TRY(refuse_linked_path(wc.root, rel));
    TRY_ASSIGN(const auto content, content_at(ctx, revision, rel));
    TRY(apply_file_change(wc, rel, content));
    // "deleted" is true when the revision lacked the file and it was removed.
    items.push_back({{"deleted", !content}, {"path", rel}, {"revision", revision}});
    if (!ctx.json) {
      TRY(output::write_out_line(
          ctx, fmt::format("{} {} from r{}", content ? "restored" : "removed (absent at)", rel,
                           revision)));
    }
  }
  // JSON output comes once, after every path is done, so a failure partway prints no items.
  if (ctx.json) TRY(output::print_json(ctx, nlohmann::json{{"items", items}}));
  return 0;
}

}  // namespace ov::workcopy
