/*
 * Validates a parsed Test spec and a TestModule spec, adding one Diagnostic per finding to the
 * caller's list instead of stopping at the first one. check_test checks the timeout, the script
 * size, the imports, the browser or desktop target, the secrets and the environment patterns. It
 * passes params and files to two local helpers. check_test_module only bounds the script size.
 * Each finding carries the file and a dotted path into the spec, such as spec.params.NAME, so
 * several findings can point at different entries of one map.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "ov/core/duration.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/enums.hpp"
#include "ov/spec/field_rules.hpp"
#include "ov/spec/params.hpp"
#include "ov/spec/value_forms.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

// A timeout of exactly 600 parsed seconds passes. longer_than refuses 600 seconds plus any
// nanoseconds, and anything above that.
constexpr std::uint64_t max_test_seconds = 600;
// 262'144 bytes is 256 KiB, counted in bytes of the script text. Test and TestModule scripts share
// this limit.
constexpr std::size_t max_script_bytes = 262'144;
constexpr std::size_t max_files = 32;
// Caps the decoded size of all files together, not of each file. 786'432 bytes is 768 KiB.
constexpr std::size_t max_file_bytes = 786'432;

// Each param is checked on its own and can draw several findings. A param whose name is also a
// secret's name is refused.
void check_params(std::string_view file, const spec::Test& test, std::vector<Diagnostic>& list) {
  for (const auto& [name, param] : test.params) {
    const std::string path = "spec.params." + name;
    if (!objects::is_param_identifier(name))
      report(list, Rule::test_param_name, file, path, ov::quoted(name));
    if (test.secrets.contains(name)) report(list, Rule::test_param_secret, file, path, name);
    // Duration, table and secret params are refused outright, and the type's text goes into the
    // finding.
    if (param.type == spec::ParamType::duration || param.type == spec::ParamType::table ||
        param.type == spec::ParamType::secret)
      report(list, Rule::test_param_type, file, path, name, spec::text_of(param.type));
    if (param.alert) report(list, Rule::test_param_alert, file, path, name);
    if (param.required && param.default_value)
      report(list, Rule::test_param_required_default, file, path, name);
    // The default is checked against the param even when the param is also required, so one param
    // can draw both findings.
    if (param.default_value) {
      if (auto checked = objects::check_param_value_with_lists(param, *param.default_value);
          !checked)
        report(list, Rule::test_param_default, file, path, name, checked.error());
    }
    if (!param.values.empty() && param.type != spec::ParamType::string &&
        param.type != spec::ParamType::list)
      report(list, Rule::test_param_values, file, path, name);
  }
}

void check_files(std::string_view file, const spec::Test& test, std::vector<Diagnostic>& list) {
  if (test.files.empty()) return;
  // A desktop test may carry no files at all. It gets one finding for the whole map, and none of
  // the per-file checks follow.
  if (test.desktop) {
    report(list, Rule::test_files_desktop, file, "spec.files");
    return;
  }
  // Going over the count is reported, but every file is still checked.
  if (test.files.size() > max_files)
    report(list, Rule::test_files_count, file, "spec.files", test.files.size(), max_files);
  std::size_t total = 0;
  for (const auto& [name, content] : test.files) {
    const std::string path = "spec.files." + name;
    if (auto refusal = objects::check_file_name(name))
      report(list, Rule::test_files_name, file, path, *refusal);
    // Only files that decode add to the total, so a file that fails to decode is left out of the
    // size limit.
    if (auto bytes = objects::test_file_bytes(content))
      total += bytes->size();
    else
      report(list, Rule::test_files_decode, file, path, name, bytes.error());
  }
  if (total > max_file_bytes) report(list, Rule::test_files_total, file, "spec.files", total);
}

}  // namespace

void check_test(std::string_view file, const spec::Test& test, std::vector<Diagnostic>& list) {
  // An unparsable timeout gets only the duration finding. The length check runs only on a timeout
  // that parses.
  if (!duration::parse(test.timeout))
    report(list, Rule::invalid_duration, file, "spec.timeout", ov::quoted(test.timeout));
  else if (longer_than(test.timeout, max_test_seconds))
    report(list, Rule::test_timeout, file, "spec.timeout");
  if (test.script.size() > max_script_bytes)
    report(list, Rule::test_script_size, file, "spec.script");
  for (const auto& module : test.imports)
    if (!types::is_valid_name(types::SpecKind::TestModule, module))
      report(list, Rule::test_imports, file, "spec.imports", ov::quoted(module));
  // Exactly one of browser and desktop must be set. Both or neither give one spec-level finding,
  // and then neither target is checked.
  if (test.browser && !test.desktop)
    check_test_browser(file, test, *test.browser, list);
  else if (test.desktop && !test.browser)
    check_test_desktop(file, test, *test.desktop, list);
  else
    report(list, Rule::test_target, file, "spec");
  for (const auto& [name, secret] : test.secrets) {
    const std::string path = "spec.secrets." + name;
    if (!types::is_identifier(name)) report(list, Rule::test_secret_name, file, path, ov::quoted(name));
    // secretRef is optional. When present it must be an identifier, like the secret's own name.
    if (secret.secret_ref && !types::is_identifier(*secret.secret_ref))
      report(list, Rule::test_secret_ref, file, path, ov::quoted(*secret.secret_ref));
  }
  check_params(file, test, list);
  check_files(file, test, list);
  // Each pattern must be 1 to 253 bytes of lower-case letters, digits, '.', '-' and '*'.
  for (const auto& pattern : test.environments)
    if (!is_name_pattern(pattern))
      report(list, Rule::test_environments, file, "spec.environments", ov::quoted(pattern));
}

void check_test_module(std::string_view file, const spec::TestModule& module,
                       std::vector<Diagnostic>& list) {
  if (module.script.size() > max_script_bytes)
    report(list, Rule::test_module_script_size, file, "spec.script");
}

}  // namespace ov::file
