// The adapter of yaml-cpp: the only file that sees the library. yaml-cpp 0.7 leaves plain
// scalars untyped and merge keys unapplied, so both are done here.

#include "ov/spec/yaml_reader.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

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

// An integer from its digits: unsigned when 0 or more, signed below 0, a float past 64 bits.
json make_integer(bool negative, std::string_view digits, int base) {
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (ec == std::errc() && end == digits.data() + digits.size()) {
    if (!negative || magnitude == 0) return json(magnitude);
    if (magnitude <= std::uint64_t{1} << 63) {
      if (magnitude == std::uint64_t{1} << 63) return json(std::numeric_limits<std::int64_t>::min());
      return json(-static_cast<std::int64_t>(magnitude));
    }
  }
  double value = 0;
  for (char c : digits) {
    const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * base + v;
  }
  return json(negative ? -value : value);
}

std::optional<json> resolve_integer(std::string_view s, Schema schema) {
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

// 1.1: [-+]? digits? "." digits? ([eE][-+]? digits)?, with a digit somewhere before the
// exponent. 1.2 core: [-+]? ("." digits | digits ("." digits?)?) ([eE][-+]? digits)?.
std::optional<json> resolve_float(std::string_view s, Schema schema) {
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
  if (!std::isfinite(value)) return std::nullopt;
  return json(value);
}

json resolve_plain(const std::string& s, Schema schema) {
  if (auto b = resolve_bool(s, schema)) return json(*b);
  if (auto i = resolve_integer(s, schema)) return std::move(*i);
  if (auto f = resolve_float(s, schema)) return std::move(*f);
  return json(s);
}

class Converter {
 public:
  Converter(const ReadOptions& options, std::size_t budget) : options_(options), budget_(budget) {}

  std::expected<json, Failure> convert(const YAML::Node& node, std::size_t depth) {
    if (nodes_++ >= budget_)
      return std::unexpected(Failure{"too many values once aliases are expanded", line_of(node)});
    switch (node.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null: return json();
      case YAML::NodeType::Scalar: return scalar(node);
      case YAML::NodeType::Sequence: {
        if (depth >= options_.max_depth) return too_deep(node);
        json out = json::array();
        for (const YAML::Node& element : node) {
          auto value = convert(element, depth + 1);
          if (!value) return value;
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
    return std::unexpected(Failure{fmt::format("nesting deeper than {}", options_.max_depth), line_of(node)});
  }

  json scalar(const YAML::Node& node) const {
    const std::string& tag = node.Tag();
    const std::string& text = node.Scalar();
    // "?" marks a plain scalar; "!" a quoted one. Of explicit tags only the core types are read.
    if (tag == "?" || tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float" ||
        tag == "tag:yaml.org,2002:bool")
      return resolve_plain(text, options_.schema);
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
        return std::unexpected(Failure{"a mapping key is not a scalar", line_of(key)});
      }
      auto converted = convert(value, depth + 1);
      if (!converted) return converted;
      out[name] = std::move(*converted);  // a later duplicate key wins
    }
    for (const YAML::Node& source : merges) {
      if (!source.IsMap())
        return std::unexpected(Failure{"a merge key takes a mapping or a list of mappings", line_of(source)});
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
};

}  // namespace

std::expected<nlohmann::json, ReadError> read(std::string_view text, const ReadOptions& options) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& error) {
    ReadError failure{error.msg, std::nullopt};
    if (error.mark.line >= 0) {
      failure.line = static_cast<std::uint32_t>(error.mark.line + 1);
      failure.message = fmt::format("line {}, column {}: {}", error.mark.line + 1,
                                    error.mark.column + 1, error.msg);
    }
    return std::unexpected(std::move(failure));
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt});
  }
  Converter converter(options, text.size() * options.nodes_per_byte + 4096);
  try {
    auto value = converter.convert(root, 0);
    if (!value) {
      ReadError failure{value.error().message, value.error().line};
      if (failure.line) failure.message = fmt::format("line {}: {}", *failure.line, failure.message);
      return std::unexpected(std::move(failure));
    }
    return std::move(*value);
  } catch (const std::exception& error) {
    return std::unexpected(ReadError{error.what(), std::nullopt});
  }
}

}  // namespace ov::yaml
