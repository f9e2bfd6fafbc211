#pragma once
// The checks of template uses and templates beyond `check_uses` and `check_template`: the tag
// rules of one use scope, the references inside instance options, and the names these share.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/spec/body.hpp"

namespace ov::templates {

// A tag or alert-label name: an ASCII letter or "_", then letters, digits and "_"; not "__..."
// when longer than one character.
bool is_tag_name(std::string_view name);

// "template_version", "template" and "host".
bool is_reserved_tag(std::string_view name);

// Appends the findings of one scope's tags and alert labels (`path` is "spec.useDefaults" or a
// use's path); tags and labels are only for telegraf layers.
void check_use_tags(bool telegraf, std::string_view file, std::string_view path,
                    const spec::Table<std::string>& tags,
                    const spec::Table<std::string>& alert_labels, std::vector<Diagnostic>& list);

// The marker series field of a parameter: "_" before each inner upper-case ASCII letter, then
// lower case ("cpuLimit" gives "cpu_limit", "URL" gives "u_r_l").
std::string marker_field_name(std::string_view param);

// A value read as a reference of a template instance's options.
struct ValueRef {
  enum class Kind : std::uint8_t { param, each, component, tag_keys };
  Kind kind;
  std::string_view name;                     // the parameter or the instance key named
  std::optional<std::string_view> format;    // of param and each references
  std::vector<std::string_view> tag_keys;    // the text elements of a tagKeys reference
};

// The reference a value is, trying param, each, component and tagKeys in this order; nothing
// for a plain value. The texts point into the value.
std::optional<ValueRef> classify_value_ref(const nlohmann::json& value);

// Appends one text per bad reference found in `value`, walking arrays and tables but never into
// a reference, for the instance `key` of the template.
void check_value_refs(const nlohmann::json& value, const spec::TemplateSpec& spec,
                      std::string_view key, const spec::TemplateInstance& instance,
                      std::vector<std::string>& findings);

}  // namespace ov::templates
