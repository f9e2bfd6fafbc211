/*
 * Expands a test matrix into every combination of its values, then drops each combination that an
 * exclude entry matches.
 */
#include "ov/spec/matrix.hpp"

#include <algorithm>

#include "ov/core/canonical_json.hpp"

namespace ov::file {

std::vector<Combination> expand_matrix(const spec::Table<std::vector<nlohmann::json>>& matrix,
                                       const std::vector<spec::Table<nlohmann::json>>& exclude) {
  if (matrix.empty()) return {};
  // Starts from one empty combination and multiplies it by each key's values. {os: [a, b], v: [1,
  // 2]} gives four combinations; a key with no values leaves none.
  std::vector<Combination> combinations(1);
  for (const auto& [key, values] : matrix) {
    std::vector<Combination> next;
    next.reserve(combinations.size() * values.size());
    for (const Combination& combination : combinations) {
      for (const nlohmann::json& value : values) {
        Combination& added = next.emplace_back(combination);
        added[key] = value;
      }
    }
    combinations = std::move(next);
  }
  const Combination no_fixed;
  std::erase_if(combinations, [&](const Combination& c) {
    return matches_matrix_exclude(c, no_fixed, exclude);
  });
  return combinations;
}

bool matches_matrix_exclude(const Combination& combination, const Combination& fixed,
                            const std::vector<spec::Table<nlohmann::json>>& exclude) {
  return std::ranges::any_of(exclude, [&](const spec::Table<nlohmann::json>& entry) {
    // An empty exclude entry never matches. Otherwise each of its keys must be found in the
    // combination, or failing that in fixed, with an exactly equal value.
    return !entry.empty() && std::ranges::all_of(entry, [&](const auto& item) {
      const auto& [key, value] = item;
      auto found = combination.find(key);
      if (found == combination.end()) {
        found = fixed.find(key);
        if (found == fixed.end()) return false;
      }
      return json::exactly_equal(found->second, value);
    });
  });
}

}  // namespace ov::file
