#pragma once
// The text of an `explain` answer: one line per option with its resulting value, then one
// indented line per source that set it, the winning source first.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ov::targets {

// One source of an option: a spec file, or a template file applied through a use.
struct ExplainSource {
  std::optional<std::int64_t> precedence;    // absent for a route
  std::optional<std::string> directive;      // absent for "set" and "absent"
  std::string file;                          // the spec file; empty when not given
  std::vector<std::string> target_sets;      // the target sets the use read
  std::optional<std::string> template_name;  // the template applied
  std::optional<std::string> template_file;  // the template's file
  std::optional<std::string> use;            // the use that applied it
  std::optional<nlohmann::json> value;       // the value this source gives
  std::string object;                        // "kind:name" or "template:t(use)@kind:name"
};

// One option of the answer: its path, its resulting value and its sources.
struct ExplainRow {
  std::string path;                     // empty when the entry names none
  std::optional<nlohmann::json> value;  // absent when the option is removed
  std::vector<ExplainSource> sources;   // the winner first, then the overridden sources
};

// The explain text of the rows; empty for no rows.
std::string format_explain_line(const std::vector<ExplainRow>& rows);

}  // namespace ov::targets
