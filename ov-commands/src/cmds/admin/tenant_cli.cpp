// The command lines of `zone`, `audit`, `assistant` and `platform`.

#include "cmds/arg_forms.hpp"
#include "ov/commands/cmds/admin/tenant_args.hpp"
#include "cmds/record_reader.hpp"

namespace ov::admin {

using cli::Command;
using cli::Matches;
using cli::option;
using cli::Parsed;
using cli::positional;
using cli::read_empty;
using cli::read_path_arg;
using cli::read_text_arg;
using cli::RecordReader;

namespace {

// FILE is a required path argument shared by every subcommand that reads a JSON file.
cli::Arg file_arg() { return positional("file", "FILE").path().required(); }
cli::Arg id_arg() { return positional("id", "ID").name().required(); }
cli::Arg tenant_arg() { return positional("tenant", "TENANT").name().required(); }

// A node whose arguments are subcommands, filled by `augment`.
Command group_node(const char* name, const char* about, void (*augment)(Command&)) {
  Command cmd(name);
  // The subcommands are added by `augment` before the help text is set.
  augment(cmd);
  cmd.about(about);
  return cmd;
}

// --- zone ---

Parsed<ZoneCommand> read_zone_create(const Matches& m) {
  RecordReader r(m);
  // Braced initialisation evaluates left to right, so cidr is read before labels, in ZoneCreate's
  // field order.
  ZoneCreate create{r.text("cidr"), r.required_texts("labels")};
  // The Parsed result is built by the reader after its reads.
  return r.finish(ZoneCommand{std::move(create)});
}

// --- audit ---

Parsed<AuditCommand> read_audit_events(const Matches& m) {
  // Each filter may be absent; none of them is required.
  return AuditCommand{AuditEvents{m.optional_text("object"), m.optional_text("actor"),
                                  m.optional_text("since"), m.optional_text("action")}};
}

Parsed<AuditCommand> read_audit_sink(const Matches& m) {
  // A failure from the nested sink parse is passed on unchanged; on success it is wrapped as the
  // sink alternative.
  auto command = audit_sink_command_from_matches(m);
  if (!command) return cli::parse_fail(std::move(command.error()));
  return AuditCommand{AuditSink{std::move(*command)}};
}

Parsed<AuditSinkCommand> read_sink_update(const Matches& m) {
  RecordReader r(m);
  // The id is read before the file, in AuditSinkUpdate's field order.
  AuditSinkUpdate update{r.text("id"), r.path("file")};
  return r.finish(AuditSinkCommand{std::move(update)});
}

// --- assistant ---

Parsed<AssistantCommand> read_assistant_providers(const Matches& m) {
  // This follows the same pattern as the sink group: a nested failure goes up as is, and success
  // is wrapped in AssistantProviders.
  auto command = providers_command_from_matches(m);
  if (!command) return cli::parse_fail(std::move(command.error()));
  return AssistantCommand{AssistantProviders{std::move(*command)}};
}

// --- platform ---

Parsed<PlatformCommand> read_platform_tenant(const Matches& m) {
  auto command = platform_tenant_command_from_matches(m);
  if (!command) return cli::parse_fail(std::move(command.error()));
  return PlatformCommand{PlatformTenant{std::move(*command)}};
}

Parsed<PlatformCommand> read_platform_catalog(const Matches& m) {
  auto command = platform_catalog_command_from_matches(m);
  if (!command) return cli::parse_fail(std::move(command.error()));
  return PlatformCommand{PlatformCatalog{std::move(*command)}};
}

Parsed<PlatformCommand> read_platform_audit(const Matches& m) {
  // Both platform audit filters are optional.
  return PlatformCommand{PlatformAudit{m.optional_text("tenant"), m.optional_text("action")}};
}

Parsed<PlatformTenantCommand> read_tenant_update(const Matches& m) {
  RecordReader r(m);
  // The tenant name is read before the file, matching PlatformTenantUpdate's field order.
  PlatformTenantUpdate update{r.text("tenant"), r.path("file")};
  return r.finish(PlatformTenantCommand{std::move(update)});
}

}  // namespace

void augment_zone_command(Command& cmd) {
  // A bare `zone` with no subcommand is rejected.
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Network zones"));
  cmd.subcommand(
      std::move(Command("create")
                    .arg(positional("cidr", "CIDR").name().required())
                    .arg(positional("labels", "LABELS").num_args(1, cli::unbounded).required())
                    .about("Create a zone: CIDR KEY=VALUE\u2026")));
  cmd.subcommand(std::move(Command("delete").arg(id_arg()).about("Delete a zone")));
}

Parsed<ZoneCommand> zone_command_from_matches(const Matches& matches) {
  // The names in this table must match the subcommands added in augment_zone_command, or a parsed
  // subcommand has no reader.
  return cli::read_subcommand<ZoneCommand>(
      matches, {
                   {"list", read_empty<ZoneCommand, ZoneList>},
                   {"create", read_zone_create},
                   {"delete", read_text_arg<ZoneCommand, ZoneDelete, "id">},
               });
}

void augment_audit_command(Command& cmd) {
  cmd.requires_subcommand();
  // Every events option is optional; --object expects KIND/ID and --since an RFC 3339 time.
  cmd.subcommand(std::move(Command("events")
                               .arg(option("object", "object", "OBJECT").name().help("KIND/ID"))
                               .arg(option("actor", "actor", "ACTOR").name())
                               .arg(option("since", "since", "SINCE").help("RFC 3339"))
                               .arg(option("action", "action", "ACTION").name())
                               .about("Audit events")));
  // The sink subtree is built by augment_audit_sink_command and hangs under `audit sink`.
  cmd.subcommand(group_node("sink", "Audit sinks", augment_audit_sink_command));
}

Parsed<AuditCommand> audit_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<AuditCommand>(matches, {
                                                         {"events", read_audit_events},
                                                         {"sink", read_audit_sink},
                                                     });
}

