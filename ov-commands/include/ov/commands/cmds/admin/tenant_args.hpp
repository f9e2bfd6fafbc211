#pragma once
// The tenant's own settings and the platform's: the subcommands of `zone`, `audit` (with
// `audit sink`), `assistant providers` and `platform`, with the records a parsed command line
// becomes.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ov/commands/cli/command.hpp"
#include "ov/commands/cli/matches.hpp"

namespace ov::admin {

// zone list | create CIDR KEY=VALUE... | delete ID
struct ZoneList {};
struct ZoneCreate {
  std::string cidr;
  std::vector<std::string> labels;  // at least one KEY=VALUE, split by the handler
};
struct ZoneDelete {
  std::string id;  // a CIDR or an id
};
using ZoneCommand = std::variant<ZoneList, ZoneCreate, ZoneDelete>;

// audit sink list | create FILE | update ID FILE | delete ID
struct AuditSinkList {};
struct AuditSinkCreate {
  std::filesystem::path file;
};
struct AuditSinkUpdate {
  std::string id;
  std::filesystem::path file;
};
struct AuditSinkDelete {
  std::string id;
};
using AuditSinkCommand =
    std::variant<AuditSinkList, AuditSinkCreate, AuditSinkUpdate, AuditSinkDelete>;

// audit events [--object KIND/ID] [--actor A] [--since T] [--action A] | audit sink ...
struct AuditEvents {
  std::optional<std::string> object;
  std::optional<std::string> actor;
  std::optional<std::string> since;
  std::optional<std::string> action;
};
struct AuditSink {
  AuditSinkCommand command;
};
using AuditCommand = std::variant<AuditEvents, AuditSink>;

// assistant providers get | set FILE
struct ProvidersGet {};
struct ProvidersSet {
  std::filesystem::path file;
};
using ProvidersCommand = std::variant<ProvidersGet, ProvidersSet>;
struct AssistantProviders {
  ProvidersCommand command;
};
using AssistantCommand = std::variant<AssistantProviders>;

// platform tenant list | show TENANT | update TENANT FILE | delete TENANT
struct PlatformTenantList {};
struct PlatformTenantShow {
  std::string tenant;
};
struct PlatformTenantUpdate {
  std::string tenant;
  std::filesystem::path file;
};
struct PlatformTenantDelete {
  std::string tenant;
};
using PlatformTenantCommand = std::variant<PlatformTenantList, PlatformTenantShow,
                                           PlatformTenantUpdate, PlatformTenantDelete>;

// platform catalog import FILE
struct PlatformCatalogImport {
  std::filesystem::path file;
};
using PlatformCatalogCommand = std::variant<PlatformCatalogImport>;

// platform tenant ... | catalog ... | audit [--tenant T] [--action A]
struct PlatformTenant {
  PlatformTenantCommand command;
};
struct PlatformCatalog {
  PlatformCatalogCommand command;
};
struct PlatformAudit {
  std::optional<std::string> tenant;
  std::optional<std::string> action;
};
using PlatformCommand = std::variant<PlatformTenant, PlatformCatalog, PlatformAudit>;

void augment_zone_command(cli::Command& cmd);
cli::Parsed<ZoneCommand> zone_command_from_matches(const cli::Matches& matches);

void augment_audit_command(cli::Command& cmd);
cli::Parsed<AuditCommand> audit_command_from_matches(const cli::Matches& matches);
void augment_audit_sink_command(cli::Command& cmd);
cli::Parsed<AuditSinkCommand> audit_sink_command_from_matches(const cli::Matches& matches);

void augment_assistant_command(cli::Command& cmd);
cli::Parsed<AssistantCommand> assistant_command_from_matches(const cli::Matches& matches);
void augment_providers_command(cli::Command& cmd);
cli::Parsed<ProvidersCommand> providers_command_from_matches(const cli::Matches& matches);

void augment_platform_command(cli::Command& cmd);
cli::Parsed<PlatformCommand> platform_command_from_matches(const cli::Matches& matches);
void augment_platform_tenant_command(cli::Command& cmd);
cli::Parsed<PlatformTenantCommand> platform_tenant_command_from_matches(
    const cli::Matches& matches);
void augment_platform_catalog_command(cli::Command& cmd);
cli::Parsed<PlatformCatalogCommand> platform_catalog_command_from_matches(
    const cli::Matches& matches);

}  // namespace ov::admin
