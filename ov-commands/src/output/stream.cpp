#include "ov/commands/output/stream.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "ov/commands/output/terminal.hpp"
#include "ov/core/json_text.hpp"

namespace ov::output {

std::string_view output_format_text(OutputFormat format) {
  return format == OutputFormat::json ? "json" : "table";
}

std::optional<OutputFormat> parse_output_format(std::string_view text) {
  if (text == "table") return OutputFormat::table;
  if (text == "json") return OutputFormat::json;
  return std::nullopt;
}

// Text for people may quote a server or a file; on a terminal its control characters are
// escaped (the JSON printer writes its document as it is).
Result<void> write_out(CommandContext& ctx, std::string_view text) {
  return ctx.out->write(shown_text(text, Stream::out, LineFeeds::keep));
}

Result<void> write_out_line(CommandContext& ctx, std::string_view text) {
  TRY(write_out(ctx, text));
  return ctx.out->write("\n");
}

void write_err_line(CommandContext& ctx, std::string_view text) {
  // Standard error carries only messages for people; losing one must not fail the command.
  (void)ctx.err->write(shown_text(text, Stream::err, LineFeeds::keep));
  (void)ctx.err->write("\n");
}

Result<void> print_json(CommandContext& ctx, const nlohmann::json& value) {
  std::string text = json::to_pretty(value);
  text.push_back('\n');
  return ctx.out->write(text);
}

Result<void> print_json_document(CommandContext& ctx, const nlohmann::json& value) {
  return print_json(ctx, value);
}

Result<void> print_created_id(CommandContext& ctx, const nlohmann::json& answer) {
  if (ctx.json) return print_json(ctx, answer);
  std::string text;
  if (answer.is_object()) {
    const auto it = answer.find("id");
    if (it != answer.end() && it->is_string()) text = it->get_ref<const std::string&>();
  }
  text.push_back('\n');
  return write_out(ctx, text);
}

Result<void> print_done(CommandContext& ctx, std::string_view message,
                        const nlohmann::json& answer) {
  if (!ctx.json) return write_out_line(ctx, message);
  if (answer.is_null()) return print_json(ctx, nlohmann::json{{"ok", true}});
  return print_json(ctx, answer);
}

}  // namespace ov::output
