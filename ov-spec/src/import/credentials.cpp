#include "ov/spec/import/credentials.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "credential_names.hpp"
#include "ov/core/ascii.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::import {

namespace {

using json = nlohmann::json;
using types::AgentKind;

bool contains_folded(std::string_view text, std::string_view part) {
  return ascii::to_lower(text).find(part) != std::string::npos;
}

// A key's last part: a dotted key names a setting inside the tables its earlier parts name.
std::string_view last_part(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

// Where an option sits: the plug-in (Telegraf plug-in, Logstash plug-in, Vector component type,
// Alloy component, Beats input type or output), the table holding it (its key, "" for the
// plug-in's own options) and its name. A dotted key ("multiline.pattern", as Beats write a
// setting inside a table) sits in the table its earlier parts name.
struct OptionAt {
  std::string_view plugin;
  std::string_view table;
  std::string_view option;
  bool top = false;  // among the plug-in's own options
};

// A row of the option tables below: `plugin` "*" is every plug-in of the agent; `table` "" the
// plug-in's own options, "*" any table in it, "name.*" any table whose key begins "name.", else
// the key of the table holding the option (a dotted key by its last parts).
struct OptionPlace {
  types::AgentKind agent;
  std::string_view plugin;
  std::string_view table;
  std::string_view option;
};

bool holds(const OptionPlace& row, types::AgentKind agent, const OptionAt& at) {
  if (row.agent != agent || row.option != at.option) return false;
  if (row.plugin != "*" && row.plugin != at.plugin) return false;
  if (row.table.empty()) return at.top;
  if (row.table == "*") return true;
  if (at.top) return false;
  if (row.table.ends_with(".*"))
    return at.table.starts_with(row.table.substr(0, row.table.size() - 1));
  return ends_with_name(at.table, row.table, ".");
}

bool any_holds(std::span<const OptionPlace> rows, types::AgentKind agent, const OptionAt& at) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const OptionPlace& row) { return holds(row, agent, at); });
}

// The options whose values are patterns, program text or maps of event field names, never a
// setting, in the plug-ins that take them so: "user=(\S+) password=\S+" there is a regular
// expression, "PWD=(?<pwd>[^;]+)" a capture, { "pwd" => "password" } a rename. The same names
// elsewhere ("source" among Telegraf's global tags, a Logstash http_poller URL named "match")
// are settings, and read.
constexpr OptionPlace program_options[] = {
    // Telegraf: the regex processor's tables, starlark's script, the grok data format of any
    // plug-in that parses, logparser's grok table, tail's multiline table.
    {AgentKind::Telegraf, "regex", "*", "pattern"},
    {AgentKind::Telegraf, "regex", "*", "replacement"},
    {AgentKind::Telegraf, "starlark", "", "source"},
    {AgentKind::Telegraf, "*", "", "grok_patterns"},
    {AgentKind::Telegraf, "*", "", "grok_custom_patterns"},
    {AgentKind::Telegraf, "logparser", "grok", "patterns"},
    {AgentKind::Telegraf, "logparser", "grok", "custom_patterns"},
    {AgentKind::Telegraf, "tail", "multiline", "pattern"},
    // Logstash: grok's patterns, mutate's substitutions and renames, ruby's code, the multiline
    // filter's and codec's pattern.
    {AgentKind::Logstash, "grok", "", "match"},
    {AgentKind::Logstash, "grok", "", "pattern_definitions"},
    {AgentKind::Logstash, "mutate", "", "gsub"},
    {AgentKind::Logstash, "mutate", "", "rename"},
    {AgentKind::Logstash, "ruby", "", "code"},
    {AgentKind::Logstash, "multiline", "", "pattern"},
    {AgentKind::Logstash, "*", "multiline", "pattern"},
    // Vector: remap's VRL program, lua's Lua program, the conditions of filter and of
    // exclusive_route's routes.
    {AgentKind::Vector, "remap", "", "source"},
    {AgentKind::Vector, "lua", "", "source"},
    {AgentKind::Vector, "filter", "", "condition"},
    {AgentKind::Vector, "exclusive_route", "routes", "condition"},
    // Alloy: relabel rules (in the relabel and operator components, and a remote write's
    // write_relabel_config), loki.process's stages, the attributes processor's actions.
    {AgentKind::Alloy, "*", "rule", "regex"},
    {AgentKind::Alloy, "*", "rule", "replacement"},
    {AgentKind::Alloy, "*", "write_relabel_config", "regex"},
    {AgentKind::Alloy, "*", "write_relabel_config", "replacement"},
    {AgentKind::Alloy, "loki.process", "stage.*", "expression"},
    {AgentKind::Alloy, "loki.process", "stage.*", "replace"},
    {AgentKind::Alloy, "otelcol.processor.attributes", "action", "pattern"},
    // Beats: the dissect and script processors, a multiline parser or setting, wherever an
    // input or the file holds them.
    {AgentKind::ElasticAgent, "*", "dissect", "tokenizer"},
    {AgentKind::ElasticAgent, "*", "script", "source"},
    {AgentKind::ElasticAgent, "*", "multiline", "pattern"},
};

