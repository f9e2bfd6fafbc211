#include "ov/spec/import/credentials.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "credential_names.hpp"
#include "ov/core/ascii.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::import {

namespace {

using json = nlohmann::json;

bool contains_folded(std::string_view text, std::string_view part) {
  return ascii::to_lower(text).find(part) != std::string::npos;
}

// A key's last part: a dotted key names a setting inside the tables its earlier parts name.
std::string_view last_part(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

// The options whose values are patterns, program text or maps of event field names, never a
// setting: Telegraf's regex processor (pattern, replacement), grok (grok_patterns,
// grok_custom_patterns) and starlark (source); Logstash's grok (match, pattern_definitions),
// mutate (gsub, rename) and ruby (code); Vector's remap (source) and filter (condition); Alloy's
// stage.regex and stage.replace (expression, replace) and relabel rules (regex, replacement);
// Beats' dissect (tokenizer), script (source) and multiline.pattern. "user=(\S+) password=\S+"
// there is a regular expression, "PWD=(?<pwd>[^;]+)" a capture, { "pwd" => "password" } a rename.
bool is_program_option(std::string_view key) {
  const std::string_view name = last_part(key);
  for (std::string_view option :
       {"pattern", "replacement", "grok_patterns", "grok_custom_patterns", "source", "match",
        "pattern_definitions", "gsub", "rename", "code", "condition", "expression", "replace",
        "regex", "tokenizer"})
    if (name == option) return true;
  return false;
}

bool is_header_map(std::string_view key) { return ends_with_name(key, "headers", "_"); }

// A value naming a file rather than holding the secret: an absolute path ("/…", "~/…", "C:\…"),
// or a relative one ("./…", "../…", or folders and a file name with an extension:
// "keys/nats.creds"), without blanks or line ends. Inline key material has blanks.
bool names_a_file(std::string_view text) {
  if (text.size() < 2 || std::any_of(text.begin(), text.end(), is_blank)) return false;
  if (text.starts_with('/') || text.starts_with("~/") || text.starts_with("./") ||
      text.starts_with("../") || text.starts_with(".\\") || text.starts_with("..\\"))
    return true;
  if (text.size() > 2 &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
      text[1] == ':' && (text[2] == '\\' || text[2] == '/'))
    return true;
  const std::size_t slash = text.find_last_of("/\\");
  if (slash == std::string_view::npos || slash == 0) return false;
  const std::string_view file = text.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || file.size() - dot - 1 == 0 ||
      file.size() - dot - 1 > 8)
    return false;
  return std::all_of(file.begin() + dot + 1, file.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A header value that is a reference, alone or after an authorization scheme: "Bearer ${TOKEN}".
bool header_reference(std::string_view text, types::AgentKind agent) {
  if (is_secret_reference(text, agent)) return true;
  const auto blank = std::find_if(text.begin(), text.end(), is_blank);
  if (blank == text.end()) return false;
  std::string_view rest = text.substr(blank - text.begin());
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  return rest.empty() || is_secret_reference(rest, agent);
}

// What a value's place says of it: whether its key names a credential, and the HTTP header it
// is sent as, if it is one. Array positions pass their array's place on.
struct Place {
  bool credential_key = false;
  std::optional<std::string_view> header;
};

// The walk over an instance's options. The key path to the value at hand is kept as a stack of
// its keys, never copied as it goes down: only a warning builds its path, and only the head of it
// that it shows, so the scan takes time in proportion to the options, however long or deep the
// keys (each key is read once, where the walk enters it).
class Scan {
 public:
  Scan(types::AgentKind agent, std::string_view source, std::string_view instance_key,
       std::vector<std::string>& warnings)
      : agent_(agent), source_(source), instance_key_(instance_key), warnings_(warnings) {}

  // `name` is the last part of the value's key.
  void walk(std::string_view name, Place place, const json& value) {
    if (value.is_object()) {
      const bool header_map = is_header_map(name);
      const bool header_block = name == "header";
      for (const auto& [k, member] : value.items()) {
        if (is_program_option(k)) continue;
        path_.push_back(k);
        walk(last_part(k), {is_credential_key(k), header_of(header_map, header_block, value, k)},
             member);
        path_.pop_back();
      }
      return;
    }
    if (value.is_array()) {
      std::size_t i = 0;
      for (const json& element : value) {
        const std::string index = std::to_string(i++);
        path_.push_back(index);
        walk(name, place, element);
        path_.pop_back();
      }
      return;
    }
    if (!value.is_string()) return;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || is_secret_reference(text, agent_)) return;
    bool warn = false;
    if (place.header && is_credential_header(*place.header)) {
      warn = !header_reference(text, agent_);
    } else if (place.credential_key) {
      warn = !names_a_file(text) || holds_credential(text, agent_);
    } else {
      warn = holds_credential(text, agent_);
    }
    if (!warn) return;
    warnings_.push_back(fmt::format("{}: {} holds a credential; replace it by a secret reference",
                                    source_, shown_path()));
  }

 private:
  // The header the member `k` of `table` is sent as: a member of a header map (`header_map`:
  // the table is one; "headers.Name" as a dotted key), the value of an Alloy `header { key value }`
  // block (`header_block`), or the value a Beats httpjson transform sets on "header.Name".
  static std::optional<std::string_view> header_of(bool header_map, bool header_block,
                                                   const json& table, std::string_view k) {
    if (header_map) return k;
    if (const std::size_t dot = k.rfind('.'); dot != std::string_view::npos)
      if (is_header_map(last_part(k.substr(0, dot)))) return k.substr(dot + 1);
    if (k != "value" && k != "default") return std::nullopt;
    if (header_block && k == "value") {
      const auto name = table.find("key");
      if (name != table.end() && name->is_string()) return name->get_ref<const std::string&>();
    }
    const auto target = table.find("target");
    if (target != table.end() && target->is_string()) {
      const std::string_view t = target->get_ref<const std::string&>();
      if (t.starts_with("header.")) return t.substr(7);
    }
    return std::nullopt;
  }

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

  types::AgentKind agent_;
  std::string_view source_;
  std::string_view instance_key_;
  std::vector<std::string>& warnings_;
  std::vector<std::string_view> path_;  // the keys (array positions as text) down to the value
};

}  // namespace

bool expands_dollar_names(types::AgentKind agent) {
  return agent == types::AgentKind::Telegraf || agent == types::AgentKind::Vector;
}

bool is_credential_key(std::string_view key) {
  key = last_part(key);
  // Named alone or as the end of a longer name after "_".
  for (std::string_view name :
       {"password", "passphrase", "pwd", "token", "secret", "api_key", "secret_key",
        "secret_access_key", "private_key", "account_key", "license_key", "shared_key",
        "insights_key", "token_string", "auth_pass", "priv_pass"})
    if (ends_with_name(key, name, "_")) return true;
  for (std::string_view name :
       {"community", "credentials", "apikey", "key_pass", "key_pem", "cloud_auth", "valid_tokens"})
    if (ascii::iequals(key, name)) return true;
  return false;
}

bool is_credential_header(std::string_view name) {
  if (ascii::iequals(name, "authorization") || ascii::iequals(name, "proxy-authorization"))
    return true;
  for (std::string_view part : {"token", "key", "secret", "auth", "password"})
    if (contains_folded(name, part)) return true;
  return false;
}

bool is_secret_reference(std::string_view text, types::AgentKind agent) {
  if (((text.starts_with("${") || text.starts_with("@{") || text.starts_with("%{")) &&
       text.ends_with('}')) ||
      (text.starts_with("SECRET[") && text.ends_with(']')))
    return true;
  // "$NAME": a letter or "_", then letters, digits and "_".
  if (!expands_dollar_names(agent) || text.size() < 2 || text[0] != '$') return false;
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  return word(text[1]) && std::all_of(text.begin() + 2, text.end(),
                                      [&](char c) { return word(c) || (c >= '0' && c <= '9'); });
}

void credential_warnings(types::AgentKind agent, std::string_view source,
                         std::string_view instance_key, const nlohmann::json& options,
                         std::vector<std::string>& warnings) {
  Scan(agent, source, instance_key, warnings).walk("", Place{}, options);
}

}  // namespace ov::import
