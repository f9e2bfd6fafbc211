/*
 * Carries out the enrollment-token commands: list, create and revoke. Create parses the KEY=VALUE
 * labels and posts a body built by enrollment_token_create_body. It then prints the new token
 * together with install instructions from enroll_instructions, which are built from the agent kind
 * and the server's default agent URL. Revoke accepts a name or an id, resolves it to an id and
 * deletes that item.
 */
#include "ov/commands/cmds/admin/enrollment_tokens.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/admin/lookups.hpp"
#include "ov/commands/cmds/fleet/enroll_url.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view enrollment_tokens_path = "/api/v1/enrollment-tokens";

Result<void> create_enrollment_token(CommandContext& ctx, const EnrollmentTokenCreate& create) {
  // Labels are parsed before the post, so a malformed label fails without creating a token.
  TRY_ASSIGN(const auto labels, cmd::parse_key_value_args(create.labels));
  // No idempotency key and no resend after a failure, as for every token create.
  TRY_ASSIGN(auto answer, api::post(*ctx.transport, enrollment_tokens_path,
                                    enrollment_token_create_body(create, labels)));
  // When the transport reports no server, the install text is built with an empty agent URL.
  const auto server = ctx.transport->server();
  const std::string kind(types::agent_kind_text(create.kind));
  const std::string install =
      enroll_instructions(kind, server ? enroll::default_agent_url(*server) : std::string());
  // In JSON mode the install text becomes an `install` member of the answer, and a null answer is
  // first turned into an empty object to hold it.
  if (ctx.json) {
    // An answer that is neither an object nor null has no place for the install text.
    if (answer.is_null()) answer = nlohmann::json::object();
    if (answer.is_object()) answer["install"] = install;
    return output::print_json(ctx, answer);
  }
  return output::print_new_token(
      ctx, answer,
      fmt::format("enrollment token {} ({}): shown once\n\n{}", output::field_cell(answer, "name"),
                  output::field_cell(answer, "id"), install));
}

}  // namespace

// The first line prompts for the token without echo and exports it. For example, kind `telegraf`
// with URL U appends an enroll line and a service line, each using U through `{0}`. Kinds other
// than telegraf, elastic-agent and vector get the generic agent run line.
std::string enroll_instructions(std::string_view kind, std::string_view agent_url) {
  std::string text =
      "read -rsp 'Enrollment token: ' ORVELLE_ENROLLMENT_TOKEN && echo && export "
      "ORVELLE_ENROLLMENT_TOKEN\n";
  if (kind == "telegraf") {
    text += fmt::format(
        "# enroll (once per machine):\n"
        "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvellectl agent enroll telegraf "
        "--agent-url {0} --out /etc/telegraf/orvelle.env\n"
        "# service:\n"
        "telegraf --config {0}/agent/v1/telegraf/config --config-url-watch-interval 1m "
        "--config-url-retry-attempts -1\n",
        agent_url);
  } else if (kind == "elastic-agent") {
    // Here the token reaches the installer as a quoted shell expansion of the exported variable,
    // not through --preserve-env.
    text += fmt::format(
        "sudo ./elastic-agent install --url={} --enrollment-token=\"$ORVELLE_ENROLLMENT_TOKEN\"\n",
        agent_url);
  } else if (kind == "vector") {
    text += fmt::format(
        "# enroll (once per machine): bootstrap, /etc/default/vector, systemd drop-in\n"
        "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvellectl agent enroll vector "
        "--agent-url {}\n"
        "# service:\n"
        "sudo systemctl daemon-reload && sudo systemctl enable --now vector\n",
        agent_url);
  } else {
    text += fmt::format(
        "sudo --preserve-env=ORVELLE_ENROLLMENT_TOKEN orvelle-agent run --server-url {}\n",
        agent_url);
  }
  return text;
}

// Each unset optional field is sent as JSON null rather than left out, and no labels is sent as an
// empty object.
nlohmann::json enrollment_token_create_body(const EnrollmentTokenCreate& create,
                                            const std::map<std::string, std::string>& labels) {
  return {{"name", create.name},
          {"agent_kind", std::string(types::agent_kind_text(create.kind))},
          {"labels", labels.empty() ? nlohmann::json::object() : nlohmann::json(labels)},
          {"host_kind", text_or_null(create.host_kind)},
          {"host_availability", text_or_null(create.host_availability)},
          {"owner", text_or_null(create.owner)},
          {"mode", text_or_null(create.mode)},
          {"requires_approval", create.requires_approval},
          {"max_uses", create.max_uses ? nlohmann::json(*create.max_uses) : nlohmann::json()},
          {"expires_at", text_or_null(create.expires)}};
}

Result<int> run_enrollment_token_command(CommandContext& ctx,
                                         const EnrollmentTokenCommand& command) {
  if (std::holds_alternative<EnrollmentTokenList>(command)) {
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, enrollment_tokens_path));
    TRY(output::print_enrollment_tokens(ctx, answer));
  } else if (const auto* create = std::get_if<EnrollmentTokenCreate>(&command)) {
    TRY(create_enrollment_token(ctx, *create));
  } else {
    // The user may give a name or an id. A UUID is used directly; otherwise the first token whose
    // `name` matches supplies the id.
    const auto& token = std::get<EnrollmentTokenRevoke>(command).id;
    TRY_ASSIGN(const auto id,
               resolve_id_by_name(ctx, enrollment_tokens_path, "name", token, "<ID>"));
    TRY_ASSIGN(const auto path, item_path(enrollment_tokens_path, id, "<ID>"));
    TRY(api::delete_(*ctx.transport, path, api::unread));
    TRY(output::print_done(ctx, fmt::format("revoked enrollment token {}", id), nullptr));
  }
  return 0;
}

}  // namespace ov::admin