// The credential options whose value is a path to the file holding the credential: Telegraf's
// bearer_token (prometheus, kubernetes, kube_inventory, http_response: a token file), the NATS
// plug-ins' credentials (a .creds file; outputs.nats also takes the content), OPC UA's
// private_key and DC/OS's service_account_private_key. Under these a path is no credential;
// under every other credential option the value is the secret, whatever its shape.
constexpr OptionPlace file_options[] = {
    {AgentKind::Telegraf, "*", "", "bearer_token"},
    {AgentKind::Telegraf, "nats_consumer", "", "credentials"},
    {AgentKind::Telegraf, "nats", "", "credentials"},
    {AgentKind::Telegraf, "opcua", "", "private_key"},
    {AgentKind::Telegraf, "opcua_listener", "", "private_key"},
    {AgentKind::Telegraf, "dcos", "", "service_account_private_key"},
};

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

// What a value's place says of it: whether its key names a credential, and one whose value is
// a file, and the HTTP header it is sent as, if it is one. Array positions pass their array's
// place on.
struct Place {
  bool credential_key = false;
  bool file_option = false;
  std::optional<std::string_view> header;
};

// The walk over an instance's options. The key path to the value at hand is kept as a stack of
// its keys, never copied as it goes down: only a warning builds its path, and only the head of it
// that it shows, so the scan takes time in proportion to the options, however long or deep the
// keys (each key is read once, where the walk enters it).
class Scan {
 public:
  Scan(types::AgentKind agent, std::string_view plugin, std::string_view source,
       std::string_view instance_key, std::vector<std::string>& warnings)
      : agent_(agent),
        plugin_(plugin),
        source_(source),
        instance_key_(instance_key),
        warnings_(warnings) {}

  // `key` is the value's key ("" for the instance's options); `top`, whether the value is the
  // instance's options.
  void walk(std::string_view key, Place place, const json& value, bool top) {
    if (value.is_object()) {
      const bool header_map = is_header_map(last_part(key));
      const bool header_block = last_part(key) == "header";
      for (const auto& [k, member] : value.items()) {
        const OptionAt at = option_at(key, k, top);
        if (any_holds(program_options, agent_, at)) continue;
        path_.push_back(k);
        walk(k,
             {is_credential_key(k), any_holds(file_options, agent_, at),
              header_of(header_map, header_block, value, k)},
             member, false);
        path_.pop_back();
      }
      return;
    }
    if (value.is_array()) {
      // Logstash reads a hash option given as an array as its names and values in turn, by
      // position: headers => ["Authorization", "Bearer …"] is { "Authorization" => "Bearer …" }.
      const bool pairs =
          agent_ == types::AgentKind::Logstash && !place.header && is_header_map(last_part(key));
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (pairs && i % 2 == 0 && i + 1 < value.size() && value[i].is_string()) {
          const std::string_view header = value[i].get_ref<const std::string&>();
          path_.push_back(header);
          walk(header, {is_credential_key(header), false, header}, value[i + 1], false);
          path_.pop_back();
          ++i;
          continue;
        }
        const std::string index = std::to_string(i);
        path_.push_back(index);
        walk(key, place, value[i], false);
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
      warn = !(place.file_option && names_a_file(text)) || holds_credential(text, agent_);
    } else {
      warn = holds_credential(text, agent_);
    }
    if (!warn) return;
    warnings_.push_back(fmt::format("{}: {} holds a credential; replace it by a secret reference",
                                    source_, shown_path()));
  }

 private:
  // The place of the member `k` of the table under `key`.
  OptionAt option_at(std::string_view key, std::string_view k, bool top) const {
    if (const std::size_t dot = k.rfind('.'); dot != std::string_view::npos)
      return {plugin_, k.substr(0, dot), k.substr(dot + 1), false};
    return {plugin_, key, k, top};
  }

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
  std::string_view plugin_;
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
  // Honeycomb's API key header says nothing of a key.
  for (std::string_view header : {"authorization", "proxy-authorization", "x-honeycomb-team"})
    if (ascii::iequals(name, header)) return true;
  // A header naming the user or e-mail address beside a key (Cloudflare's X-Auth-Email,
  // Swift's X-Auth-User) holds no secret.
  for (std::string_view identity : {"email", "user", "username"})
    if (ends_with_name(name, identity, "-_")) return false;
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

void credential_warnings(types::AgentKind agent, std::string_view plugin, std::string_view source,
                         std::string_view instance_key, const nlohmann::json& options,
                         std::vector<std::string>& warnings) {
  Scan(agent, plugin, source, instance_key, warnings).walk("", Place{}, options, true);
}

}  // namespace ov::import
