/*
 * Checks a suite's parameter matrix, its exclusions and its explicit cases. check_suite_matrix
 * runs the matrix and exclusion checks, and each reports whether it added findings. Only when both
 * are clean does it expand the matrix to see whether the exclusions remove every combination.
 * check_suite_cases caps the number of cases and checks each case's name and params.
 */
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "ov/core/quote.hpp"
#include "ov/spec/field_rules.hpp"
#include "ov/spec/matrix.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

constexpr std::uint64_t max_combinations = 32;
constexpr std::size_t max_cases = 64;

// The keys and values of the matrix; false when any of them gave a finding.
bool check_matrix(std::string_view file, const spec::Suite& suite, std::vector<Diagnostic>& list) {
  // Soundness is judged by whether the list grew, so findings already in the list from earlier
  // checks do not count.
  const std::size_t before = list.size();
  std::uint64_t combinations = 1;
  for (const auto& [key, values] : suite.matrix) {
    const std::string path = "spec.matrix." + key;
    if (!objects::is_param_identifier(key))
      report(list, Rule::matrix_key, file, path, ov::quoted(key));
    // An empty list is skipped without multiplying, so it cannot zero the product and hide the
    // count finding.
    if (values.empty()) {
      report(list, Rule::matrix_empty_list, file, path, key);
      continue;
    }
    for (const auto& value : values)
      if (!is_param_value(value)) report(list, Rule::matrix_value, file, path, key);
    // The product saturates at the largest uint64 instead of wrapping, so an overflow still
    // exceeds the cap. For example, three keys of 3 values give 27 and pass, while four such keys
    // give 81 and exceed 32.
    if (__builtin_mul_overflow(combinations, values.size(), &combinations))
      combinations = std::numeric_limits<std::uint64_t>::max();
  }
  if (combinations > max_combinations)
    report(list, Rule::matrix_count, file, "spec.matrix", combinations, max_combinations);
  return list.size() == before;
}

// The entries of matrixExclude; false when any of them gave a finding.
bool check_exclusions(std::string_view file, const spec::Suite& suite,
                      std::vector<Diagnostic>& list) {
  const std::size_t before = list.size();
  for (std::size_t i = 0; i < suite.matrix_exclude.size(); ++i) {
    const auto& entry = suite.matrix_exclude[i];
    const std::string path = "spec.matrixExclude." + std::to_string(i);
    if (entry.empty()) report(list, Rule::exclude_empty, file, path);
    for (const auto& [key, value] : entry) {
      // A key is looked up in the matrix only when it is well formed, so one key gives at most one
      // key finding, plus a separate value finding.
      if (!objects::is_param_identifier(key))
        report(list, Rule::exclude_key, file, path, i, ov::quoted(key));
      else if (!suite.matrix.contains(key))
        report(list, Rule::exclude_key_unknown, file, path, i, ov::quoted(key));
      if (!is_param_value(value)) report(list, Rule::exclude_value, file, path, i, key);
    }
  }
  return list.size() == before;
}

}  // namespace

void check_suite_matrix(std::string_view file, const spec::Suite& suite,
                        std::vector<Diagnostic>& list) {
  // With no matrix, exclusions have nothing to apply to, and the remaining checks are skipped.
  if (suite.matrix.empty()) {
    if (!suite.matrix_exclude.empty())
      report(list, Rule::exclude_without_matrix, file, "spec.matrixExclude");
    return;
  }
  const bool matrix_sound = check_matrix(file, suite, list);
  if (suite.matrix_exclude.empty()) return;
  const bool exclusions_sound = check_exclusions(file, suite, list);
  // The matrix is expanded only once it and its exclusions are known to be sound, so the
  // expansion stays within the combination bound.
  if (matrix_sound && exclusions_sound &&
      expand_matrix(suite.matrix, suite.matrix_exclude).empty()) {
    report(list, Rule::exclude_everything, file, "spec.matrixExclude");
  }
}

void check_suite_cases(std::string_view file, const spec::Suite& suite,
                       std::vector<Diagnostic>& list) {
  // More than 64 cases is reported, but every case is still checked.
  if (suite.cases.size() > max_cases)
    report(list, Rule::cases_count, file, "spec.cases", suite.cases.size(), max_cases);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < suite.cases.size(); ++i) {
    const auto& row = suite.cases[i];
    const std::string at = "spec.cases." + std::to_string(i);
    // Duplicates are looked for only among printable names. The set holds views of strings owned
    // by suite.cases, and the second use of a name is the one reported.
    if (!is_printable_text(row.name))
      report(list, Rule::case_name, file, at + ".name", i);
    else if (!names.insert(row.name).second)
      report(list, Rule::case_name_twice, file, at + ".name", ov::quoted(row.name));
    for (const auto& [key, value] : row.params) {
      const std::string path = at + ".params." + key;
      if (!objects::is_param_identifier(key)) report(list, Rule::case_param_key, file, path, i, key);
      if (!is_param_value(value)) report(list, Rule::case_param_value, file, path, i, key);
    }
  }
}

}  // namespace ov::file
