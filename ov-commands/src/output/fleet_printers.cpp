/*
 * Prints fleet answers (hosts, agents, their units, logs, events, placements and pipelines). Each
 * answer is shown either as a column list through print_list or as text built inside a lambda
 * handed to print_text along with the answer. The column tables pair each header with the JSON key
 * its cells are read from. render_agents_table and render_agent_block are shared by the host show,
 * agent list and agent show printers. config_revision_text formats the desired, served and applied
 * revisions in the agent block.
 */
#include "ov/commands/output/fleet_printers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/quote.hpp"

namespace ov::output {

namespace {

// Each Column pairs the printed header with the JSON key its cells come from; each list printer
// below hands one of these arrays to print_list.
constexpr Column host_columns[] = {{"NAME", "name"},
                                   {"KIND", "kind"},
                                   {"OWNER", "owner"},
                                   {"LAST SEEN", "last_seen_at"},
                                   {"LABELS", "labels"}};
constexpr Column unit_columns[] = {{"COMPONENT", "component_id"}, {"UNIT", "unit_id"},
                                   {"TYPE", "unit_type"},         {"STATE", "state"},
                                   {"UPDATED", "updated_at"},     {"MESSAGE", "message"}};
constexpr Column log_columns[] = {{"TIME", "ts"},
                                  {"LEVEL", "level"},
                                  {"SOURCE", "source"},
                                  {"INSTANCE", "instance_key"},
                                  {"MESSAGE", "message"}};
constexpr Column event_columns[] = {
    {"TIME", "ts"}, {"FIELD", "field"}, {"FROM", "from"}, {"TO", "to"}, {"DETAIL", "detail"}};
constexpr Column diagnostics_columns[] = {{"ACTION", "action_id"},
                                          {"STATE", "state"},
                                          {"SIZE", "size"},
                                          {"REQUESTED", "requested_at"},
                                          {"ERROR", "error"}};
constexpr Column label_source_columns[] = {
    {"KEY", "key"}, {"VALUE", "value"}, {"SOURCE", "source"}, {"EFFECTIVE", "effective"}};
constexpr Column matching_file_columns[] = {
    {"PATH", "path"}, {"KIND", "kind"}, {"AGENT KIND", "agent_kind"}, {"PRECEDENCE", "precedence"}};
constexpr Column component_columns[] = {
    {"ID", "id"}, {"SECTION", "section"}, {"TYPE", "component_type"}, {"INSTANCE", "instance_key"}};
constexpr Column edge_columns[] = {
    {"SOURCE", "source"}, {"OUTPUT", "output"}, {"TARGET", "target"}};
// RECEIVED, SENT and OUTPUTS read keys that print_agent_live adds to each component before
// rendering.
constexpr Column live_columns[] = {{"ID", "component_id"},
                                   {"TYPE", "on_type"},
                                   {"RECEIVED", "received"},
                                   {"SENT", "sent"},
                                   {"OUTPUTS", "outs"}};

// Shows an exact integer revision as e.g. "r7", and "-" when the revision is missing or not an
// exact 64-bit integer.
std::string revision_cell(const nlohmann::json& object) {
  const auto r = exact_int64(member(object, "revision"));
  return r ? fmt::format("r{}", *r) : "-";
}

}  // namespace

// The five list printers differ only in the column table they hand to print_list.
Result<void> print_hosts_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, host_columns);
}
Result<void> print_agent_units(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, unit_columns);
}
Result<void> print_agent_logs(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, log_columns);
}
Result<void> print_agent_events(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, event_columns);
}
Result<void> print_agent_diagnostics_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_list(ctx, answer, diagnostics_columns);
}

// Prints the host name and its labels on one line, with the labels value rendered by cell_text.
Result<void> print_host_labels(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return fmt::format("{}: {}\n", field_cell(answer, "name"), cell_text(member(answer, "labels")));
  });
}

Result<void> print_host_availability(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return fmt::format("{}: {}\n", field_cell(answer, "name"), field_cell(answer, "availability"));
  });
}

Result<void> print_agent_restart(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return fmt::format("restart requested ({})\n", field_cell(answer, "id"));
  });
}

Result<void> print_agent_action_queued(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    return fmt::format("queued {} action {}\n", field_cell(answer, "type"),
                       field_cell(answer, "id"));
  });
}

Result<void> print_diagnostics_requested(CommandContext& ctx, const nlohmann::json& answer,
                                         std::string_view host) {
  return print_text(ctx, answer, [&] {
    return fmt::format("requested diagnostics {} from {}\n", field_cell(answer, "id"), host);
  });
}

