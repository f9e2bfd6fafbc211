/*
 * Reads or replaces the assistant provider list held by the server. A get fetches the list once
 * and hands it to the providers printer. A set reads a JSON file and wraps a bare array as the
 * request body. It then does a GET and a PUT in that order, so that the PUT can carry the entity
 * tag of the list it replaces.
 */
#include "ov/commands/cmds/admin/assistant.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view providers_path = "/api/v1/assistant/providers";

// Replaces the list under the entity tag of the list as just read, so that a change made in
// between is refused (412) instead of overwritten.
Result<void> set_providers(CommandContext& ctx, const ProvidersSet& set) {
  // The file is resolved against the working directory, and it is read before any request, so a
  // bad file fails without touching the server.
  TRY_ASSIGN(auto value, file::read_json_file(ctx.cwd / set.file));
  const auto body = providers_body(std::move(value));
  // This GET only supplies the entity tag; its body is not used.
  TRY_ASSIGN(const auto current,
             api::send_checked(*ctx.transport, api::new_request(api::Method::GET, providers_path)));
  auto request = api::new_request(api::Method::PUT, providers_path);
  api::json_body(request, body);
  // When the server sends no etag, the PUT goes without if-match and replaces whatever is there.
  if (const auto etag = api::header(current, "etag")) {
    api::request_add_header(request, "if-match", *etag);
  }
  TRY_ASSIGN(const auto response, api::send_checked(*ctx.transport, std::move(request)));
  const auto answer = body_or_null(response);
  const auto& items = output::member(answer, "items");
  // An answer without an `items` array reports 0 providers rather than failing.
  const std::size_t count = items.is_array() ? items.size() : 0;
  return output::print_done(ctx, fmt::format("set {} provider(s)", count), answer);
}

}  // namespace

// For example, `[{"name":"a"}]` becomes `{"items":[{"name":"a"}]}`; an object or any other value
// is sent as it stands.
nlohmann::json providers_body(nlohmann::json file_value) {
  if (file_value.is_array()) return nlohmann::json{{"items", std::move(file_value)}};
  return file_value;
}

Result<int> run_assistant_command(CommandContext& ctx, const AssistantCommand& command) {
  // The command must hold AssistantProviders, because std::get throws otherwise.
  const auto& providers = std::get<AssistantProviders>(command).command;
  if (std::holds_alternative<ProvidersGet>(providers)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, providers_path));
    TRY(output::print_assistant_providers(ctx, answer));
  } else {
    TRY(set_providers(ctx, std::get<ProvidersSet>(providers)));
  }
  return 0;
}

}  // namespace ov::admin
