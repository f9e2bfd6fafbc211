#pragma once
// The rule families of the checker, one per kind (or pair of kinds); each appends its findings
// about the object read from `file` in the order its rules run.

#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/spec/object.hpp"

namespace ov::file {

// A visitor made of lambdas, one per alternative.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// Name, owner, directory and labels: the rules every object meets first.
void check_common(std::string_view file, const spec::SpecObject& object,
                  std::vector<Diagnostic>& list);

// Instance keys, raw settings, Elastic Agent input types, template uses, tags.
void check_layer(std::string_view file, const spec::LayerSpec& layer,
                 std::vector<Diagnostic>& list);

// The shape of a route's output table for its agent kind.
void check_route(std::string_view file, const spec::RouteSpec& route,
                 std::vector<Diagnostic>& list);

// Stages, bake times and guardrail ratios of a rollout policy.
void check_rollout(std::string_view file, const spec::RolloutPolicy& policy,
                   std::vector<Diagnostic>& list);

// The one label, grace and spread key of a placement.
void check_placement(std::string_view file, const spec::Placement& placement,
                     std::vector<Diagnostic>& list);

// The durations, minimums, taps, telemetry, upgrade source and label lists of a section.
void check_settings(std::string_view file, const spec::SettingsSpec& settings,
                    std::vector<Diagnostic>& list);

}  // namespace ov::file
