#pragma once
// The parsed form of a branch condition, kept by the parser for the checks only: its boolean
// operators, its nesting and the numbers in it.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ov::lscl {

struct LsclRvalue {
  enum class Kind { string, number, selector, array, method_call, regexp };
  Kind kind = Kind::selector;
  std::string number;      // the text of a number as written
  std::size_t offset = 0;  // where the operand starts
};

struct LsclCondition;

struct LsclExpression {
  enum class Kind { group, not_group, not_selector, membership, comparison, regex_match, value };
  Kind kind = Kind::value;
  std::vector<LsclCondition> inner;  // group and not_group: the one condition in parentheses
  std::vector<LsclRvalue> operands;  // left first; regex_match keeps its left operand only
};

struct LsclCondition {
  std::vector<LsclExpression> expressions;
  std::vector<std::string_view> operators;  // "and", "or", "xor", "nand" between expressions
  std::size_t offset = 0;
};

// Conditions by the offset of their first character.
using ConditionTable = std::map<std::size_t, LsclCondition>;

}  // namespace ov::lscl
