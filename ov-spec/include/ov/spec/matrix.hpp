#pragma once
// A Suite's matrix: every combination of its values, less those its exclusions name.

#include <nlohmann/json.hpp>
#include <vector>

#include "ov/spec/records/common.hpp"

namespace ov::file {

// One combination: a value per matrix key.
using Combination = spec::Table<nlohmann::json>;

// The combinations of a matrix, the first key (in byte order) varying slowest, less those an
// exclusion matches; none for an empty matrix or a key without values. Holds them all at once:
// callers bound the matrix first.
std::vector<Combination> expand_matrix(const spec::Table<std::vector<nlohmann::json>>& matrix,
                                       const std::vector<spec::Table<nlohmann::json>>& exclude);

// True when some non-empty exclusion has each of its keys, looked up in `combination` and else in
// `fixed`, at exactly its value (same kind: 1 and 1.0 differ).
bool matches_matrix_exclude(const Combination& combination, const Combination& fixed,
                            const std::vector<spec::Table<nlohmann::json>>& exclude);

}  // namespace ov::file
