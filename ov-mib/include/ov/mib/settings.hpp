#pragma once
// What is done with a read MIB set: the objects chosen by name with their subtrees, and the
// Telegraf inputs.snmp settings, with numeric OIDs, for named objects.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/mib/model.hpp"

namespace ov::mib {

// Names that no object bears, in the order asked for, repeats kept.
struct MissingObjects {
  std::vector<std::string> names;
};

// "unknown object(s): " and the names joined by ", ".
std::string fmt_name_list(const MissingObjects& missing);

// The text as a JSON string literal that is also a TOML basic string.
std::string quote(std::string_view text);

// True when `oid` equals `above` or lies below it ("1.3.6.1.2.1.1" is not above "…1.10").
bool is_at_or_below(std::string_view oid, std::string_view above);

// The named objects (each the first object of its name) and every object at or below one of
// them, in set order; every object when `names` is empty.
std::expected<std::vector<const MibObject*>, MissingObjects> select_objects(
    const MibSet& set, std::span<const std::string> names);

// The TOML fragment of inputs.snmp `field` and `table` entries for the named objects, under the
// instance key (quoted in every header); possibly empty.
std::expected<std::string, MissingObjects> telegraf_snmp_options(const MibSet& set,
                                                                 std::span<const std::string> names,
                                                                 std::string_view instance);

// Appends one field entry: the header line, name, OID (".0" added for a scalar), is_tag for a
// column shown as text, the conversion of address syntaxes, a comment of syntax and units, and
// an empty line.
void write_snmp_field(std::string& out, std::string_view header, const MibObject& object,
                      bool scalar, bool column);

}  // namespace ov::mib
