/*
 * Carries out the platform commands on tenants, the catalog and the audit log. Tenant arguments go
 * through resolve_platform_tenant and item_path before any show, update or delete. A catalog
 * import uploads a file's raw bytes and may wait on the operation the server starts. Platform
 * audit lists events, filtered by an optional tenant and action. run_platform_command returns the
 * import's exit code, or 0 for the other branches.
 */
#include "ov/commands/cmds/admin/platform.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/admin/lookups.hpp"
#include "ov/commands/operation_wait.hpp"
#include "ov/commands/output/admin_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/paging.hpp"
#include "ov/core/file_io.hpp"
#include "request_parts.hpp"

namespace ov::admin {

namespace {

constexpr std::string_view tenants_path = "/api/v1/platform/tenants";

// Looks up the tenant by slug or id first, so an unknown tenant fails before any change is sent.
Result<std::string> tenant_path(CommandContext& ctx, std::string_view tenant) {
  TRY_ASSIGN(const auto id, resolve_platform_tenant(ctx, tenant, "<TENANT>"));
  return item_path(tenants_path, id, "<TENANT>");
}

Result<void> run_tenant(CommandContext& ctx, const PlatformTenantCommand& command) {
  if (std::holds_alternative<PlatformTenantList>(command)) {
    TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, tenants_path));
    return output::print_platform_tenants(ctx, all);
  }
  if (const auto* show = std::get_if<PlatformTenantShow>(&command)) {
    TRY_ASSIGN(const auto path, tenant_path(ctx, show->tenant));
    TRY_ASSIGN(const auto answer, api::get(*ctx.transport, path));
    return output::print_platform_result(ctx, answer);
  }
  if (const auto* update = std::get_if<PlatformTenantUpdate>(&command)) {
    TRY_ASSIGN(const auto path, tenant_path(ctx, update->tenant));
    // The tenant is resolved before the file is read, so a lookup failure is reported even when
    // the file is also bad.
    TRY_ASSIGN(auto patch, file::read_json_file(ctx.cwd / update->file));
    TRY_ASSIGN(const auto answer, api::patch(*ctx.transport, path, std::move(patch), api::unread));
    return output::print_done(ctx, fmt::format("updated tenant {}", update->tenant), answer);
  }
  const auto& tenant = std::get<PlatformTenantDelete>(command).tenant;
  TRY_ASSIGN(const auto path, tenant_path(ctx, tenant));
  // The deletion goes on at the server; the command does not wait for it.
  TRY_ASSIGN(const auto answer, api::delete_(*ctx.transport, path, api::unread));
  // The message says "deleting" because the reply only confirms that the deletion was accepted.
  return output::print_done(ctx, fmt::format("deleting tenant {}", tenant), answer);
}

// Uploads the bundle's bytes; a 202 answer with an operation id is waited for unless --no-wait.
// Returns the exit code: 3 when the operation ends "failed", which is not an import.
Result<int> import_bundle(CommandContext& ctx, const PlatformCatalogImport& import) {
  const auto path = ctx.cwd / import.file;
  const auto shown = file::display_path(path);
  // The file is read with lib::read_file; on failure the message shows the display path and the
  // full error text.
  auto bytes = lib::read_file(path);
  if (!bytes) return fail_plain(fmt::format("{}: {}", shown, bytes.error().full_text()));
  auto request = api::new_request(api::Method::POST, "/api/v1/platform/catalog/bundles");
  // The body is the file's bytes as read, with no JSON parsing.
  request.body = std::move(*bytes);
  api::request_add_header(request, "content-type", "application/octet-stream");
  TRY_ASSIGN(const auto response, api::send_checked(*ctx.transport, std::move(request)));
  auto answer = body_or_null(response);
  // An answer without a usable operation id has nothing to wait for.
  if (response.status == 202 && !ctx.no_wait && api::usable_id(answer, "id")) {
    TRY_ASSIGN(answer, cmds::wait_operation(ctx, answer));
    const std::string* state = output::text_member(answer, "state");
    // Only the state "failed" gives exit code 3; any other end state falls through and is printed
    // as imported.
    if (state && *state == "failed") {
      if (ctx.json) {
        TRY(output::print_json(ctx, answer));
      } else {
        const auto& error = output::member(answer, "error");
        TRY(output::write_out_line(
            ctx, fmt::format("import of {} failed{}", shown,
                             error.is_null() ? "" : ": " + output::cell_text(error))));
      }
      return 3;
    }
  }
  TRY(output::print_done(ctx, fmt::format("imported {}", shown), answer));
  return 0;
}

Result<void> platform_audit(CommandContext& ctx, const PlatformAudit& audit) {
  std::optional<std::string> tenant_id;
  // With no --tenant, tenant_id stays nullopt and the audit query carries no tenant filter.
  if (audit.tenant) {
    TRY_ASSIGN(tenant_id, resolve_platform_tenant(ctx, *audit.tenant, "--tenant <TENANT>"));
  }
  const auto path = api::with_query("/api/v1/platform/audit/events",
                                    {{"tenant_id", tenant_id}, {"action", audit.action}});
  TRY_ASSIGN(const auto all, api::list_all(*ctx.transport, path));
  return output::print_audit_events(ctx, all);
}

}  // namespace

Result<int> run_platform_command(CommandContext& ctx, const PlatformCommand& command) {
  if (const auto* tenant = std::get_if<PlatformTenant>(&command)) {
    TRY(run_tenant(ctx, tenant->command));
  } else if (const auto* catalog = std::get_if<PlatformCatalog>(&command)) {
    // The catalog command must be PlatformCatalogImport, and its exit code, possibly 3, is
    // returned directly.
    return import_bundle(ctx, std::get<PlatformCatalogImport>(catalog->command));
  } else {
    TRY(platform_audit(ctx, std::get<PlatformAudit>(command)));
  }
  return 0;
}

}  // namespace ov::admin
