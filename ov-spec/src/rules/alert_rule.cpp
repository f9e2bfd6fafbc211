/*
 * Builds and checks the PromQL expression for one template alert. render_alert_expr collects the
 * match labels (host, the template's use tag, and the first forEach tag found among the instances)
 * and a matcher on the template name and version. It then either returns the absent form, or
 * substitutes $window and each $param.<name> in the alert's expression with that parameter's
 * marker series. Finally it multiplies the result by the "applied" marker series, so the
 * expression only yields series where the template is applied. param_refs finds the references,
 * quote_label_value escapes the matcher's values, and check_promql hands the rendered text to the
 * PromQL checker.
 */
#include "ov/spec/alert_rules.hpp"

#include <fmt/format.h>

#include "ov/core/utf8.hpp"
#include "ov/promql/check.hpp"
#include "ov/spec/templates.hpp"

namespace ov::rules {

namespace {

constexpr std::string_view marker_prefix = "orvelle_use";
constexpr std::string_view param_placeholder = "$param.";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The next search starts after the inserted text, so a replacement that contains `from` is not
// rescanned; replace_all("[$window] $window", "$window", "5m") gives "[5m] 5m".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// max by (J) (max_over_time(orvelle_use_<field>M[W])): the marker series of one field.
std::string marker_series(std::string_view labels, std::string_view field, std::string_view matcher,
                          std::string_view window) {
  return fmt::format("max by ({}) (max_over_time({}_{}{}[{}]))", labels, marker_prefix, field,
                     matcher, window);
}

}  // namespace

// Each "$param." is followed by the longest run of ASCII letters, digits and underscores, and that
// run is the name. Names keep their order and repeats, so "$param.a + $param.a" gives {"a", "a"};
// a bare "$param." gives an empty name.
std::vector<std::string> param_refs(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t at = text.find(param_placeholder); at != std::string_view::npos;
       at = text.find(param_placeholder, at + param_placeholder.size())) {
    std::size_t end = at + param_placeholder.size();
    while (end < text.size() && is_name_char(text[end])) ++end;
    names.emplace_back(text.substr(at + param_placeholder.size(), end - at - param_placeholder.size()));
  }
  return names;
}

// Only backslash and double quote are escaped, and every other byte passes through; a"b becomes
// "a\"b" with the surrounding quotes added.
std::string quote_label_value(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string render_alert_expr(std::string_view name, std::string_view version,
                              const spec::TemplateSpec& spec, const spec::Alert& alert) {
  // host always comes first, then the use tag. Because of the break, at most one forEach tag is
  // added: the first one in the iteration order of instances.
  std::vector<std::string_view> match_labels = {"host"};
  if (spec.use_tag) match_labels.push_back(*spec.use_tag);
  for (const auto& [key, instance] : spec.instances) {
    if (instance.for_each && instance.for_each->tag) {
      match_labels.push_back(*instance.for_each->tag);
      break;
    }
  }
  const std::string labels = fmt::format("{}", fmt::join(match_labels, ", "));
  const std::string matcher = fmt::format("{{template={},template_version={}}}",
                                          quote_label_value(name), quote_label_value(version));
  const std::string_view window = alert.window;
  const std::string applied = marker_series(labels, "applied", matcher, window);
  // With absent set, the expression is ignored, and the applied series is kept only for label sets
  // that have no sample of the absent series within the window.
  if (alert.absent)
    return fmt::format("{}\nunless on ({}) max_over_time({}[{}])", applied, labels, *alert.absent, window);

  std::string expr = replace_all(alert.expr.value_or(""), "$window", window);
  // The references are collected once, after $window is replaced. A parameter named twice appears
  // twice in the list, so each pass replaces the first remaining occurrence.
  for (const auto& param : param_refs(expr)) {
    const std::string placeholder = std::string(param_placeholder) + param;
    // For parameter maxLoad with labels "host, site" and window 5m, this becomes "on (host, site)
    // group_left () max by (host, site)
    // (max_over_time(orvelle_use_max_load{template=...,template_version=...}[5m]))".
    const std::string series = fmt::format(
        "on ({}) group_left () {}", labels,
        marker_series(labels, templates::marker_field_name(param), matcher, window));
    if (const auto at = expr.find(placeholder); at != std::string::npos) expr.replace(at, placeholder.size(), series);
  }
  // The trimmed expression is parenthesised before the multiplication, so its operators bind
  // inside the product.
  return fmt::format("({})\n* on ({}) group_left ()\n{}", utf8::trim(expr), labels, applied);
}

// Returns the checker's message when the rule does not parse, and nothing when it does.
std::optional<std::string> check_promql(std::string_view rule) {
  if (auto checked = promql::check(rule); !checked) return checked.error().message();
  return std::nullopt;
}

}  // namespace ov::rules