void augment_audit_sink_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Audit sinks"));
  // Create takes only the JSON file; the help text lists the fields the file is expected to carry.
  cmd.subcommand(std::move(
      Command("create")
          .arg(file_arg())
          .about("Create a sink from a JSON file (kind, config, credential, start_after_seq)")));
  cmd.subcommand(std::move(
      Command("update").arg(id_arg()).arg(file_arg()).about("Update a sink from a JSON file")));
  cmd.subcommand(std::move(Command("delete").arg(id_arg()).about("Delete a sink")));
}

Parsed<AuditSinkCommand> audit_sink_command_from_matches(const Matches& matches) {
  // Create reads only the file path; update needs both id and file, so it has its own reader.
  return cli::read_subcommand<AuditSinkCommand>(
      matches, {
                   {"list", read_empty<AuditSinkCommand, AuditSinkList>},
                   {"create", read_path_arg<AuditSinkCommand, AuditSinkCreate, "file">},
                   {"update", read_sink_update},
                   {"delete", read_text_arg<AuditSinkCommand, AuditSinkDelete, "id">},
               });
}

void augment_assistant_command(Command& cmd) {
  cmd.requires_subcommand();
  // The only assistant subcommand is the `providers` group.
  cmd.subcommand(group_node("providers", "LLM providers", augment_providers_command));
}

Parsed<AssistantCommand> assistant_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<AssistantCommand>(matches,
                                                {
                                                    {"providers", read_assistant_providers},
                                                });
}

void augment_providers_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("get").about("The providers"));
  // `set` replaces the whole provider list from the file, which holds {"items": [...]}.
  cmd.subcommand(
      std::move(Command("set")
                    .arg(file_arg())
                    .about("Replace the provider list from a JSON file ({\"items\": [...]})")));
}

Parsed<ProvidersCommand> providers_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<ProvidersCommand>(
      matches, {
                   {"get", read_empty<ProvidersCommand, ProvidersGet>},
                   {"set", read_path_arg<ProvidersCommand, ProvidersSet, "file">},
               });
}

void augment_platform_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(group_node("tenant", "Tenants", augment_platform_tenant_command));
  cmd.subcommand(group_node("catalog", "Catalog bundles", augment_platform_catalog_command));
  // Platform audit is a leaf command with two optional filters, unlike the tenant and catalog
  // groups.
  cmd.subcommand(std::move(Command("audit")
                               .arg(option("tenant", "tenant", "TENANT").name())
                               .arg(option("action", "action", "ACTION").name())
                               .about("Platform audit events")));
}

Parsed<PlatformCommand> platform_command_from_matches(const Matches& matches) {
  return cli::read_subcommand<PlatformCommand>(matches, {
                                                            {"tenant", read_platform_tenant},
                                                            {"catalog", read_platform_catalog},
                                                            {"audit", read_platform_audit},
                                                        });
}

void augment_platform_tenant_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(Command("list").about("Tenants"));
  cmd.subcommand(std::move(Command("show").arg(tenant_arg()).about("A tenant")));
  // Update takes the tenant and a file that holds the JSON patch body.
  cmd.subcommand(std::move(Command("update")
                               .arg(tenant_arg())
                               .arg(file_arg())
                               .about("Update a tenant (JSON patch body from a file)")));
  cmd.subcommand(std::move(Command("delete").arg(tenant_arg()).about("Delete a tenant")));
}

Parsed<PlatformTenantCommand> platform_tenant_command_from_matches(const Matches& matches) {
  // Show and delete read the TENANT positional; update needs two values and has its own reader.
  return cli::read_subcommand<PlatformTenantCommand>(
      matches, {
                   {"list", read_empty<PlatformTenantCommand, PlatformTenantList>},
                   {"show", read_text_arg<PlatformTenantCommand, PlatformTenantShow, "tenant">},
                   {"update", read_tenant_update},
                   {"delete", read_text_arg<PlatformTenantCommand, PlatformTenantDelete, "tenant">},
               });
}

void augment_platform_catalog_command(Command& cmd) {
  cmd.requires_subcommand();
  cmd.subcommand(
      std::move(Command("import").arg(file_arg()).about("Import a signed catalog bundle")));
}

Parsed<PlatformCatalogCommand> platform_catalog_command_from_matches(const Matches& matches) {
  // Catalog has one subcommand, which reads only the bundle file path.
  return cli::read_subcommand<PlatformCatalogCommand>(
      matches, {
                   {"import", read_path_arg<PlatformCatalogCommand, PlatformCatalogImport, "file">},
               });
}

}  // namespace ov::admin
