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
    if (!value.is_string() || !is_credential_key(key)) return;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return;
    const bool reference = (text.starts_with("${") || text.starts_with("@{")) && text.ends_with('}');
    if (reference) return;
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
  for (std::string_view exact : {"password", "token", "api_key", "secret", "bearer_token"})
    if (key == exact) return true;
  for (std::string_view end : {"_password", "_passphrase", "_token", "_secret", "_api_key"})
    if (key.ends_with(end)) return true;
  return false;
}

void credential_warnings(std::string_view source, std::string_view instance_key,
                         const nlohmann::json& options, std::vector<std::string>& warnings) {
  Scan(source, instance_key, warnings).walk("", options);
}

}  // namespace ov::import
