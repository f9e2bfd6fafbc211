/*
 * Holds a constant table of PromQL function signatures sorted by name, looks names up in it by
 * binary search, and maps each value type to the phrase used in messages. Each row pairs a name
 * with a span over one of the shared argument-type arrays, a variadic count and a result type.
 * find_function relies on the sort order, which the static_assert checks at compile time, so a new
 * row must go in at its sorted position.
 */
#include "functions.hpp"

#include <algorithm>
#include <array>

namespace ov::promql {

namespace {

using enum ValueType;

// Argument-type lists shared by rows: each Function's args is a span over one of these static
// arrays, so the spans stay valid for the whole program. Each name spells its sequence, e.g. vss
// is vector, scalar, scalar.
constexpr ValueType v[] = {vector};
constexpr ValueType m[] = {matrix};
constexpr ValueType vss[] = {vector, scalar, scalar};
constexpr ValueType vs[] = {vector, scalar};
constexpr ValueType ssv[] = {scalar, scalar, vector};
constexpr ValueType sv[] = {scalar, vector};
// With variadic -1, the vstr3 row lets label_join take any number of strings after its first
// three.
constexpr ValueType vstr4[] = {vector, string, string, string, string};
constexpr ValueType vstr3[] = {vector, string, string, string};
constexpr ValueType ms[] = {matrix, scalar};
constexpr ValueType sm[] = {scalar, matrix};
constexpr ValueType s[] = {scalar};
// An empty span for the functions that take no arguments at all (pi, time).
constexpr std::span<const ValueType> none_args{};

// Sorted by name for the binary search.
constexpr Function functions[] = {
    {"abs", v, 0, vector},
    {"absent", v, 0, vector},
    {"absent_over_time", m, 0, vector},
    {"acos", v, 0, vector},
    {"acosh", v, 0, vector},
    {"asin", v, 0, vector},
    {"asinh", v, 0, vector},
    {"atan", v, 0, vector},
    {"atanh", v, 0, vector},
    {"avg_over_time", m, 0, vector},
    {"ceil", v, 0, vector},
    {"changes", m, 0, vector},
    {"clamp", vss, 0, vector},
    {"clamp_max", vs, 0, vector},
    {"clamp_min", vs, 0, vector},
    {"cos", v, 0, vector},
    {"cosh", v, 0, vector},
    {"count_over_time", m, 0, vector},
    {"day_of_month", v, 1, vector},
    {"day_of_week", v, 1, vector},
    {"day_of_year", v, 1, vector},
    {"days_in_month", v, 1, vector},
    {"deg", v, 0, vector},
    {"delta", m, 0, vector},
    {"deriv", m, 0, vector},
    {"exp", v, 0, vector},
    {"floor", v, 0, vector},
    {"histogram_avg", v, 0, vector},
    {"histogram_count", v, 0, vector},
    {"histogram_fraction", ssv, 0, vector},
    {"histogram_quantile", sv, 0, vector},
    {"histogram_stddev", v, 0, vector},
    {"histogram_stdvar", v, 0, vector},
    {"histogram_sum", v, 0, vector},
    {"hour", v, 1, vector},
    {"idelta", m, 0, vector},
    {"increase", m, 0, vector},
    {"irate", m, 0, vector},
    {"label_join", vstr3, -1, vector},
    {"label_replace", vstr4, 0, vector},
    {"last_over_time", m, 0, vector},
    {"ln", v, 0, vector},
    {"log10", v, 0, vector},
    {"log2", v, 0, vector},
    {"max_over_time", m, 0, vector},
    {"min_over_time", m, 0, vector},
    {"minute", v, 1, vector},
    {"month", v, 1, vector},
    {"pi", none_args, 0, scalar},
    {"predict_linear", ms, 0, vector},
    {"present_over_time", m, 0, vector},
    {"quantile_over_time", sm, 0, vector},
    {"rad", v, 0, vector},
    {"rate", m, 0, vector},
    {"resets", m, 0, vector},
    {"round", vs, 1, vector},
    {"scalar", v, 0, scalar},
    {"sgn", v, 0, vector},
    {"sin", v, 0, vector},
    {"sinh", v, 0, vector},
    {"sort", v, 0, vector},
    {"sort_desc", v, 0, vector},
    {"sqrt", v, 0, vector},
    {"stddev_over_time", m, 0, vector},
    {"stdvar_over_time", m, 0, vector},
    {"sum_over_time", m, 0, vector},
    {"tan", v, 0, vector},
    {"tanh", v, 0, vector},
    {"time", none_args, 0, scalar},
    {"timestamp", v, 0, vector},
    {"vector", s, 0, vector},
    {"year", v, 1, vector},
};

// An unsorted row would make lower_bound miss names, so the build fails instead.
static_assert(std::ranges::is_sorted(functions, {}, &Function::name));

}  // namespace

const Function* find_function(std::string_view name) {
  // lower_bound gives the first row whose name is not less than the one sought. That row counts
  // only if it is equal: "rat" lands on "rate" and gives nullptr. The comparison is byte-wise, so
  // "Rate" is not found.
  const auto it = std::ranges::lower_bound(functions, name, {}, &Function::name);
  return it != std::end(functions) && it->name == name ? &*it : nullptr;
}

// none falls out of the switch to the shared return, as does any value that is not an enumerator.
std::string_view type_name(ValueType type) {
  switch (type) {
    case scalar: return "scalar";
    case vector: return "instant vector";
    case matrix: return "range vector";
    case string: return "string";
    case none: break;
  }
  return "none";
}

}  // namespace ov::promql
