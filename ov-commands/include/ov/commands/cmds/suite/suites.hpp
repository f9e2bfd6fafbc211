#pragma once
// `suite list` and `suite show`: the Suites of the head revision with the Test files each one
// selects by its name patterns and its test selector, worked out on the client.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/context.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/error.hpp"
#include "ov/spec/records/suite.hpp"

namespace ov::suite {

// The file listing of one kind of the head revision, contents included.
Result<nlohmann::json> spec_files_by_kind(CommandContext& ctx, std::string_view kind);

// The Suite of a listing item ("path" and "content" loaded as a spec file), or nothing.
std::optional<spec::Suite> parse_suite_file(const nlohmann::json& item);

// The Test listing's items with their labels, each file loaded at most once per command.
class TestIndex {
 public:
  explicit TestIndex(const nlohmann::json& listing);
  std::size_t size() const { return items_.size(); }
  const nlohmann::json& item(std::size_t i) const { return *items_[i]; }
  const std::string& name(std::size_t i) const { return names_[i]; }
  // The labels of the loaded file; empty when it has no content or does not load.
  const std::map<std::string, std::string>& labels(std::size_t i);

 private:
  std::vector<const nlohmann::json*> items_;
  std::vector<std::string> names_;
  std::vector<std::optional<std::map<std::string, std::string>>> labels_;
};

// One selected Test file and the pattern (or test selector) that selected it first.
struct MatchedTest {
  const nlohmann::json* item;
  std::string entry;
};

// The Tests a Suite selects, in name order, and its patterns that select nothing.
struct MatchResult {
  std::vector<MatchedTest> matched;
  std::vector<std::string> unmatched;
};
MatchResult matched_tests(const spec::Suite& suite, TestIndex& tests);

// NAME, OWNER, TESTS, MATCHED, SELECTOR of one Suite listing item.
output::Row next_suite_row(const nlohmann::json& item, TestIndex& tests);

// One row per item of the Suite listing, in order.
std::vector<output::Row> collect_suite_rows(const nlohmann::json& suites, TestIndex& tests);

// `suite list` and `suite show NAME`; 0 on success.
Result<int> run_list(CommandContext& ctx);
Result<int> run_show(CommandContext& ctx, std::string_view name);

}  // namespace ov::suite
