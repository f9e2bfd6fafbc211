/*
 * Checks a layer's uses. useDefaults tags are checked first. Then, for each use, the checks cover
 * its name, its template name, its tags and alert labels merged with the defaults, and each `with`
 * value that is a label reference or a targets clause. is_tag_name and is_reserved_tag are also
 * used by the template checks.
 */
#include <nlohmann/json.hpp>

#include "file/catalogue.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/params.hpp"
#include "ov/spec/targets_clause.hpp"
#include "ov/spec/templates.hpp"

namespace ov::templates {

using file::report;
using file::Rule;

namespace {

// 1 to 63 characters of lowercase letters, digits, '_' or '-', starting and ending with a letter
// or digit: "web-1" passes, "-web" and "web_" do not.
bool is_use_name(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  for (const char c : name)
    if (!alnum(c) && c != '_' && c != '-') return false;
  return alnum(name.front()) && alnum(name.back());
}

void check_with(std::string_view file, const std::string& path, const std::string& name,
                const nlohmann::json& value, std::vector<Diagnostic>& list) {
  const auto check_label = [&](const std::string& key) {
    if (!selector::check_label_key(key)) report(list, Rule::with_label, file, path, name, ov::quoted(key));
  };
  // A label reference has no targets key, so the clause check that follows returns nothing for it.
  if (const std::string* key = targets::label_reference(value)) check_label(*key);
  const auto clause = targets::check_targets_clause(value);
  // Not a targets clause: nothing more to check.
  if (!clause) return;
  if (!*clause) {
    report(list, Rule::with_targets, file, path, name, clause->error());
    return;
  }
  // Only where entries read from a label carry a label key to check; literal entries are not
  // checked here.
  for (const auto& entry : (*clause)->where)
    if (entry.from_label) check_label(entry.value);
}

}  // namespace

// An ASCII letter or underscore first, then letters, digits or underscores. Names starting with
// "__" are refused, but a lone "_" is accepted.
bool is_tag_name(std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name.front())) return false;
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return name.size() == 1 || !name.starts_with("__");
}

bool is_reserved_tag(std::string_view name) {
  return name == "template_version" || name == "template" || name == "host";
}

void check_use_tags(bool telegraf, std::string_view file, std::string_view path,
                    const spec::Table<std::string>& tags,
                    const spec::Table<std::string>& alert_labels, std::vector<Diagnostic>& list) {
  const std::string at(path);
  // A non-Telegraf layer gets one report for the whole path, however many tags or labels it has.
  if (!telegraf && (!tags.empty() || !alert_labels.empty()))
    report(list, Rule::uses_tags_telegraf, file, at);
  // Each invalid key is reported separately, so a key in both maps is reported twice.
  for (const auto* map : {&tags, &alert_labels})
    for (const auto& [key, value] : *map)
      if (!is_tag_name(key) || !types::is_label_value(value))
        report(list, Rule::use_invalid_tag, file, at, ov::quoted(key));
  for (const auto* map : {&tags, &alert_labels})
    for (const auto& [key, value] : *map)
      if (is_reserved_tag(key)) report(list, Rule::tag_reserved, file, at, ov::quoted(key));
  // Only the first key found in both maps is reported.
  for (const auto& [key, value] : tags) {
    if (alert_labels.contains(key)) {
      report(list, Rule::tag_and_label, file, at, ov::quoted(key));
      break;
    }
  }
}

void check_uses(std::string_view file, const spec::LayerSpec& layer, std::vector<Diagnostic>& list) {
  const bool telegraf = layer.agent_kind == types::AgentKind::Telegraf;
  check_use_tags(telegraf, file, "spec.useDefaults", layer.use_defaults.tags,
                 layer.use_defaults.alert_labels, list);
  for (const auto& [name, use] : layer.uses) {
    const std::string path = "spec.uses." + name;
    if (!is_use_name(name)) report(list, Rule::use_name, file, path, ov::quoted(name));
    if (!types::is_valid_name(types::SpecKind::Template, use.template_name))
      report(list, Rule::use_template_name, file, path, ov::quoted(use.template_name));
    check_use_tags(telegraf, file, path, objects::merge_use_tags(use, layer.use_defaults),
                   objects::merge_use_alert_labels(use, layer.use_defaults), list);
    for (const auto& [param, value] : use.with) check_with(file, path, param, value, list);
  }
}

}  // namespace ov::templates