Result<void> print_file_written(CommandContext& ctx, const nlohmann::json& answer,
                                file::NamedBy named_by) {
  return print_text(ctx, answer, [&] {
    const std::string file = field_cell(answer, "file");
    // The file name is quoted only when it is NamedBy::answer; the size is printed through
    // json_text as it comes.
    return fmt::format("wrote {} ({} bytes)\n",
                       named_by == file::NamedBy::answer ? quoted(file) : file,
                       json_text(member(answer, "size")));
  });
}

Result<void> print_agent_config(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] { return text_of(member(answer, "content")); });
}

Result<void> print_host_owner_changed(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    // The views point into answer, which outlives this lambda. Non-string host entries are
    // skipped, so the count covers only string names, each printed on its own line indented by two
    // spaces.
    const auto names = collect_json_strings_flat(member(answer, "hosts"));
    std::string lines;
    for (const auto& n : names) lines += fmt::format("  {}\n", n);
    return fmt::format("owner changed on {} host(s)\n{}", names.size(), lines);
  });
}

Result<void> print_agent_show(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] { return render_agent_block(answer); });
}

Result<void> print_host_show(CommandContext& ctx, const nlohmann::json& host,
                             const nlohmann::json& files) {
  return print_text(ctx, host, [&] {
    const std::vector<KeyValueLine> block = {
        {"name", field_cell(host, "name")},
        {"kind", field_cell(host, "kind")},
        {"availability", field_cell(host, "availability")},
        {"owner", field_cell(host, "owner")},
        {"last seen", time_cell(host, "last_seen_at")},
    };
    std::string out = render_key_values(block);
    out += "\nlabels:\n";
    // Each sub-table is indented under its heading; the matching spec objects come from the
    // separate files answer, not from host.
    out += indent_lines(render_list_table(member(host, "label_sources"), label_source_columns));
    out += "\nagents:\n";
    out += indent_lines(render_agents_table(member(host, "agents")));
    out += "\nmatching spec objects:\n";
    out += indent_lines(render_list_table(member(files, "items"), matching_file_columns));
    return out;
  });
}

Result<void> print_agent_pipeline(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    const std::vector<KeyValueLine> block = {
        {"artifact", field_cell(answer, "artifact_hash")},
        {"history", field_cell(answer, "history_status")},
        {"latest sample", field_cell(answer, "latest_sample_at")},
    };
    const nlohmann::json& topology = member(answer, "topology");
    // Components follow the key-value block directly with no heading; only edges get one.
    return render_key_values(block) +
           render_list_table(member(topology, "components"), component_columns) + "\nedges:\n" +
           render_list_table(member(topology, "edges"), edge_columns);
  });
}

Result<void> print_agent_live(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    const nlohmann::json& result = member(answer, "result");
    const std::vector<KeyValueLine> block = {
        {"state", field_cell(answer, "state")},
        {"version", field_cell(result, "version")},
        {"error", field_cell(answer, "error")},
    };
    // A local copy is edited, so the answer itself stays unchanged while each component gains the
    // outs, received and sent keys that live_columns reads.
    nlohmann::json components = member(result, "components");
    if (components.is_array()) {
      for (auto& c : components) {
        // Non-object entries are left as they are and rendered without the added keys.
        if (!c.is_object()) continue;
        std::vector<std::string> outs;
        const nlohmann::json& outputs = member(c, "outputs");
        if (outputs.is_array()) {
          for (const auto& o : outputs) {
            const nlohmann::json& sent = member(o, "sent_events_total");
            // E.g. an output with id o1 and 5 sent events becomes "o1=5". A string count is used
            // as is; anything else goes through json_text.
            outs.push_back(
                fmt::format("{}={}", text_of(member(o, "output_id")),
                            sent.is_string() ? sent.get<std::string>() : json_text(sent)));
          }
        }
        // Held as a copy, so it does not depend on c while keys are added to c below.
        const nlohmann::json metrics = member(c, "metrics");
        c["outs"] = fmt::format("{}", fmt::join(outs, " "));
        c["received"] = member(metrics, "received_events_total");
        c["sent"] = member(metrics, "sent_events_total");
      }
    }
    return render_key_values(block) + render_list_table(components, live_columns);
  });
}

