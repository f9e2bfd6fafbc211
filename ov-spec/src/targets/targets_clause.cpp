/*
 * Validates a targets clause, a table with a required targets key and optional where and format
 * keys. check_targets_clause refuses unknown keys and requires targets to be a valid target-set
 * name. It reads each where entry as either a literal string or a label reference, and parses
 * format, which defaults to "{address}", into literal and field segments with parse_format. A
 * value that is not an object with a targets key gives nothing rather than an error, so callers
 * can tell "no clause" apart from "a bad clause".
 */
#include "ov/spec/targets_clause.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"

namespace ov::targets {

namespace {

// A field name is 1 to 63 characters: a lowercase letter first, then lowercase letters, digits or
// underscores.
bool is_field_name(std::string_view name) {
  if (name.empty() || name.size() > 63 || name[0] < 'a' || name[0] > 'z') return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

// Matches only a table with exactly one member, label, whose value is a string. The returned
// pointer points into `value`.
const std::string* label_reference(const nlohmann::json& value) {
  if (!value.is_object() || value.size() != 1) return nullptr;
  const auto label = value.find("label");
  return label != value.end() && label->is_string() ? label->get_ptr<const std::string*>() : nullptr;
}

// The braces and the field names are ASCII, so reading bytes splits the format exactly where
// reading whole characters would.
std::expected<std::vector<FormatSegment>, std::string> parse_format(std::string_view f) {
  std::vector<FormatSegment> segments;
  std::string literal;
  bool has_field = false;
  // "{{" and "}}" stand for literal braces. For "{host}:{{x}}" the loop yields field host and then
  // literal ":{x}".
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '{') {
      if (i + 1 < f.size() && f[i + 1] == '{') {
        literal.push_back('{');
        ++i;
        continue;
      }
      // The first '}' closes the field, so "{a{b}" is refused because "a{b" is not a field name.
      const std::size_t close = f.find('}', i + 1);
      if (close == std::string_view::npos)
        return std::unexpected(fmt::format("format {}: unterminated {{", ov::quoted(f)));
      const std::string_view name = f.substr(i + 1, close - i - 1);
      if (!is_field_name(name))
        return std::unexpected(fmt::format("format {}: {{{}}} is not a field", ov::quoted(f), name));
      // The pending literal is pushed before the field, and exchange leaves it empty for the next
      // run of text.
      if (!literal.empty()) segments.push_back({false, std::exchange(literal, {})});
      segments.push_back({true, std::string(name)});
      has_field = true;
      i = close;
    } else if (c == '}') {
      if (i + 1 < f.size() && f[i + 1] == '}') {
        literal.push_back('}');
        ++i;
        continue;
      }
      return std::unexpected(fmt::format("format {}: a single }} (write }}}})", ov::quoted(f)));
    } else {
      literal.push_back(c);
    }
  }
  if (!literal.empty()) segments.push_back({false, std::move(literal)});
  // A format with only literal text, such as "static", is refused.
  if (!has_field) return std::unexpected(fmt::format("format {} names no field", ov::quoted(f)));
  return segments;
}

ClauseCheck check_targets_clause(const nlohmann::json& v) {
  // Not a clause: no diagnostic, and the caller moves on.
  if (!v.is_object() || !v.contains("targets")) return std::nullopt;
  const auto refuse = [](std::string message) -> ClauseCheck { return std::unexpected(std::move(message)); };
  for (const auto& [key, value] : v.items())
    if (key != "targets" && key != "where" && key != "format")
      return refuse(fmt::format("unknown key {} (targets, where, format)", ov::quoted(key)));
  TargetsClause clause;
  const auto& targets = v.at("targets");
  if (!targets.is_string() || !types::is_valid_name(types::SpecKind::Targets, targets.get_ref<const std::string&>()))
    return refuse("targets names a target set");
  clause.targets = targets.get<std::string>();
  if (const auto where = v.find("where"); where != v.end()) {
    if (!where->is_object()) return refuse("where is a table of attribute = value");
    for (const auto& [attribute, x] : where->items()) {
      if (x.is_string()) clause.where.push_back({attribute, false, x.get<std::string>()});
      else if (const std::string* key = label_reference(x)) clause.where.push_back({attribute, true, *key});
      else return refuse(fmt::format("where.{} is a string or {{ label = \"<key>\" }}", attribute));
    }
  }
  // Without a format key, each target is rendered as its address field.
  std::string format = "{address}";
  if (const auto f = v.find("format"); f != v.end()) {
    if (!f->is_string()) return refuse("format is a string");
    format = f->get<std::string>();
  }
  auto segments = parse_format(format);
  if (!segments) return refuse(std::move(segments.error()));
  clause.format = std::move(*segments);
  return clause;
}

}  // namespace ov::targets
