/*
 * Checks a template spec and appends diagnostics to `list` through file::report. Each diagnostic
 * carries a rule and a path under "spec.", and the checks keep going after a problem.
 * check_template runs the parameter, instance, useTag and alert checks in that order, and each is
 * told whether the agent kind is Telegraf, which is the only kind that tags, alert parameters and
 * alerts are allowed on. marker_field_name turns a parameter name into the field of its marker
 * series, and alert rendering calls the same function, so the checked names and the rendered
 * series agree.
 */
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "file/catalogue.hpp"
#include "ov/core/duration.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/alert_rules.hpp"
#include "ov/spec/params.hpp"
#include "ov/spec/templates.hpp"

namespace ov::templates {

using file::report;
using file::Rule;

namespace {

// 1 to 63 characters: an ASCII letter first, then letters, digits or underscores.
bool is_param_name(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (name.empty() || name.size() > 63 || !letter(name.front())) return false;
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// 1 to 128 characters: an uppercase letter first, then letters, digits or underscores.
bool is_alert_name(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() < 'A' || name.front() > 'Z') return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// A tag is bad when it breaks tag-name syntax or is one of the reserved labels.
bool is_bad_tag(std::string_view tag) { return !is_tag_name(tag) || is_reserved_tag(tag); }

// Splits on every dot and keeps empty parts: "a.b.c" gives a, b, c; "a..b" gives a, "", b; a key
// without dots, even an empty one, gives one part.
std::vector<std::string_view> split_key(std::string_view key) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

void check_params(std::string_view file, const spec::TemplateSpec& spec, bool telegraf,
                  std::vector<Diagnostic>& list) {
  // "applied" is seeded because the applied marker is always rendered. An alert parameter whose
  // marker field clashes with it, or with another parameter's (maxLoad and max_load both become
  // max_load), is reported.
  std::set<std::string> marker_fields = {"applied"};
  for (const auto& [name, param] : spec.params) {
    const std::string path = "spec.params." + name;
    if (!is_param_name(name)) report(list, Rule::template_param_name, file, path, ov::quoted(name));
    // The default must pass the same value check as a value supplied by a use.
    if (param.default_value)
      if (auto fits = objects::check_param_value(param, *param.default_value); !fits)
        report(list, Rule::template_param_default, file, path, name, fits.error());
    if (param.required && param.default_value)
      report(list, Rule::template_param_required_default, file, path, name);
    if (!param.values.empty() && param.type != spec::ParamType::string)
      report(list, Rule::template_param_values, file, path, name);
    // The remaining checks apply only to parameters marked as alert parameters.
    if (!param.alert) continue;
    if (param.type != spec::ParamType::integer && param.type != spec::ParamType::number)
      report(list, Rule::alert_param_type, file, path, name);
    if (!telegraf) report(list, Rule::alert_params_telegraf, file, path);
    if (!marker_fields.insert(marker_field_name(name)).second)
      report(list, Rule::alert_param_marker, file, path, name);
  }
}

void check_instances(std::string_view file, const spec::TemplateSpec& spec, bool telegraf,
                     std::vector<Diagnostic>& list) {
  // An empty instances table is reported, and the function still checks everything else.
  if (spec.instances.empty()) report(list, Rule::template_no_instances, file, "spec.instances");
  std::set<std::pair<std::string, std::string>> tagged_for_each;
  // Vector and Logstash instance keys must have exactly three dot-separated parts.
  const bool named_components =
      spec.agent_kind == types::AgentKind::Vector || spec.agent_kind == types::AgentKind::Logstash;
  for (const auto& [key, instance] : spec.instances) {
    const std::string path = "spec.instances." + ov::quoted(key);
    // An invalid key skips all further checks of that instance, since its parts would be
    // meaningless.
    if (auto message = file::check_instance_key(spec.agent_kind, key)) {
      report(list, Rule::instance_key, file, path, *message);
      continue;
    }
    const auto parts = split_key(key);
    if (parts.front() == "settings") report(list, Rule::template_settings, file, path);
    if (named_components && parts.size() != 3)
      report(list, Rule::template_vector_name, file, path, key, types::agent_kind_text(spec.agent_kind));
    // A third part equal to "marker" or starting with "marker-" is reserved.
    if (parts.size() == 3 && (parts[2] == "marker" || parts[2].starts_with("marker-")))
      report(list, Rule::template_reserved_name, file, path, key);
    if (const auto& for_each = instance.for_each) {
      const auto param = spec.params.find(for_each->param);
      if (param == spec.params.end())
        report(list, Rule::for_each_unknown_param, file, path, key, ov::quoted(for_each->param));
      else if (param->second.type != spec::ParamType::list)
        report(list, Rule::for_each_not_list, file, path, key, for_each->param);
      if (const auto& tag = for_each->tag) {
        if (!telegraf) report(list, Rule::for_each_tags_telegraf, file, path);
        // Comparing with the optional use_tag is true only when useTag is set to this same tag.
        if (is_bad_tag(*tag) || tag == spec.use_tag)
          report(list, Rule::for_each_tag, file, path, key, ov::quoted(*tag));
        // Pairs are kept in a set, so several instances sharing one (param, tag) pair count once;
        // two or more distinct pairs produce a single report after the loop.
        tagged_for_each.emplace(for_each->param, *tag);
      }
    }
    std::vector<std::string> findings;
    // The options are converted to JSON so that check_value_refs can walk nested tables and
    // arrays.
    const nlohmann::json options(instance.instance.options);
    check_value_refs(options, spec, key, instance, findings);
    for (const auto& text : findings) report(list, Rule::template_reference, file, path, text);
  }
  if (tagged_for_each.size() > 1) report(list, Rule::for_each_pairs, file, "spec.instances");
}

void check_alerts(std::string_view file, const spec::TemplateSpec& spec, bool telegraf,
                  std::vector<Diagnostic>& list) {
  if (spec.alerts.empty()) return;
  // Each early return leaves a single diagnostic and skips every per-alert check.
  if (!telegraf) return report(list, Rule::alerts_telegraf, file, "spec.alerts");
  if (!spec.use_tag) return report(list, Rule::alerts_need_use_tag, file, "spec.useTag");
  for (const auto& [name, alert] : spec.alerts) {
    const std::string path = "spec.alerts." + name;
    if (!is_alert_name(name)) report(list, Rule::alert_name, file, path, ov::quoted(name));
    // Exactly one of expr and absent must be set; with both or neither the alert is not checked
    // further.
    if (alert.expr.has_value() == alert.absent.has_value()) {
      report(list, Rule::alert_expr, file, path, name);
      continue;
    }
    for (const auto& [field, text] : {std::pair<std::string_view, const std::string&>{"window", alert.window},
                                      {"for", alert.for_duration}})
      if (!duration::parse(text))
        report(list, Rule::alert_duration, file, path + "." + std::string(field), name, field, ov::quoted(text));
    for (const auto& [label, value] : alert.labels)
      if (!is_tag_name(label)) report(list, Rule::alert_label, file, path, name, ov::quoted(label));
    if (alert.expr)
      for (const auto& ref : rules::param_refs(*alert.expr)) {
        const auto param = spec.params.find(ref);
        if (param == spec.params.end() || !param->second.alert)
          report(list, Rule::alert_param_ref, file, path, name, ref);
      }
    // "t" and "v" fill the template name and version only so the rendered rule can be parsed.
    if (auto error = rules::check_promql(rules::render_alert_expr("t", "v", spec, alert)))
      report(list, Rule::alert_promql, file, path, name, *error);
  }
}

}  // namespace

// Each uppercase letter is lowercased, with an underscore before it unless it is first: "maxLoad"
// gives "max_load" and "ABC" gives "a_b_c". Every other byte is copied unchanged.
std::string marker_field_name(std::string_view param) {
  std::string out;
  for (std::size_t i = 0; i < param.size(); ++i) {
    const char c = param[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// useTag is checked between instances and alerts. check_alerts additionally stops early when
// useTag is missing.
void check_template(std::string_view file, const spec::TemplateSpec& spec, std::vector<Diagnostic>& list) {
  const bool telegraf = spec.agent_kind == types::AgentKind::Telegraf;
  check_params(file, spec, telegraf, list);
  check_instances(file, spec, telegraf, list);
  if (spec.use_tag) {
    if (!telegraf) report(list, Rule::use_tag_telegraf, file, "spec.useTag");
    if (is_bad_tag(*spec.use_tag)) report(list, Rule::use_tag, file, "spec.useTag", ov::quoted(*spec.use_tag));
  }
  check_alerts(file, spec, telegraf, list);
}

}  // namespace ov::templates