Result<void> print_placements(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::vector<Row> rows;
    const nlohmann::json& items = member(answer, "items");
    if (items.is_array()) {
      for (const auto& p : items) {
        const nlohmann::json& groups = member(p, "groups");
        if (!groups.is_array()) continue;
        for (const auto& g : groups) {
          const nlohmann::json& hosts = member(g, "hosts");
          // PICKED is hosts found over count wanted; a missing or non-array hosts list counts as
          // 0.
          const std::int64_t h = hosts.is_array() ? static_cast<std::int64_t>(hosts.size()) : 0;
          const std::int64_t c = integer_of(member(g, "count"));
          // The difference of two 64-bit counts is taken in 128 bits so no count can overflow it.
          const __int128 shortfall = static_cast<__int128>(c) - h;
          // E.g. count 5 with 3 hosts gives "3/5" and shortfall 2, while count 2 with 3 hosts
          // gives 0. A positive shortfall is at most c, so the cast back to 64 bits is exact.
          rows.push_back(
              {field_cell(p, "name"), field_cell(p, "owner"), field_cell(p, "label"),
               field_cell(g, "spread_value"), fmt::format("{}/{}", h, c),
               shortfall > 0 ? fmt::format("{}", static_cast<std::int64_t>(shortfall)) : "0",
               cell_text(hosts)});
        }
      }
    }
    return render_table({"PLACEMENT", "OWNER", "LABEL", "SPREAD", "PICKED", "SHORTFALL", "HOSTS"},
                        rows);
  });
}

Result<void> print_agents_list(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] { return render_agents_table(member(answer, "items")); });
}

Result<void> print_agents_summary(CommandContext& ctx, const nlohmann::json& answer,
                                  std::span<const std::string> group_keys) {
  return print_text(ctx, answer, [&] {
    // One upper-cased column per group key, then AGENTS. Each row reads the same keys from the
    // group's key object, so header and cell order match.
    std::vector<std::string> headers;
    for (const auto& k : group_keys) headers.push_back(upper_case(k));
    headers.emplace_back("AGENTS");
    std::vector<Row> rows;
    const nlohmann::json& groups = member(answer, "groups");
    if (groups.is_array()) {
      for (const auto& g : groups) {
        Row row;
        for (const auto& k : group_keys) row.push_back(cell_text(member(member(g, "key"), k)));
        row.push_back(cell_text(member(g, "count")));
        rows.push_back(std::move(row));
      }
    }
    // A total line follows the table.
    return render_table(headers, rows) +
           fmt::format("total: {}\n", cell_text(member(answer, "total")));
  });
}

Result<void> print_agents_pipelines(CommandContext& ctx, const nlohmann::json& answer) {
  return print_text(ctx, answer, [&] {
    std::vector<Row> rows;
    const nlohmann::json& items = member(answer, "items");
    if (items.is_array()) {
      for (const auto& e : items) {
        const nlohmann::json& agent = member(e, "agent");
        // Host, kind and health come from the nested agent object; value and component come from
        // the item itself.
        rows.push_back({cell_text(member(agent, "host_name")), cell_text(member(agent, "kind")),
                        cell_text(member(agent, "health")), cell_text(member(e, "value")),
                        cell_text(member(e, "component_id"))});
      }
    }
    return render_table({"HOST", "KIND", "HEALTH", "VALUE", "COMPONENT"}, rows) +
           fmt::format("history: {}, agents: {}\n", cell_text(member(answer, "history_status")),
                       cell_text(member(answer, "total")));
  });
}

// Cells follow the header order in render_agents_table. Sync gains " (reason)" when sync_reason is
// a string. FLAGS joins pending-approval and quarantined with commas, or shows "-" when neither is
// true.
Row agents_table_row(const nlohmann::json& agent) {
  std::string sync = field_cell(agent, "sync");
  const nlohmann::json& reason = member(agent, "sync_reason");
  if (reason.is_string()) sync += fmt::format(" ({})", reason.get<std::string>());
  std::vector<std::string_view> flags;
  if (is_true(member(agent, "pending_approval"))) flags.push_back("pending-approval");
  if (is_true(member(agent, "quarantined"))) flags.push_back("quarantined");
  return {field_cell(agent, "host_name"),
          field_cell(agent, "kind"),
          field_cell(agent, "version"),
          field_cell(agent, "health"),
          std::move(sync),
          revision_cell(member(agent, "desired")),
          revision_cell(member(agent, "applied")),
          flags.empty() ? "-" : fmt::format("{}", fmt::join(flags, ","))};
}

std::string render_agents_table(const nlohmann::json& agents) {
  std::vector<Row> rows;
  if (agents.is_array())
    for (const auto& a : agents) rows.push_back(agents_table_row(a));
  return render_table({"HOST", "KIND", "VERSION", "HEALTH", "SYNC", "DESIRED", "APPLIED", "FLAGS"},
                      rows);
}

