/*
 * Lists and shows the Suites of the latest spec revision: both commands fetch the Suite files and
 * the Test files with their content, parse each Suite locally, and work out which Tests it covers
 * with matched_tests over a TestIndex. The index keeps pointers into the Test listing, so the
 * listing must outlive it, and it parses a test's labels only when a testSelector asks for them,
 * once per test. In JSON mode list prints the Suite listing as it came; show prints the suite, its
 * matched tests without their content, and its last five runs.
 */
#include "ov/commands/cmds/suite/suites.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/lookup.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/spec/enums.hpp"
#include "ov/spec/test_settings.hpp"

namespace ov::suite {

namespace {

using output::member;

std::string selector_text(const selector::Selector& s) {
  return output::cell_text(selector::to_json(s));
}

// Explicit patterns come first and a test selector last, e.g. "login*,selector(...)"; a Suite with
// neither shows "-".
std::string tests_cell(const spec::Suite& suite) {
  std::vector<std::string> parts = suite.tests;
  if (suite.test_selector) parts.push_back(fmt::format("selector({})", selector_text(*suite.test_selector)));
  if (parts.empty()) return "-";
  return fmt::format("{}", fmt::join(parts, ","));
}

std::string selector_cell(const spec::Suite& suite) {
  return suite.selector ? selector_text(*suite.selector) : "each test's own";
}

std::string joined_or_dash(const std::vector<std::string>& texts) {
  if (texts.empty()) return "-";
  return fmt::format("{}", fmt::join(texts, ", "));
}

// A listing without an items array yields a null value, and iterating a null JSON value gives no
// elements, so callers loop zero times instead of failing.
const nlohmann::json& items_of(const nlohmann::json& listing) {
  const nlohmann::json& items = member(listing, "items");
  return items.is_array() ? items : output::null_json();
}

// The revision line is read from the listing, not from the item; every line after selector appears
// only when the Suite sets that field, and a schedule without a timezone is shown with UTC.
std::vector<output::KeyValueLine> show_lines(const nlohmann::json& item,
                                             const nlohmann::json& listing,
                                             const spec::Suite& suite) {
  std::vector<output::KeyValueLine> lines = {
      {"name", output::field_cell(item, "name")},
      {"owner", output::field_cell(item, "owner")},
      {"path", output::field_cell(item, "path")},
      {"revision", output::field_cell(listing, "revision")},
      {"tests", joined_or_dash(suite.tests)},
      {"selector", selector_cell(suite)},
  };
  if (suite.test_selector) lines.push_back({"test selector", selector_text(*suite.test_selector)});
  if (suite.setup) lines.push_back({"setup", *suite.setup});
  if (suite.teardown) lines.push_back({"teardown", *suite.teardown});
  if (suite.schedule)
    lines.push_back({"schedule", fmt::format("{} ({})", *suite.schedule,
                                             suite.timezone.value_or("UTC"))});
  if (!suite.matrix.empty())
    lines.push_back({"matrix", fmt::format("{}", fmt::join(format_matrix_entries(suite.matrix), ", "))});
  if (!suite.cases.empty()) {
    std::vector<std::string> names;
    for (const auto& c : suite.cases) names.push_back(c.name);
    lines.push_back({"cases", fmt::format("{}", fmt::join(names, ", "))});
  }
  if (!suite.quarantine.empty())
    lines.push_back({"quarantine", fmt::format("{}", fmt::join(suite.quarantine, ", "))});
  if (!suite.notify.empty()) {
    std::vector<std::pair<std::string, std::string>> notify;
    for (const auto& n : suite.notify) notify.emplace_back(spec::text_of(n.kind), n.url);
    lines.push_back({"notify", fmt::format("{}", fmt::join(collect_formatted(notify), ", "))});
  }
  return lines;
}

}  // namespace

Result<nlohmann::json> spec_files_by_kind(CommandContext& ctx, std::string_view kind) {
  return api::get(*ctx.transport,
                  api::with_query("/api/v1/spec/revisions/latest/files",
                                  {{"kind", std::string(kind)}, {"include_content", "true"}}));
}

std::optional<spec::Suite> parse_suite_file(const nlohmann::json& item) {
  const std::string* path = output::text_member(item, "path");
  const std::string* content = output::text_member(item, "content");
  if (!path || !content) return std::nullopt;
  auto object = workcopy::load_spec_object(*path, *content);
  if (!object) return std::nullopt;
  auto* suite = std::get_if<spec::Suite>(&object->spec);
  if (!suite) return std::nullopt;
  return std::move(*suite);
}

// items_, names_ and labels_ are kept parallel by index, and labels_ starts as empty optionals so
// labels can parse each test later, on demand.
TestIndex::TestIndex(const nlohmann::json& listing) {
  for (const auto& item : items_of(listing)) {
    items_.push_back(&item);
    names_.push_back(output::text_of(member(item, "name")));
  }
  labels_.resize(items_.size());
}

// The first call fills the cache; a test with no content or content that does not load is cached
// as an empty map, so it is never parsed again. When the item has no path, the fixed path
// tests/x.toml is passed in its place.
const std::map<std::string, std::string>& TestIndex::labels(std::size_t i) {
  auto& labels = labels_[i];
  if (labels) return *labels;
  labels.emplace();
  const std::string* content = output::text_member(*items_[i], "content");
  if (!content) return *labels;
  const std::string* path = output::text_member(*items_[i], "path");
  if (auto object = workcopy::load_spec_object(path ? *path : "tests/x.toml", *content))
    *labels = std::move(object->metadata.labels);
  return *labels;
}

// Patterns are tried in the Suite's order and try_emplace keeps the first one that matched a name:
// with patterns "a*" then "ab", test ab is entered under "a*". A pattern that matches nothing is
// reported as unmatched even when other patterns cover tests. The selector only adds tests no
// pattern matched, and since by_name is a std::map, the result is sorted by test name.
MatchResult matched_tests(const spec::Suite& suite, TestIndex& tests) {
  std::map<std::string, MatchedTest> by_name;
  MatchResult result;
  for (const auto& pattern : suite.tests) {
    bool any = false;
    for (std::size_t i = 0; i < tests.size(); ++i) {
      if (!objects::wildcard_match(pattern, tests.name(i))) continue;
      any = true;
      by_name.try_emplace(tests.name(i), MatchedTest{&tests.item(i), pattern});
    }
    if (!any) result.unmatched.push_back(pattern);
  }
  if (suite.test_selector) {
    const std::string entry = fmt::format("testSelector({})", selector_text(*suite.test_selector));
    for (std::size_t i = 0; i < tests.size(); ++i)
      if (!by_name.contains(tests.name(i)) && selector::matches(*suite.test_selector, tests.labels(i)))
        by_name.emplace(tests.name(i), MatchedTest{&tests.item(i), entry});
  }
  for (auto& [name, match] : by_name) result.matched.push_back(std::move(match));
  return result;
}

// A Suite file that does not parse still gets three "-" cells, so every row has the five cells the
// table's headers expect.
output::Row next_suite_row(const nlohmann::json& item, TestIndex& tests) {
  output::Row row = {output::field_cell(item, "name"), output::field_cell(item, "owner")};
  if (const auto suite = parse_suite_file(item)) {
    row.push_back(tests_cell(*suite));
    row.push_back(std::to_string(matched_tests(*suite, tests).matched.size()));
    row.push_back(selector_cell(*suite));
  } else {
    row.insert(row.end(), {"-", "-", "-"});
  }
  return row;
}

// One TestIndex is shared by all rows, so each test's labels are parsed at most once however many
// Suites use selectors.
std::vector<output::Row> collect_suite_rows(const nlohmann::json& suites, TestIndex& tests) {
  std::vector<output::Row> rows;
  for (const auto& item : items_of(suites)) rows.push_back(next_suite_row(item, tests));
  return rows;
}

// Both listings are fetched before the JSON check, so a failed Test listing fails the command in
// JSON mode too, though only the Suite listing is printed there.
Result<int> run_list(CommandContext& ctx) {
  TRY_ASSIGN(const auto suites, spec_files_by_kind(ctx, "Suite"));
  TRY_ASSIGN(const auto test_listing, spec_files_by_kind(ctx, "Test"));
  if (ctx.json) {
    TRY(output::print_json(ctx, suites));
    return 0;
  }
  TestIndex tests(test_listing);
  TRY(output::write_out(ctx, output::render_table({"NAME", "OWNER", "TESTS", "MATCHED", "SELECTOR"},
                                                  collect_suite_rows(suites, tests))));
  return 0;
}

// The Test listing and the runs are fetched only after the suite has been found and parsed, so an
// unknown name or a file that is not a Suite fails with the listing's revision or the file's path,
// and nothing more is fetched.
Result<int> run_show(CommandContext& ctx, std::string_view name) {
  TRY_ASSIGN(const auto suites, spec_files_by_kind(ctx, "Suite"));
  const nlohmann::json* item = api::first_named(suites, "name", name);
  if (!item)
    return fail_plain(fmt::format("suite {} does not exist in r{}", name,
                                  output::field_cell(suites, "revision")));
  const auto suite = parse_suite_file(*item);
  if (!suite) return fail_plain(output::field_cell(*item, "path") + ": not a Suite");
  TRY_ASSIGN(const auto test_listing, spec_files_by_kind(ctx, "Test"));
  TestIndex tests(test_listing);
  const MatchResult match = matched_tests(*suite, tests);
  TRY_ASSIGN(const auto runs,
             api::get(*ctx.transport, api::with_query("/api/v1/suite-runs",
                                                      {{"suite", std::string(name)},
                                                       {"limit", "5"}})));
  if (ctx.json) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& m : match.matched) {
      // Copies are made so the content can be dropped from the output while the index's items stay
      // untouched; a non-object item is printed as it is.
      nlohmann::json copy = *m.item;
      if (copy.is_object()) copy.erase("content");
      items.push_back(std::move(copy));
    }
    const nlohmann::json& revision = member(test_listing, "revision");
    TRY(output::print_json(ctx, nlohmann::json{{"runs", runs},
                                               {"suite", *item},
                                               {"tests", {{"items", std::move(items)},
                                                          {"revision", revision}}}}));
    return 0;
  }
  std::string text = output::render_key_values(show_lines(*item, suites, *suite)) + "\n";
  std::vector<output::Row> rows;
  for (const auto& m : match.matched)
    rows.push_back({output::field_cell(*m.item, "name"), m.entry,
                    output::field_cell(*m.item, "owner"), output::field_cell(*m.item, "path")});
  text += output::render_table({"TEST", "ENTRY", "OWNER", "PATH"}, rows);
  // One warning line is added for each pattern that matched no test.
  for (const auto& pattern : match.unmatched)
    text += fmt::format("warning: {} matches no test\n", pattern);
  // The recent runs table is added only when the runs answer holds a non-empty items array.
  if (output::non_empty_array(member(runs, "items"))) text += "\n" + print_runs_table(runs);
  TRY(output::write_out(ctx, text));
  return 0;
}

}  // namespace ov::suite
