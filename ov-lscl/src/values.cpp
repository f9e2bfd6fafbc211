#include "ov/lscl/values.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "ov/core/canonical_json.hpp"
#include "ov/core/utf8.hpp"

namespace ov::lscl {

std::string unescape(std::string_view text, bool support_escapes) {
  if (!support_escapes) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    // The character after the backslash may be several bytes long; those copy as they are.
    switch (text[i + 1]) {
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      default: out += '\\'; out += text[i + 1]; break;
    }
    ++i;
  }
  return out;
}

namespace {

nlohmann::json number_to_json(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  std::int64_t integer = 0;
  auto [end, ec] = std::from_chars(first, last, integer);
  if (ec == std::errc() && end == last) {
    if (integer >= 0) return static_cast<std::uint64_t>(integer);
    return integer;
  }
  double real = 0;
  auto [fend, fec] = std::from_chars(first, last, real);
  if (fec == std::errc() && fend == last && std::isfinite(real)) return real;
  return text;
}

}  // namespace

nlohmann::json value_to_json(const LsclValue& value, bool support_escapes, bool booleans) {
  switch (value.kind) {
    case LsclValue::Kind::bareword:
      if (booleans && value.text == "true") return true;
      if (booleans && value.text == "false") return false;
      return value.text;
    case LsclValue::Kind::string: return unescape(value.text, support_escapes);
    case LsclValue::Kind::number: return number_to_json(value.text);
    case LsclValue::Kind::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const LsclValue& item : value.items)
        out.push_back(value_to_json(item, support_escapes, booleans));
      return out;
    }
    case LsclValue::Kind::hash: {
      nlohmann::json out = nlohmann::json::object();
      for (const LsclHashEntry& entry : value.entries) {
        std::string key = entry.key.kind == LsclHashKey::Kind::string
                              ? unescape(entry.key.text, support_escapes)
                              : entry.key.text;
        out[std::move(key)] = value_to_json(entry.value, support_escapes, booleans);
      }
      return out;
    }
    case LsclValue::Kind::plugin: {
      nlohmann::json out = nlohmann::json::object();
      out[value.plugin->name] =
          attributes_to_json(value.plugin->attributes, support_escapes, booleans);
      return out;
    }
  }
  return nullptr;
}

nlohmann::json attributes_to_json(const std::vector<LsclAttribute>& attributes,
                                  bool support_escapes, bool booleans) {
  nlohmann::json out = nlohmann::json::object();
  for (const LsclAttribute& attribute : attributes) {
    nlohmann::json converted = value_to_json(attribute.value, support_escapes, booleans);
    auto found = out.find(attribute.name);
    if (found == out.end()) {
      out[attribute.name] = std::move(converted);
    } else {
      *found = merge_json(std::move(*found), std::move(converted));
    }
  }
  return out;
}

nlohmann::json merge_json(nlohmann::json earlier, nlohmann::json later) {
  if (earlier.is_array()) {
    if (later.is_array()) {
      for (auto& item : later) earlier.push_back(std::move(item));
    } else {
      earlier.push_back(std::move(later));
    }
    return earlier;
  }
  if (earlier.is_object() && later.is_object()) {
    for (auto& [key, value] : later.items()) {
      auto found = earlier.find(key);
      if (found == earlier.end()) {
        earlier[key] = std::move(value);
      } else {
        *found = merge_json(std::move(*found), std::move(value));
      }
    }
    return earlier;
  }
  if (json::exactly_equal(earlier, later)) return earlier;
  return nlohmann::json::array({std::move(earlier), std::move(later)});
}

}  // namespace ov::lscl
