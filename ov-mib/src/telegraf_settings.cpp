// Telegraf inputs.snmp settings with numeric OIDs for named objects: scalars as `field`
// entries, tables as `table` entries with their columns.

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "ov/core/json_text.hpp"
#include "ov/mib/settings.hpp"

namespace ov::mib {

namespace {

bool is_pollable(const MibObject& obj) {
  return obj.access != "not-accessible" && obj.access != "accessible-for-notify";
}

// The syntax up to its first blank or "(".
std::string_view base_syntax(const MibObject& obj) {
  if (!obj.syntax) return {};
  const std::string_view s = *obj.syntax;
  return s.substr(0, s.find_first_of(" ("));
}

// A comment ends at a line break: control characters (tab aside) become blanks, so a text read
// from a MIB cannot end the comment and add lines of its own to the settings.
void append_comment_text(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    out.push_back((c < 0x20 && c != '\t') || c == 0x7F ? ' ' : ch);
  }
}

const MibObject* first_table_above(const MibSet& set, const MibObject& obj) {
  for (const MibObject& t : set.objects)
    if (t.kind == MibKind::table && is_at_or_below(obj.oid, t.oid)) return &t;
  return nullptr;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  // JSON lets DEL stand as it is; TOML does not, so it is escaped as well. It is never part of
  // an escape or of a multi-byte character, so a plain replacement is safe.
  for (std::size_t at = out.find('\x7f'); at != std::string::npos; at = out.find('\x7f', at))
    out.replace(at, 1, "\\u007f");
  return out;
}

void write_snmp_field(std::string& out, std::string_view header, const MibObject& object,
                      bool scalar, bool column) {
  out += header;
  out += "\nname = ";
  out += quote(object.name);
  out += "\noid = ";
  out += quote(scalar ? object.oid + ".0" : object.oid);
  out += '\n';
  const std::string_view base = base_syntax(object);
  if (column && (base == "DisplayString" || base == "SnmpAdminString")) out += "is_tag = true\n";
  if (base == "IpAddress")
    out += "conversion = \"ipaddr\"\n";
  else if (base == "MacAddress" || base == "PhysAddress")
    out += "conversion = \"hwaddr\"\n";
  const bool has_syntax = object.syntax && !object.syntax->empty();
  if (has_syntax || object.units) {
    out += "# ";
    if (has_syntax) append_comment_text(out, *object.syntax);
    if (has_syntax && object.units) out += "; ";
    if (object.units) {
      out += "units: ";
      append_comment_text(out, *object.units);
    }
    out += '\n';
  }
  out += '\n';
}

std::expected<std::string, MissingObjects> telegraf_snmp_options(const MibSet& set,
                                                                 std::span<const std::string> names,
                                                                 std::string_view instance) {
  // The last object of a name stands for it.
  std::unordered_map<std::string_view, const MibObject*> by_name;
  for (const MibObject& obj : set.objects) by_name.insert_or_assign(obj.name, &obj);
  MissingObjects missing;
  for (const std::string& name : names)
    if (!by_name.contains(name)) missing.names.push_back(name);
  if (!missing.names.empty()) return std::unexpected(std::move(missing));

  std::vector<const MibObject*> scalars;
  // Table name to its chosen columns; an empty set means every column.
  std::map<std::string, std::set<std::string>> tables;
  for (const std::string& name : names) {
    const MibObject& obj = *by_name.at(name);
    switch (obj.kind) {
      case MibKind::node:
        for (const MibObject& below : set.objects) {
          if (!is_at_or_below(below.oid, obj.oid)) continue;
          if (below.kind == MibKind::table)
            tables.insert_or_assign(below.name, std::set<std::string>{});
          if (below.kind == MibKind::scalar && is_pollable(below)) scalars.push_back(&below);
        }
        break;
      case MibKind::scalar: scalars.push_back(&obj); break;
      case MibKind::table: tables.insert_or_assign(obj.name, std::set<std::string>{}); break;
      case MibKind::row:
        if (const MibObject* table = first_table_above(set, obj))
          tables.insert_or_assign(table->name, std::set<std::string>{});
        break;
      case MibKind::column:
        if (const MibObject* table = first_table_above(set, obj))
          tables[table->name].insert(obj.name);
        break;
      case MibKind::notification:
      case MibKind::conformance: break;
    }
  }

  const std::string key = quote(instance);
  std::string out;
  const std::string field_header = "[[spec.instances." + key + ".options.field]]";
  std::unordered_set<std::string_view> written;
  for (const MibObject* scalar : scalars)
    if (written.insert(scalar->name).second)
      write_snmp_field(out, field_header, *scalar, true, false);

  const std::string column_header = "[[spec.instances." + key + ".options.table.field]]";
  for (const auto& [name, columns] : tables) {
    const MibObject& table = *by_name.at(name);
    out += "[[spec.instances." + key + ".options.table]]\nname = " + quote(table.name) +
           "\noid = " + quote(table.oid) + "\nindex_as_tag = true\n\n";
    for (const MibObject& col : set.objects) {
      if (col.kind != MibKind::column || !is_at_or_below(col.oid, table.oid) || !is_pollable(col))
        continue;
      if (columns.empty() || columns.contains(col.name))
        write_snmp_field(out, column_header, col, false, true);
    }
  }
  return out;
}

}  // namespace ov::mib
