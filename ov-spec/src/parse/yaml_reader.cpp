// The adapter of yaml-cpp: the only file that sees the library. yaml-cpp 0.7 leaves plain
// scalars untyped and merge keys unapplied, so both are done here.

#include "ov/spec/yaml_reader.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace ov::yaml {

namespace {

using json = nlohmann::json;

struct Failure {
  std::string message;
  std::optional<std::uint32_t> line;
  std::optional<parse::NumberFault> number;
};

bool one_of(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (s == w) return true;
  return false;
}

std::optional<bool> resolve_bool(std::string_view s, Schema schema) {
  if (one_of(s, {"true", "True", "TRUE"})) return true;
  if (one_of(s, {"false", "False", "FALSE"})) return false;
  if (schema == Schema::yaml11) {
    if (one_of(s, {"yes", "Yes", "YES", "on", "On", "ON"})) return true;
    if (one_of(s, {"no", "No", "NO", "off", "Off", "OFF"})) return false;
  }
  return std::nullopt;
}

bool all_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0 || v >= base) return false;
  }
  return true;
}

using Why = parse::NumberFault::Why;

// A plain scalar's value, and why no JSON value holds the number it writes when none does.
struct Resolved {
  json value;
  std::optional<Why> inexact;
};

// An integer from its digits: unsigned when 0 or more, signed below 0, a float past 64 bits.
// Outside the signed 64-bit range it is inexact: a layer holds no such integer.
Resolved make_integer(bool negative, std::string_view digits, int base) {
  constexpr std::uint64_t i64_limit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec == std::errc() && end == digits.data() + digits.size()) {
    if (!negative || magnitude == 0) {
      if (magnitude >= i64_limit) return {json(magnitude), Why::outside_i64};
      return {json(magnitude), std::nullopt};
    }
    if (magnitude == i64_limit)
      return {json(std::numeric_limits<std::int64_t>::min()), std::nullopt};
    if (magnitude < i64_limit) return {json(-static_cast<std::int64_t>(magnitude)), std::nullopt};
  }
  double value = 0;
  for (char c : digits) {
    const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * base + v;
  }
  return {json(negative ? -value : value), Why::outside_i64};
}

std::optional<Resolved> resolve_integer(std::string_view s, Schema schema) {
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    // YAML 1.2 core allows a sign only on decimal integers; 1.1 on every form.
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const bool signed_text = body.size() != s.size();
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    if (schema == Schema::core12 && (signed_text || body[1] == 'X')) return std::nullopt;
    if (schema == Schema::yaml11 && body[1] == 'X') return std::nullopt;
    if (all_digits(body.substr(2), 16)) return make_integer(negative, body.substr(2), 16);
    return std::nullopt;
  }
  if (schema == Schema::yaml11) {
    if (body.size() > 2 && body[0] == '0' && body[1] == 'b') {
      if (all_digits(body.substr(2), 2)) return make_integer(negative, body.substr(2), 2);
      return std::nullopt;
    }
    if (body.size() > 1 && body[0] == '0') {
      if (all_digits(body.substr(1), 8)) return make_integer(negative, body.substr(1), 8);
      return std::nullopt;
    }
    if (all_digits(body, 10)) return make_integer(negative, body, 10);
    return std::nullopt;
  }
  if (body.size() > 2 && body[0] == '0' && body[1] == 'o') {
    if (!signed_text && all_digits(body.substr(2), 8)) return make_integer(false, body.substr(2), 8);
    return std::nullopt;
  }
  if (all_digits(body, 10)) return make_integer(negative, body, 10);
  return std::nullopt;
}

// The infinities ([-+]? then .inf, .Inf or .INF) and NaNs (.nan, .NaN, .NAN), floats in both
// schemas; they stay text, as no JSON value holds them.
std::optional<Resolved> resolve_non_finite(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (one_of(body, {".inf", ".Inf", ".INF"}) ||
      (body.size() == s.size() && one_of(body, {".nan", ".NaN", ".NAN"})))
    return Resolved{json(s), Why::non_finite};
  return std::nullopt;
}

// 1.1: [-+]? digits? "." digits? ([eE][-+]? digits)?, with a digit somewhere before the
// exponent. 1.2 core: [-+]? ("." digits | digits ("." digits?)?) ([eE][-+]? digits)?. One past
// the range of a double stays text.
std::optional<Resolved> resolve_float(std::string_view s, Schema schema) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++int_digits;
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (schema == Schema::yaml11 && !dot) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const std::string text(s);
  errno = 0;
  const double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return Resolved{json(s), Why::float_overflow};
  return Resolved{json(value), std::nullopt};
}

Resolved resolve_plain(const std::string& s, Schema schema) {
  if (auto b = resolve_bool(s, schema)) return {json(*b), std::nullopt};
  if (auto i = resolve_integer(s, schema)) return std::move(*i);
  if (auto f = resolve_float(s, schema)) return std::move(*f);
  if (auto n = resolve_non_finite(s)) return std::move(*n);
  return {json(s), std::nullopt};
}

class Converter {
 public:
  Converter(const ReadOptions& options, std::size_t budget) : options_(options), budget_(budget) {}

