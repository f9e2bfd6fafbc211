#include "ov/spec/import/credentials.hpp"

#include <fmt/format.h>

namespace ov::import {

namespace {

void walk(std::string_view source, std::string_view instance_key, const std::string& path,
          std::string_view key, const nlohmann::json& value, std::vector<std::string>& warnings) {
  if (value.is_object()) {
    for (const auto& [k, member] : value.items())
      walk(source, instance_key, path.empty() ? k : path + "." + k, k, member, warnings);
    return;
  }
  if (value.is_array()) {
    std::size_t i = 0;
    for (const nlohmann::json& element : value) {
      const std::string index = std::to_string(i++);
      walk(source, instance_key, path.empty() ? index : path + "." + index, key, element, warnings);
    }
    return;
  }
  if (!value.is_string() || !is_credential_key(key)) return;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty()) return;
  const bool reference = (text.starts_with("${") || text.starts_with("@{")) && text.ends_with('}');
  if (reference) return;
  warnings.push_back(fmt::format(
      "{}: {}.{} holds a credential; replace it by a secret reference", source, instance_key, path));
}

}  // namespace

bool is_credential_key(std::string_view key) {
  for (std::string_view exact : {"password", "token", "api_key", "secret", "bearer_token"})
    if (key == exact) return true;
  for (std::string_view end : {"_password", "_passphrase", "_token", "_secret", "_api_key"})
    if (key.ends_with(end)) return true;
  return false;
}

void credential_warnings(std::string_view source, std::string_view instance_key,
                         const nlohmann::json& options, std::vector<std::string>& warnings) {
  walk(source, instance_key, "", "", options, warnings);
}

}  // namespace ov::import
