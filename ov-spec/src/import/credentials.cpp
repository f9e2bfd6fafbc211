#include "ov/spec/import/credentials.hpp"

#include <fmt/format.h>

#include <vector>

#include "ov/spec/text_place.hpp"

namespace ov::import {

namespace {

// The walk over an instance's options. The key path to the value at hand is kept as a stack of
// its keys, never copied as it goes down: only a warning builds its path, and only the head of it
// that it shows, so the scan takes time in proportion to the options, however long or deep the keys.
class Scan {
 public:
  Scan(std::string_view source, std::string_view instance_key, std::vector<std::string>& warnings)
      : source_(source), instance_key_(instance_key), warnings_(warnings) {}

  void walk(std::string_view key, const nlohmann::json& value) {
    if (value.is_object()) {
      for (const auto& [k, member] : value.items()) {
        path_.push_back(k);
        walk(k, member);
        path_.pop_back();
      }
      return;
    }
    if (value.is_array()) {
      std::size_t i = 0;
      for (const nlohmann::json& element : value) {
        const std::string index = std::to_string(i++);
        path_.push_back(index);
        walk(key, element);
        path_.pop_back();
      }
      return;
    }
    if (!value.is_string()) return;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || is_secret_reference(text)) return;
    if (!is_credential_key(key) && !holds_credential(text)) return;
    warnings_.push_back(fmt::format("{}: {} holds a credential; replace it by a secret reference",
                                    source_, shown_path()));
  }

 private:
  // "{instance key}.{key}.{key}…" as a message shows a literal (parse::LiteralHead).
  std::string shown_path() const {
    parse::LiteralHead head;
    head.append(instance_key_);
    for (const std::string_view key : path_) {
      if (head.full()) break;
      head.append(".");
      head.append(key);
    }
    return head.text();
  }

  std::string_view source_;
  std::string_view instance_key_;
  std::vector<std::string>& warnings_;
  std::vector<std::string_view> path_;  // the keys (array positions as text) down to the value
};

}  // namespace

bool is_credential_key(std::string_view key) {
  // Named alone or as the end of a longer name after "_".
  for (std::string_view name :
       {"password", "passphrase", "pwd", "token", "secret", "api_key", "secret_key",
        "secret_access_key", "private_key", "account_key", "license_key"}) {
    if (key == name) return true;
    if (key.size() > name.size() && key.ends_with(name) && key[key.size() - name.size() - 1] == '_')
      return true;
  }
  for (std::string_view name :
       {"community", "credentials", "apikey", "key_pass", "key_pem", "cloud_auth"})
    if (key == name) return true;
  return false;
}

bool is_secret_reference(std::string_view text) {
  return ((text.starts_with("${") || text.starts_with("@{") || text.starts_with("%{")) &&
          text.ends_with('}')) ||
         (text.starts_with("SECRET[") && text.ends_with(']'));
}

void credential_warnings(std::string_view source, std::string_view instance_key,
                         const nlohmann::json& options, std::vector<std::string>& warnings) {
  Scan(source, instance_key, warnings).walk("", options);
}

}  // namespace ov::import
