#pragma once
// The rule families of the checker, one per kind (or pair of kinds); each appends its findings
// about the object read from `file` in the order its rules run.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/spec/field_rules.hpp"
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

// Time limit, script, imports, browser or desktop, secrets, parameters, files, environments.
void check_test(std::string_view file, const spec::Test& test, std::vector<Diagnostic>& list);

// The script size of a test module.
void check_test_module(std::string_view file, const spec::TestModule& module,
                       std::vector<Diagnostic>& list);

// Parameter values, environment name, interval, time limit and test of a monitor.
void check_monitor(std::string_view file, const spec::Monitor& monitor,
                   std::vector<Diagnostic>& list);

// The value names and value forms of an environment.
void check_environment(std::string_view file, const spec::Environment& environment,
                       std::vector<Diagnostic>& list);

// Interval, port, unmatched apps, products and web domains of a usage object.
void check_usage(std::string_view file, const spec::Usage& usage, std::vector<Diagnostic>& list);

// The published inputs of a pipeline.
void check_pipeline(std::string_view file, const spec::Pipeline& pipeline,
                    std::vector<Diagnostic>& list);

// Pipeline, input, measurements and agent kind of an attachment.
void check_attachment(std::string_view file, const spec::Attachment& attachment,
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

// The suite rules, with those of its matrix, exclusions and cases.
void check_suite(std::string_view file, const spec::Suite& suite, std::vector<Diagnostic>& list);

// The matrix keys and values of a suite and its exclusions.
void check_suite_matrix(std::string_view file, const spec::Suite& suite,
                        std::vector<Diagnostic>& list);

// The number, names and parameters of a suite's cases.
void check_suite_cases(std::string_view file, const spec::Suite& suite,
                       std::vector<Diagnostic>& list);

// An allowHosts entry given by a parameter: it must name a string parameter and have no format.
void check_allow_host_reference(const TestCheck& check, const spec::ParamText& entry,
                                std::string_view path, std::vector<Diagnostic>& list);

// Shared value rules of the families above.

// True for a simple name: one or more of a-z, 0-9, "_" and "-".
bool is_simple_name(std::string_view text);

// True for a test-name or environment pattern: 1 to 253 of a-z, 0-9, ".", "-" and "*".
bool is_name_pattern(std::string_view text);

// True for a printable text: not blank, at most 128 characters, no control character.
bool is_printable_text(std::string_view text);

// True when the text holds a control character (U+0000 to U+001F, U+007F to U+009F).
bool has_control(std::string_view text);

// 1 to 128 bytes without control characters and without "=", "~", "," and "&".
bool is_printable_name(std::string_view text);

// True for a text, number or boolean.
bool is_scalar(const nlohmann::json& value);

// True for a text, number, boolean, or a list of them.
bool is_param_value(const nlohmann::json& value);

// True when `text` parses as a duration longer than `seconds` (any fraction above counts).
bool longer_than(std::string_view text, std::uint64_t seconds);

}  // namespace ov::file