  std::expected<json, Failure> convert(const YAML::Node& node, std::size_t depth) {
    if (nodes_++ >= budget_)
      return std::unexpected(
          Failure{"too many values once aliases are expanded", line_of(node), std::nullopt});
    switch (node.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null: return json();
      case YAML::NodeType::Scalar: return scalar(node);
      case YAML::NodeType::Sequence: {
        if (depth >= options_.max_depth) return too_deep(node);
        json out = json::array();
        for (const YAML::Node& element : node) {
          if (tracking()) path_.push_back({{}, out.size()});
          auto value = convert(element, depth + 1);
          if (!value) return value;
          if (tracking()) path_.pop_back();
          out.push_back(std::move(*value));
        }
        return out;
      }
      case YAML::NodeType::Map: {
        if (depth >= options_.max_depth) return too_deep(node);
        return mapping(node, depth);
      }
    }
    return json();
  }

 private:
  static std::optional<std::uint32_t> line_of(const YAML::Node& node) {
    const YAML::Mark mark = node.Mark();
    if (mark.line < 0) return std::nullopt;
    return static_cast<std::uint32_t>(mark.line + 1);
  }

  std::unexpected<Failure> too_deep(const YAML::Node& node) const {
    return std::unexpected(Failure{fmt::format("nesting deeper than {}", options_.max_depth),
                                   line_of(node), std::nullopt});
  }

  // The path of the value being converted is kept only for exact_numbers, which reads it.
  bool tracking() const { return static_cast<bool>(options_.exact_numbers); }

  std::expected<json, Failure> scalar(const YAML::Node& node) const {
    const std::string& tag = node.Tag();
    const std::string& text = node.Scalar();
    // "?" marks a plain scalar; "!" a quoted one. Of explicit tags only the core types are read.
    if (tag == "?" || tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
        tag == "tag:yaml.org,2002:bool") {
      Resolved resolved = resolve_plain(text, options_.schema);
      if (resolved.inexact && tracking() && options_.exact_numbers(path_)) {
        const YAML::Mark mark = node.Mark();
        return std::unexpected(
            Failure{fmt::format("{}: no JSON value holds this number", text), line_of(node),
                    parse::NumberFault{*resolved.inexact, text, path_,
                                       static_cast<std::size_t>(std::max(mark.pos, 0))}});
      }
      return std::move(resolved.value);
    }
    if (tag == "tag:yaml.org,2002:null" && (text.empty() || text == "~" || text == "null"))
      return json();
    return json(text);
  }

  static bool is_merge_key(const YAML::Node& key) {
    return key.IsScalar() && key.Tag() == "?" && key.Scalar() == "<<";
  }

  std::expected<json, Failure> mapping(const YAML::Node& node, std::size_t depth) {
    json out = json::object();
    std::vector<YAML::Node> merges;
    for (auto it = node.begin(); it != node.end(); ++it) {
      const YAML::Node key = it->first;
      const YAML::Node value = it->second;
      if (is_merge_key(key)) {
        if (value.IsSequence()) {
          for (const YAML::Node& m : value) merges.push_back(m);
        } else {
          merges.push_back(value);
        }
        continue;
      }
      std::string name;
      if (key.IsScalar()) {
        name = key.Scalar();
      } else if (key.IsNull()) {
        name = "";
      } else {
        return std::unexpected(
            Failure{"a mapping key is not a scalar", line_of(key), std::nullopt});
      }
      if (tracking()) path_.push_back({name, std::nullopt});
      auto converted = convert(value, depth + 1);
      if (!converted) return converted;
      if (tracking()) path_.pop_back();
      out[name] = std::move(*converted);  // a later duplicate key wins
    }
    for (const YAML::Node& source : merges) {
      if (!source.IsMap())
        return std::unexpected(Failure{"a merge key takes a mapping or a list of mappings",
                                       line_of(source), std::nullopt});
      auto merged = convert(source, depth + 1);
      if (!merged) return merged;
      for (auto& [k, v] : merged->items())
        if (!out.contains(k)) out[k] = std::move(v);
    }
    return out;
  }

  const ReadOptions& options_;
  std::size_t budget_;
  std::size_t nodes_ = 0;
  std::vector<ov::json::PathStep> path_;
};

}  // namespace

bool everywhere(std::span<const ov::json::PathStep>) { return true; }

std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& error) {
    ReadError failure{error.msg, std::nullopt, std::nullopt};
    if (error.mark.line >= 0) {
      failure.line = static_cast<std::uint32_t>(error.mark.line + 1);
      failure.message = fmt::format("line {}, column {}: {}", error.mark.line + 1,
                                    error.mark.column + 1, error.msg);
    }
    return std::unexpected(std::move(failure));
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt});
  }
  Converter converter(options, text.size() * options.nodes_per_byte + 4096);
  try {
    auto value = converter.convert(root, 0);
    if (!value) {
      ReadError failure{value.error().message, value.error().line, std::move(value.error().number)};
      if (failure.line) failure.message = fmt::format("line {}: {}", *failure.line, failure.message);
      return std::unexpected(std::move(failure));
    }
    return std::move(*value);
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt, std::nullopt});
  }
}

}  // namespace ov::yaml
