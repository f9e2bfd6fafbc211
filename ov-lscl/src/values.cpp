#include "ov/lscl/values.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "ov/core/canonical_json.hpp"
#include "ov/core/utf8.hpp"

namespace ov::lscl {

using import::Converted;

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

Converted value_to_json(const LsclValue& value, bool support_escapes, bool booleans) {
  switch (value.kind) {
    case LsclValue::Kind::bareword:
      if (booleans && value.text == "true") return true;
      if (booleans && value.text == "false") return false;
      return value.text;
    case LsclValue::Kind::string: return unescape(value.text, support_escapes);
    case LsclValue::Kind::number: return import::decimal_number(value.text, value.offset);
    case LsclValue::Kind::array: {
      nlohmann::json out = nlohmann::json::array();
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        Converted item = value_to_json(value.items[i], support_escapes, booleans);
        if (!item) return std::unexpected(std::move(item.error()).at_index(i));
        out.push_back(std::move(*item));
      }
      return out;
    }
    case LsclValue::Kind::hash: {
      nlohmann::json out = nlohmann::json::object();
      for (const LsclHashEntry& entry : value.entries) {
        std::string key = entry.key.kind == LsclHashKey::Kind::string
                              ? unescape(entry.key.text, support_escapes)
                              : entry.key.text;
        Converted member = value_to_json(entry.value, support_escapes, booleans);
        if (!member) return std::unexpected(std::move(member.error()).under_key(key));
        out[std::move(key)] = std::move(*member);
      }
      return out;
    }
    case LsclValue::Kind::plugin: {
      Converted settings = attributes_to_json(value.plugin->attributes, support_escapes, booleans);
      if (!settings) return std::unexpected(std::move(settings.error()).under_key(value.plugin->name));
      nlohmann::json out = nlohmann::json::object();
      out[value.plugin->name] = std::move(*settings);
      return out;
    }
  }
  return nullptr;
}

Converted attributes_to_json(const std::vector<LsclAttribute>& attributes, bool support_escapes,
                             bool booleans) {
  nlohmann::json out = nlohmann::json::object();
  for (const LsclAttribute& attribute : attributes) {
    Converted converted = value_to_json(attribute.value, support_escapes, booleans);
    if (!converted) return std::unexpected(std::move(converted.error()).under_key(attribute.name));
    auto found = out.find(attribute.name);
    if (found == out.end()) {
      out[attribute.name] = std::move(*converted);
    } else {
      *found = merge_json(std::move(*found), std::move(*converted));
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
