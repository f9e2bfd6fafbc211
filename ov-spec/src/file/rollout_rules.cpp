/*
 * Checks rollout policies and placements. A rollout needs stages whose bake times parse and
 * guardrail ratios within 0 to 1. A placement needs exactly one well-formed label, a grace that
 * parses and a valid spread key.
 */
#include "ov/core/duration.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

void check_rollout(std::string_view file, const spec::RolloutPolicy& policy,
                   std::vector<Diagnostic>& list) {
  if (policy.stages.empty()) report(list, Rule::no_stages, file, "spec.stages");
  for (const auto& stage : policy.stages) {
    if (stage.bake_time && !duration::parse(*stage.bake_time))
      push_diagnostic(list, finding_of(Rule::invalid_bake_time, file, ov::quoted(*stage.bake_time)));
  }
  const auto& g = policy.guardrails;
  // Absent ratios are skipped. The negated range test also rejects NaN, and each ratio out of
  // range adds its own finding under the same path.
  for (const auto& ratio : {g.min_in_sync_ratio, g.max_health_regression, g.max_not_reporting}) {
    if (ratio && !(*ratio >= 0.0 && *ratio <= 1.0))
      report(list, Rule::guardrail_range, file, "spec.guardrails");
  }
}

void check_placement(std::string_view file, const spec::Placement& placement,
                     std::vector<Diagnostic>& list) {
  // Zero labels, or two or more, give the count finding; the loop below still checks each label
  // that is present.
  if (placement.label.size() != 1) report(list, Rule::placement_label_count, file, "spec.label");
  for (const auto& [key, value] : placement.label) {
    if (!selector::check_label_key(key) || !types::is_label_value(value))
      report(list, Rule::placement_label, file, "spec.label", ov::quoted(key));
  }
  if (placement.grace && !duration::parse(*placement.grace))
    report(list, Rule::invalid_grace, file, "spec.grace", ov::quoted(*placement.grace));
  if (placement.spread && !selector::check_label_key(*placement.spread))
    report(list, Rule::placement_spread, file, "spec.spread", ov::quoted(*placement.spread));
}

}  // namespace ov::file
