#pragma once
// The targets clause of a template use's parameter value: a table that asks the platform to fill
// the value from a target set ("targets"), filtered by attributes ("where") and rendered per
// target ("format"). The client checks only its form.

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::targets {

// One attribute filter: a fixed value, or the host label whose value it must equal.
struct WhereEntry {
  std::string attribute;
  bool from_label = false;
  std::string value;  // the required value, or the label key
  bool operator==(const WhereEntry&) const = default;
};

// A piece of a format: literal text, or a {field} placeholder by name.
struct FormatSegment {
  bool field = false;
  std::string text;
  bool operator==(const FormatSegment&) const = default;
};

// A checked clause.
struct TargetsClause {
  std::string targets;
  std::vector<WhereEntry> where;  // in key order
  std::vector<FormatSegment> format;
};

// What a value is: no clause (nullopt), a refused clause (the message) or a good clause.
using ClauseCheck = std::optional<std::expected<TargetsClause, std::string>>;

// The clause check of a `with` value; only tables with a "targets" key are clauses.
ClauseCheck check_targets_clause(const nlohmann::json& value);

// The label key of a { label = "<key>" } value (exactly one member); nullptr for any other.
const std::string* label_reference(const nlohmann::json& value);

// The segments of a format text ("{{" and "}}" are braces), or why it is refused.
std::expected<std::vector<FormatSegment>, std::string> parse_format(std::string_view format);

}  // namespace ov::targets
