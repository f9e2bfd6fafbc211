/*
 * Posts a local file's text to a given API path, with its content type chosen by the file's
 * extension, and prints the answer. A dry run counts as held when the answer has a non-empty
 * "exceeded" array, and a real push counts as held when its "state" is "held"; a held result exits
 * with 3, anything else with 0.
 */
#include "ov/commands/file_push.hpp"

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/output/change_summary.hpp"
#include "ov/commands/output/json_read.hpp"

namespace ov::cmds {

std::string_view push_content_type(const std::filesystem::path& file) {
  // "rates.csv", in any letter case, is sent as text/csv; everything else, including a file with
  // no extension, is sent as JSON.
  return targets::is_csv(targets::extension_text(file)) ? "text/csv" : "application/json";
}

Result<int> push_file(CommandContext& ctx, std::string path, const std::filesystem::path& file,
                      bool dry_run) {
  TRY_ASSIGN(auto content, file::read_text_file(file));
  auto request = api::new_request(api::Method::POST, path);
  request.body = std::move(content);
  api::request_add_header(request, "content-type", push_content_type(file));
  TRY_ASSIGN(const auto answer, api::request_json(*ctx.transport, std::move(request)));
  if (dry_run) {
    const bool held = output::non_empty_array(output::member(answer, "exceeded"));
    TRY(output::print_held_notice(ctx, answer, held));
    return held ? 3 : 0;
  }
  TRY(output::print_approval_run(ctx, answer));
  const auto* state = output::text_member(answer, "state");
  return state != nullptr && *state == "held" ? 3 : 0;
}

}  // namespace ov::cmds
