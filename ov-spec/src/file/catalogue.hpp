/*
 * Maps each local rule to a code and a message template, and turns a rule plus its arguments into
 * a diagnostic. A Rule value is used directly as the index of its row in catalogue, so the enum
 * and the table must keep the same order and length. Adding a rule means adding its enumerator and
 * its row at the same position. finding_of builds the diagnostic with no location. report then
 * attaches the field path and appends it to the caller's list.
 */
#pragma once
// The codes and message templates of the local rules, one row per rule, and the finding of a
// row with its arguments filled in.

#include <fmt/format.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "ov/spec/check.hpp"

namespace ov::file {

// One local rule's row of the catalogue.
enum class Rule : std::uint8_t {
  // Enumerators are numbered from 0 in declaration order. Each value is also the row index into
  // catalogue, so inserting one here shifts every later row.
  invalid_name,
  invalid_owner,
  wrong_directory,
  invalid_label,
  instance_key,
  raw_settings,
  elastic_input_type,
  invalid_tag,
  invalid_route_template,
  invalid_route_alloy,
  invalid_route_elastic,
  no_stages,
  invalid_bake_time,
  guardrail_range,
  placement_label_count,
  placement_label,
  invalid_grace,
  placement_spread,
  invalid_duration,
  alloy_poll_interval,
  silent_agents,
  upgrade_source,
  alerting_distinct,
  alerting_label_name,
  test_timeout,
  test_script_size,
  test_imports,
  test_target,
  test_secret_name,
  test_secret_ref,
  test_param_name,
  test_param_secret,
  test_param_type,
  test_param_alert,
  test_param_required_default,
  test_param_default,
  test_param_values,
  test_files_desktop,
  test_files_count,
  test_files_name,
  test_files_decode,
  test_files_total,
  test_environments,
  test_module_script_size,
  monitor_timeout,
  monitor_test,
  environment_value_name,
  environment_value,
  environment_table_value,
  environment_secret_ref,
  usage_interval,
  usage_port,
  usage_unmapped,
  usage_product_twice,
  usage_product_name,
  usage_product_reserved,
  usage_product_no_match,
  usage_product_pattern,
  usage_no_domains,
  usage_domain_glob,
  usage_domain_star,
  usage_domain_same,
  invalid_idle_threshold,
  pipeline_inputs,
  pipeline_input_name,
  pipeline_source,
  pipeline_url,
  pipeline_username,
  attachment_input,
  attachment_empty_measurement,
  attachment_agent_kind,
  attachment_alloy_measurements,
};

// A rule's code and message template ("{}" takes an argument, "{{" and "}}" are braces).
struct RuleText {
  // The code reported with the finding. It is not unique: three rows share "spec.invalid_route"
  // and five share "test.files".
  std::string_view code;
  // When arguments are given, this is handed to fmt at run time. A template with more "{}" than
  // the caller passes arguments makes fmt throw format_error.
  std::string_view message;
};

// Rows are found by position, never by code, so the enum value chooses between rows that share a
// code. A row used with arguments must write literal braces as "{{" and "}}". A row reported
// without arguments is returned verbatim, which is why the alloy route row keeps single braces.
inline constexpr RuleText catalogue[] = {
    {"spec.invalid_name", "invalid {} name {}"},
    {"spec.invalid_owner", "owner {} is not a team slug"},
    {"spec.wrong_directory", "a {} must live under {}"},
    {"spec.invalid_label", "invalid label {}"},
    {"spec.instance_key", "{}"},
    {"spec.raw_settings", "settings instances cannot be raw"},
    {"elastic.input_type", "options.type must be a string"},
    {"spec.invalid_tag", "empty tag key"},
    {"spec.invalid_route",
     "a {} route's output is {{ plugin = \"{}.<plugin>\", options = {{ \u2026 }} }}"},
    {"spec.invalid_route",
     "an alloy route's output is { plugin = \"<component type>\", options = { \u2026 } }"},
    {"spec.invalid_route", "an elastic-agent route's output needs a type"},
    {"rollout.no_stages", "a RolloutPolicy needs at least one stage"},
    {"spec.invalid_duration", "invalid bakeTime {}"},
    {"rollout.guardrail_range", "guardrails are ratios between 0 and 1"},
    {"placement.label", "label sets exactly one key"},
    {"placement.label", "invalid label {}"},
    {"spec.invalid_duration", "invalid grace {}"},
    {"placement.spread", "invalid spread key {}"},
    {"spec.invalid_duration", "invalid duration {}"},
    {"alloy.poll_interval", "pollInterval must be 10s or more (Alloy's minimum poll_frequency)"},
    {"settings.silent_agents", "silentAgents {} is shorter than 1d"},
    {"settings.upgrade_source", "upgradeSourceUri {} is not an https:// URL"},
    {"settings.alerting", "labels must be distinct"},
    {"settings.alerting", "{} is not a label name"},
    {"test.timeout", "timeout is at most 10m"},
    {"test.script_size", "script is larger than 256 KiB"},
    {"test.imports", "invalid TestModule name {}"},
    {"test.target", "a test has either browser or desktop"},
    {"test.secret_name", "secret name {} must match [A-Za-z0-9_]+"},
    {"test.secret_name", "secretRef {} is not a Secret name"},
    {"test.param_name", "parameter name {} must be an identifier ([A-Za-z_$][A-Za-z0-9_$]*)"},
    {"test.param_name", "{} is both a parameter and a secret"},
    {"test.param_type",
     "parameter {}: a test parameter is a string, integer, number, boolean or list, not a {}"},
    {"test.param_type", "parameter {}: alert is for template parameters"},
    {"test.param_default", "parameter {} is required and has a default"},
    {"test.param_default", "default of {}: {}"},
    {"test.param_values", "values are for string or list parameters ({})"},
    {"test.files", "files are for browser tests (app.upload)"},
    {"test.files", "{} files; a test has at most {}"},
    {"test.files", "{}"},
    {"test.files", "{}: {}"},
    {"test.files", "the files are {} bytes; a test's files are at most 768 KiB in all"},
    {"test.environments",
     "{} is not an environment name (lowercase letters, digits, . and -, * for any run of them)"},
    {"test_module.script_size", "script is larger than 256 KiB"},
    {"monitor.timeout", "timeout is at most 60s"},
    {"monitor.test", "test names the Test to run"},
    {"environment.value_name", "{} is not a parameter or secret name"},
    {"environment.value",
     "{}: a value is a string, number, boolean, list of them or {{ secretRef = \"<Secret>\" }}"},
    {"environment.value", "{}: a table value is {{ secretRef = \"<Secret>\" }}"},
    {"environment.value", "secretRef {} is not a Secret name"},
    {"usage.interval", "interval is at least 1h: the source reports whole hours"},
    {"usage.port", "port is above 1023"},
    {"usage.unmapped", "unmapped is drop or bucket, not {}"},
    {"usage.product_name", "product {} is named twice"},
    {"usage.product_name", "product name {} must match [a-z0-9_-]+"},
    {"usage.product_name", "{} is the name unmatched apps are reported under"},
    {"usage.product_match", "a product needs at least one match pattern"},
    {"usage.product_match", "pattern {}: {}"},
    {"usage.web_domains", "web.domains lists the domains to count; without one, remove web"},
    {"usage.web_domains", "domain {}: {}"},
    {"usage.web_domains", "a domain allowlist cannot be \"*\""},
    {"usage.web_domains", "{} and {} would both be reported as {}"},
    {"spec.invalid_duration", "invalid idleThreshold {}"},
    {"pipeline.inputs", "a pipeline publishes at least one input"},
    {"pipeline.input_name", "input name {} must match [a-z0-9_-]+"},
    {"pipeline.source", "source {} is not a sources.{}[.<name>] instance key"},
    {"pipeline.url", "url {} is not an HTTP(S) URL"},
    {"pipeline.username", "username is empty"},
    {"attachment.input", "an attachment names a pipeline and its input"},
    {"attachment.measurements", "measurements are non-empty names or patterns"},
    {"attachment.agent_kind", "attachments are for telegraf and alloy agents"},
    {"attachment.measurements",
     "measurements are for telegraf; alloy layers choose what they forward to the attachment"},
};

// The finding of `rule` about `file`, its template filled with `args`; no path.
template <class... Args>
Diagnostic finding_of(Rule rule, std::string_view file, Args&&... args) {
  // There is no bounds check, so rule must be one of the enumerators above.
  const RuleText& row = catalogue[static_cast<std::size_t>(rule)];
  // With no arguments the template is used as written. With arguments, each "{}" is filled in
  // order: invalid_route_template with "vector" and "sinks" gives a vector route's output is {
  // plugin = "sinks.<plugin>", options = { … } }.
  if constexpr (sizeof...(Args) == 0)
    return finding(std::string(row.code), std::string(row.message), file);
  else
    return finding(std::string(row.code),
                   fmt::format(fmt::runtime(row.message), std::forward<Args>(args)...), file);
}

// Appends the finding of `rule` at `path`.
template <class... Args>
void report(std::vector<Diagnostic>& list, Rule rule, std::string_view file, std::string path,
            Args&&... args) {
  // The path is moved into the finding, so callers hand over their own string.
  push_diagnostic(list, with_path(finding_of(rule, file, std::forward<Args>(args)...),
                                  std::move(path)));
}

}  // namespace ov::file
