/*
 * Checks a suite object. check_suite runs its own rules on parameters, retries, parallelism, test
 * lists and setup/teardown names, then calls the matrix, case, schedule and notify checks in that
 * order, so findings appear in that order. The helpers check a cron schedule and time zone, and
 * each notify entry's URL, events, secret, target repository and context.
 */
#include <algorithm>
#include <array>

#include "ov/core/cron.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"
#include "ov/spec/field_rules.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

constexpr std::uint32_t max_retries = 2;
constexpr std::string_view https = "https://";
constexpr std::array<std::string_view, 4> notify_events = {"passed", "failed", "error",
                                                           "cancelled"};

// Code points 0 to 31 and 127 to 159 count as control characters.
bool has_control(std::string_view text) {
  bool found = false;
  utf8::for_each(text, [&](char32_t c) { found = found || c <= 31 || (c >= 127 && c <= 159); });
  return found;
}

bool has_space_or_control(std::string_view text) {
  bool found = false;
  utf8::for_each(text, [&](char32_t c) { found = found || utf8::is_white_space(c); });
  return found || has_control(text);
}

// A time zone without a schedule is reported, and the zone is still checked for being known, so
// both findings can appear.
void check_schedule(std::string_view file, const spec::Suite& suite,
                    std::vector<Diagnostic>& list) {
  if (suite.schedule) {
    if (auto parsed = cron::parse(*suite.schedule); !parsed)
      report(list, Rule::suite_schedule, file, "spec.schedule", ov::quoted(*suite.schedule),
             parsed.error().message());
  } else if (suite.timezone) {
    report(list, Rule::suite_timezone_needs_schedule, file, "spec.timezone");
  }
  if (suite.timezone && !objects::is_known_time_zone(*suite.timezone))
    report(list, Rule::suite_timezone, file, "spec.timezone", ov::quoted(*suite.timezone));
}

void check_url(std::string_view file, std::size_t i, const std::string& url,
               std::vector<Diagnostic>& list) {
  const std::string path = "spec.notify." + std::to_string(i) + ".url";
  if (!url.starts_with(https) || url.size() == https.size() || has_control(url)) {
    report(list, Rule::suite_notify_https, file, path, i, ov::quoted(url));
    return;
  }
  std::string_view host = url;
  while (host.starts_with(https)) host.remove_prefix(https.size());
  // The host is the text up to the first "/", "?" or "#". An empty host, as when "/" follows the
  // scheme at once, or a host with white space is reported.
  host = host.substr(0, host.find_first_of("/?#"));
  if (host.empty() || has_space_or_control(host))
    report(list, Rule::suite_notify_host, file, path, i, ov::quoted(url));
}

// "owner/repo": one "/" with text on both sides, no white space or control character.
bool is_github_repo(std::string_view repo) {
  // "a/b" passes, while "/b", "a/", "a/b/c" and "a /b" fail.
  const auto slash = repo.find('/');
  return slash != std::string_view::npos && slash > 0 && slash + 1 < repo.size() &&
         repo.find('/', slash + 1) == std::string_view::npos && !has_space_or_control(repo);
}

void check_notify(std::string_view file, std::size_t i, const spec::SuiteNotify& notify,
                  std::vector<Diagnostic>& list) {
  const std::string at = "spec.notify." + std::to_string(i);
  check_url(file, i, notify.url, list);
  // Each unknown event gives its own finding; the accepted names are the four in notify_events.
  for (const auto& event : notify.on)
    if (std::find(notify_events.begin(), notify_events.end(), event) == notify_events.end())
      report(list, Rule::suite_notify_on, file, at + ".on", i, ov::quoted(event));
  if (notify.secret_ref && !types::is_identifier(*notify.secret_ref))
    report(list, Rule::suite_notify_secret, file, at + ".secretRef", i,
           ov::quoted(*notify.secret_ref));
  // Webhook has no repository rule. GitHub separates a missing repo from a malformed one, while
  // GitLab reports both with one rule.
  switch (notify.kind) {
    case spec::SuiteNotifyKind::webhook: break;
    case spec::SuiteNotifyKind::github:
      if (!notify.repo)
        report(list, Rule::suite_notify_github_missing, file, at + ".repo", i);
      else if (!is_github_repo(*notify.repo))
        report(list, Rule::suite_notify_github_repo, file, at + ".repo", i,
               ov::quoted(*notify.repo));
      break;
    case spec::SuiteNotifyKind::gitlab:
      if (!notify.repo || notify.repo->empty() || has_space_or_control(*notify.repo))
        report(list, Rule::suite_notify_gitlab, file, at + ".repo", i);
      break;
  }
  if (notify.context && !is_printable_text(*notify.context))
    report(list, Rule::suite_notify_context, file, at + ".context", i);
}

}  // namespace

void check_suite(std::string_view file, const spec::Suite& suite, std::vector<Diagnostic>& list) {
  check_param_values("suite", file, suite.environment, suite.params, list);
  // Retries above 2 and a maxParallel of 0 are rejected, and an empty test list is allowed only
  // with a test selector.
  if (suite.retries > max_retries) report(list, Rule::suite_retries, file, "spec.retries");
  if (suite.max_parallel == 0u) report(list, Rule::suite_max_parallel, file, "spec.maxParallel");
  if (suite.tests.empty() && !suite.test_selector)
    report(list, Rule::suite_tests, file, "spec.tests");
  for (const auto& test : suite.tests)
    if (!is_name_pattern(test))
      report(list, Rule::suite_test_name, file, "spec.tests", ov::quoted(test));
  // Setup and teardown must be valid Test names, while the tests and quarantine entries are name
  // patterns.
  if (suite.setup && !types::is_valid_name(types::SpecKind::Test, *suite.setup))
    report(list, Rule::suite_setup, file, "spec.setup", ov::quoted(*suite.setup));
  if (suite.teardown && !types::is_valid_name(types::SpecKind::Test, *suite.teardown))
    report(list, Rule::suite_teardown, file, "spec.teardown", ov::quoted(*suite.teardown));
  for (const auto& test : suite.quarantine)
    if (!is_name_pattern(test))
      report(list, Rule::suite_quarantine, file, "spec.quarantine", ov::quoted(test));
  check_suite_matrix(file, suite, list);
  check_suite_cases(file, suite, list);
  check_schedule(file, suite, list);
  for (std::size_t i = 0; i < suite.notify.size(); ++i) check_notify(file, i, suite.notify[i], list);
}

}  // namespace ov::file