std::string render_agent_block(const nlohmann::json& agent) {
  std::string health = field_cell(agent, "health");
  const nlohmann::json& health_message = member(agent, "health_message");
  if (health_message.is_string()) health += ": " + health_message.get<std::string>();
  std::string sync = field_cell(agent, "sync");
  const nlohmann::json& reason = member(agent, "sync_reason");
  if (reason.is_string()) sync += " (" + reason.get<std::string>() + ")";

  // health and sync were already extended with their message and reason. quarantined shows "yes: "
  // plus the reason when true, otherwise "no".
  std::vector<KeyValueLine> lines = {
      {"host", field_cell(agent, "host_name")},
      {"kind", field_cell(agent, "kind")},
      {"version", field_cell(agent, "version")},
      {"id", field_cell(agent, "id")},
      {"external id", field_cell(agent, "external_id")},
      {"health", std::move(health)},
      {"sync", std::move(sync)},
      {"desired", fleet::config_revision_text(member(agent, "desired"))},
      {"served", fleet::config_revision_text(member(agent, "served"))},
      {"applied", fleet::config_revision_text(member(agent, "applied"))},
      {"assurance", field_cell(agent, "assurance")},
      {"identity", field_cell(agent, "identity_subject")},
      {"pending approval", cell_text(member(agent, "pending_approval"))},
      {"quarantined", is_true(member(agent, "quarantined"))
                          ? "yes: " + field_cell(agent, "quarantine_reason")
                          : std::string("no")},
      {"last seen", time_cell(agent, "last_seen_at")},
      {"source ip", field_cell(agent, "last_source_ip")},
  };
  // The pin and rollout lines appear only for non-null values; flags appears only when it is a
  // non-empty object or array.
  if (!member(agent, "pin_id").is_null()) lines.push_back({"pin", field_cell(agent, "pin_id")});
  if (!member(agent, "rollout_id").is_null())
    lines.push_back({"rollout", field_cell(agent, "rollout_id")});
  const nlohmann::json& flags = member(agent, "flags");
  if ((flags.is_object() || flags.is_array()) && !flags.empty())
    lines.push_back({"flags", cell_text(flags)});
  return render_key_values(lines);
}

// The views borrow the strings inside values, so values must outlive the result; non-string
// entries are skipped.
std::vector<std::string_view> collect_json_strings_flat(const nlohmann::json& values) {
  std::vector<std::string_view> out;
  if (!values.is_array()) return out;
  for (const auto& v : values)
    if (v.is_string()) out.emplace_back(v.get_ref<const std::string&>());
  return out;
}

// Copies each string kind in order, keeping duplicates; agents without a string kind add nothing.
std::vector<std::string> collect_with_kind(const nlohmann::json& agents) {
  std::vector<std::string> out;
  if (!agents.is_array()) return out;
  for (const auto& a : agents) {
    const nlohmann::json& kind = member(a, "kind");
    if (kind.is_string()) out.push_back(kind.get<std::string>());
  }
  return out;
}

}  // namespace ov::output

namespace ov::fleet {

Result<void> print_message(CommandContext& ctx, std::string_view text) {
  // In JSON mode the text becomes {"message": text, "ok": true}; otherwise it is written with a
  // trailing newline.
  if (ctx.json) return output::print_json(ctx, nlohmann::json{{"message", text}, {"ok", true}});
  return output::write_out(ctx, std::string(text) + "\n");
}

std::vector<nlohmann::json> filter_agents_by_kind(std::vector<nlohmann::json> agents,
                                                  std::optional<types::AgentKind> kind) {
  // With no kind, the list is returned unfiltered. Otherwise, agents whose kind is absent, not a
  // string or a different name are removed from the by-value copy, and the rest are returned in
  // order.
  if (!kind) return agents;
  const std::string_view text = types::agent_kind_text(*kind);
  std::erase_if(agents, [&](const nlohmann::json& a) {
    const nlohmann::json& k = output::member(a, "kind");
    return !k.is_string() || k.get_ref<const std::string&>() != text;
  });
  return agents;
}

std::string config_revision_text(const nlohmann::json& revision) {
  const nlohmann::json& hash = output::member(revision, "hash");
  // The hash is cut to its first 12 characters. E.g. revision 3 gives "r3 " plus those 12; no
  // revision gives the hash part alone, and a hash that is not a string shows as "-".
  const std::string hash_part =
      hash.is_string() ? workcopy::take_chars(hash.get_ref<const std::string&>(), 12) : "-";
  const auto r = output::exact_int64(output::member(revision, "revision"));
  return r ? fmt::format("r{} {}", *r, hash_part) : hash_part;
}

}  // namespace ov::fleet
