// The setters of argument and group definitions.

#include "ov/commands/cli/arg.hpp"

#include <cstdlib>

namespace ov::cli {

// Each setter returns *this so definitions can be chained.
Arg& Arg::short_name(char letter) {
  short_ = letter;
  return *this;
}
Arg& Arg::long_name(std::string name) {
  long_ = std::move(name);
  return *this;
}
Arg& Arg::value_name(std::string name) {
  value_name_ = std::move(name);
  return *this;
}
Arg& Arg::help(std::string text) {
  help_ = std::move(text);
  return *this;
}
Arg& Arg::required(bool yes) {
  required_ = yes;
  return *this;
}
Arg& Arg::action(ArgAction action) {
  action_ = action;
  return *this;
}
// Setting both bounds to zero cannot be told apart from never calling this; min_values and
// max_values then fall back to 1 or 0.
Arg& Arg::num_args(std::size_t min, std::size_t max) {
  min_ = min;
  max_ = max;
  return *this;
}
Arg& Arg::value_delimiter(char delimiter) {
  delimiter_ = delimiter;
  return *this;
}
// possible_values and value_enum share one list and differ only in enum_, so whichever is called
// last wins.
Arg& Arg::possible_values(std::vector<std::string> values) {
  possible_ = std::move(values);
  enum_ = false;
  return *this;
}
Arg& Arg::value_enum(std::vector<std::string> values) {
  possible_ = std::move(values);
  enum_ = true;
  return *this;
}
Arg& Arg::path() {
  kind_ = ValueKind::path;
  return *this;
}
Arg& Arg::name() {
  kind_ = ValueKind::name;
  return *this;
}
// Widths preset inclusive bounds, e.g. u8 gives 0..255 and i32 gives -2147483648..2147483647. u64
// is capped at the int64 maximum because the bounds are held as std::int64_t.
Arg& Arg::integer(IntWidth width) {
  kind_ = ValueKind::integer;
  width_ = width;
  switch (width) {
    case IntWidth::u8: low_ = 0, high_ = 255; break;
    case IntWidth::u16: low_ = 0, high_ = 65535; break;
    case IntWidth::u32: low_ = 0, high_ = 4294967295LL; break;
    case IntWidth::u64: low_ = 0, high_ = std::numeric_limits<std::int64_t>::max(); break;
    case IntWidth::i32: low_ = -2147483648LL, high_ = 2147483647LL; break;
    case IntWidth::i64:
      low_ = std::numeric_limits<std::int64_t>::min();
      high_ = std::numeric_limits<std::int64_t>::max();
      break;
  }
  return *this;
}
Arg& Arg::integer_range(IntWidth width, std::int64_t low, std::int64_t high) {
  // integer runs first and its presets are then overwritten; calling integer afterwards would
  // restore the width's presets.
  integer(width);
  low_ = low;
  high_ = high;
  return *this;
}
Arg& Arg::default_value(std::string text) {
  default_ = std::move(text);
  return *this;
}
Arg& Arg::env(std::string variable) {
  // The variable is read once, when the argument is defined. If it is unset, env_value_ keeps
  // whatever it held before.
  if (const char* value = std::getenv(variable.c_str())) env_value_ = value;
  env_ = std::move(variable);
  return *this;
}
Arg& Arg::hide_env_values() {
  hide_env_values_ = true;
  return *this;
}
Arg& Arg::url() {
  url_ = true;
  return *this;
}
Arg& Arg::global() {
  global_ = true;
  return *this;
}
Arg& Arg::hidden() {
  hidden_ = true;
  return *this;
}
Arg& Arg::allow_hyphen_values() {
  hyphen_values_ = true;
  return *this;
}
Arg& Arg::allow_negative_numbers() {
  negative_numbers_ = true;
  return *this;
}
Arg& Arg::conflicts_with(std::string id) {
  // The relation lists only append, so a repeated call adds a duplicate entry.
  conflicts_.push_back(std::move(id));
  return *this;
}
Arg& Arg::requires_arg(std::string id) {
  requires_.push_back(std::move(id));
  return *this;
}
Arg& Arg::required_unless_present(std::string id) {
  required_unless_.push_back(std::move(id));
  return *this;
}
Arg& Arg::group(std::string group_id) {
  groups_.push_back(std::move(group_id));
  return *this;
}

std::string Arg::value_name_or_id() const {
  if (!value_name_.empty()) return value_name_;
  std::string name = id_;
  // Only ASCII lowercase letters are raised, e.g. id "out_dir" shows as "OUT_DIR".
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

std::size_t Arg::min_values() const {
  // Explicit bounds from num_args win; otherwise an argument that takes a value expects exactly
  // one.
  if (min_ != 0 || max_ != 0) return min_;
  return takes_value() ? 1 : 0;
}

std::size_t Arg::max_values() const {
  if (min_ != 0 || max_ != 0) return max_;
  return takes_value() ? 1 : 0;
}

ArgGroup& ArgGroup::arg(std::string id) {
  // Member ids are appended in call order, and duplicates are kept.
  args_.push_back(std::move(id));
  return *this;
}
ArgGroup& ArgGroup::multiple(bool yes) {
  multiple_ = yes;
  return *this;
}
ArgGroup& ArgGroup::required(bool yes) {
  required_ = yes;
  return *this;
}
ArgGroup& ArgGroup::conflicts_with(std::string id) {
  conflicts_.push_back(std::move(id));
  return *this;
}
ArgGroup& ArgGroup::requires_arg(std::string id) {
  requires_.push_back(std::move(id));
  return *this;
}

}  // namespace ov::cli
