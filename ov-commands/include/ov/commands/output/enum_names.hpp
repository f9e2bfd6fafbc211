#pragma once
// The names of the values of the command line's fixed value sets, for the parser's refusal of
// a value that is in none of them. A value is its position in the set's list.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace ov::cli {

// One copy of each value's name, in the order of the run given (empty for an empty run).
std::vector<std::string> agent_kind5_possible_names(std::span<const std::size_t> values);
std::vector<std::string> env_file_format_possible_names(std::span<const std::size_t> values);
std::vector<std::string> agent_kind6_possible_names(std::span<const std::size_t> values);
std::vector<std::string> output_format_possible_names(std::span<const std::size_t> values);
std::vector<std::string> review_decision_possible_names(std::span<const std::size_t> values);

// The positions of a whole set, 0 to count - 1, for a refusal that lists every name.
std::vector<std::size_t> whole_set(std::size_t count);

}  // namespace ov::cli
