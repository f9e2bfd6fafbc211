/*
 * Maps lists of numeric positions to the names at those positions in the CLI value lists, with one
 * function per list. whole_set supplies every position from 0 to count-1, so a caller can ask for
 * all names at once.
 */
#include "ov/commands/output/enum_names.hpp"

#include <numeric>

#include "ov/commands/cli/value_lists.hpp"

namespace ov::cli {

namespace {

// Names by position from the one list the parser also matches against.
std::vector<std::string> names_of(const std::vector<std::string>& names,
                                  std::span<const std::size_t> values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  // Positions past the end of the list are skipped rather than failing, so the result can be
  // shorter than values.
  for (std::size_t v : values)
    if (v < names.size()) out.push_back(names[v]);
  return out;
}

}  // namespace

std::vector<std::string> agent_kind5_possible_names(std::span<const std::size_t> values) {
  return names_of(enroll_agent_kind_values(), values);
}
std::vector<std::string> env_file_format_possible_names(std::span<const std::size_t> values) {
  return names_of(enroll_format_values(), values);
}
std::vector<std::string> agent_kind6_possible_names(std::span<const std::size_t> values) {
  return names_of(agent_kind_values(), values);
}
std::vector<std::string> output_format_possible_names(std::span<const std::size_t> values) {
  return names_of(output_format_values(), values);
}
std::vector<std::string> review_decision_possible_names(std::span<const std::size_t> values) {
  return names_of(review_decision_values(), values);
}

// E.g. whole_set(3) gives {0, 1, 2}, which makes any *_possible_names call return every name in
// its list.
std::vector<std::size_t> whole_set(std::size_t count) {
  std::vector<std::size_t> out(count);
  std::iota(out.begin(), out.end(), std::size_t{0});
  return out;
}

}  // namespace ov::cli
