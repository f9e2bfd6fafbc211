/*
 * Recognises reference tables inside template instance options and checks them against the
 * template. classify_value_ref accepts four shapes: {param, format?}, {each = true, format?},
 * {component} and {tagKeys = [...]}. check_value_refs walks arrays and non-reference tables
 * recursively and adds a text finding, prefixed with the instance key, for each reference the
 * template cannot satisfy.
 */
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/core/quote.hpp"
#include "ov/spec/templates.hpp"

namespace ov::templates {

namespace {

// True when every member of the table is one of `allowed`.
bool only_members(const nlohmann::json& table, std::initializer_list<std::string_view> allowed) {
  // An empty table passes, since it has no member outside `allowed`.
  for (const auto& [key, value] : table.items())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return false;
  return true;
}

// A format that is not a string counts as absent; the returned view points into `table`.
std::optional<std::string_view> format_of(const nlohmann::json& table) {
  const auto format = table.find("format");
  if (format == table.end() || !format->is_string()) return std::nullopt;
  return std::string_view(format->get_ref<const std::string&>());
}

}  // namespace

// The order of tests decides the shape: {param = "x", each = true} fails both member checks and
// then the one-member test, so it is no reference.
std::optional<ValueRef> classify_value_ref(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  if (const auto param = value.find("param");
      param != value.end() && param->is_string() && only_members(value, {"param", "format"}))
    return ValueRef{ValueRef::Kind::param, param->get_ref<const std::string&>(), format_of(value), {}};
  if (const auto each = value.find("each"); each != value.end() && each->is_boolean() &&
                                            each->get<bool>() && only_members(value, {"each", "format"}))
    return ValueRef{ValueRef::Kind::each, {}, format_of(value), {}};
  // component and tagKeys references must be the table's only member.
  if (value.size() != 1) return std::nullopt;
  if (const auto component = value.find("component"); component != value.end() && component->is_string())
    return ValueRef{ValueRef::Kind::component, component->get_ref<const std::string&>(), std::nullopt, {}};
  if (const auto keys = value.find("tagKeys"); keys != value.end() && keys->is_array()) {
    ValueRef ref{ValueRef::Kind::tag_keys, {}, std::nullopt, {}};
    // Entries of tagKeys that are not strings are dropped without a finding.
    for (const auto& key : *keys)
      if (key.is_string()) ref.tag_keys.emplace_back(key.get_ref<const std::string&>());
    return ref;
  }
  return std::nullopt;
}

void check_value_refs(const nlohmann::json& value, const spec::TemplateSpec& spec,
                      std::string_view key, const spec::TemplateInstance& instance,
                      std::vector<std::string>& findings) {
  const auto ref = classify_value_ref(value);
  // The contents of a recognised reference are not searched for further references.
  if (!ref) {
    if (value.is_array() || value.is_object())
      for (const auto& element : value) check_value_refs(element, spec, key, instance, findings);
    return;
  }
  const auto agent = spec.agent_kind;
  switch (ref->kind) {
    case ValueRef::Kind::param:
      if (!spec.params.contains(std::string(ref->name)))
        findings.push_back(fmt::format("{}: no parameter {}", key, ov::quoted(ref->name)));
      return;
    case ValueRef::Kind::each:
      if (!instance.for_each) findings.push_back(fmt::format("{}: {{ each = true }} needs forEach", key));
      return;
    case ValueRef::Kind::component: {
      if (agent != types::AgentKind::Vector && agent != types::AgentKind::Logstash) {
        findings.push_back(fmt::format("{}: component references are for vector and logstash templates", key));
        return;
      }
      // The component must name another instance of the same template that has no forEach.
      const auto target = spec.instances.find(std::string(ref->name));
      if (target == spec.instances.end() || target->second.for_each)
        findings.push_back(fmt::format("{}: component {} is no instance of the template without forEach",
                                       key, ov::quoted(ref->name)));
      return;
    }
    case ValueRef::Kind::tag_keys:
      if (agent != types::AgentKind::Telegraf)
        findings.push_back(fmt::format("{}: tagKeys is for telegraf templates", key));
      return;
  }
}

}  // namespace ov::templates
