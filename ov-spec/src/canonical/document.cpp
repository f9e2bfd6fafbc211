// The canonical layout of a spec document: key orders, the choice between a line, a sub-table
// and an array of tables, headers, blank lines and the kept comments.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>

#include "ov/spec/canonical.hpp"

namespace ov::canonical {

namespace {

using Order = std::span<const std::string_view>;
using Keys = std::vector<std::string_view>;

// The key lists are constants, not tables built when the program starts.
constexpr std::string_view top_order[]{"apiVersion", "kind"};
constexpr std::string_view metadata_order[]{"name", "owner", "description", "labels"};

// The spec table's key order of the kind at `index`, in kind order; built on first use.
Order kind_order(std::size_t index) {
  static const std::array<Keys, 18> kind_orders{{
      {"precedence", "agentKind", "agentVersions", "routes", "selector", "tags", "tagsFromLabels",
       "upgradeTo", "useDefaults", "uses", "instances"},
      {"agentKind", "usableBy", "output"},
      {"minAssurance", "grant", "constraints", "source", "allowInUnreviewed"},
      {"timeout", "selector", "environments", "browser", "desktop", "evidence", "secrets",
       "imports", "script", "params", "files"},
      {"script"},
      {"test", "interval", "selector", "timeout", "environment", "params"},
      {"tests", "testSelector", "setup", "teardown", "selector", "environment", "params", "matrix",
       "matrixExclude", "cases", "quarantine", "retries", "maxParallel", "failFast", "schedule",
       "timezone", "notify"},
      {"selector", "interval", "port", "apps", "web", "products"},
      {"connector", "agentKind", "version", "image", "replicas", "labels", "podAnnotations",
       "ports", "resources", "persistence", "volumes", "maxUnavailable", "nodeSelector",
       "tolerations", "priorityClassName", "topologySpread", "env", "podMonitor"},
      {"appliesTo", "stages", "guardrails"},
      {"anyHost", "requireExternalRef", "externalRefPattern"},
      {"projectedLabels", "hostTag", "watchInterval", "pollTimeout", "upgradeSourceUri",
       "heartbeat", "status", "metricLabels", "failedRunsKept", "passedRunsKept", "suiteRunsKept",
       "statusEvents", "agentLogs", "secretDeliveries", "artifactsUnreferenced", "silentAgents",
       "diagnostics", "defaultModel", "promptAddendum", "mcp", "labels", "requiredTags",
       "requiredAnyTags", "forbiddenTags", "forbiddenAlertLabels"},
      {"among", "count", "spread", "label", "grace"},
      {"agentKind", "usableBy", "useTag", "params", "instances", "alerts"},
      {"usableBy", "key", "attrs", "max", "limits", "source"},
      {"layer", "inputs", "source", "profile", "url", "username", "password", "usableBy",
       "senders"},
      {"agentKind", "pipeline", "input", "selector", "measurements", "enabled"},
      {"selector", "values"},
  }};
  return kind_orders.at(index);
}

constexpr std::string_view browser_order[]{"startUrl", "allowHosts",  "viewport",    "locale",
                                           "timezone", "colorScheme", "permissions", "geolocation",
                                           "httpAuth", "cookies"};
constexpr std::string_view desktop_order[]{"app", "args", "allowHosts"};
constexpr std::string_view use_order[]{"template", "with", "tags", "alertLabels", "notes"};
constexpr std::string_view alert_order[]{"expr",    "absent",      "window", "for",
                                         "summary", "description", "labels"};
constexpr std::string_view case_order[]{"name", "params"};
constexpr std::string_view stage_order[]{"name", "selector", "bakeTime"};
constexpr std::string_view notify_order[]{"kind", "url", "on", "secretRef", "repo", "context"};
constexpr std::string_view cookie_order[]{"name",   "value",    "domain",  "path",
                                          "secure", "httpOnly", "sameSite"};
constexpr std::string_view param_order[]{"type",   "required", "default",
                                         "values", "alert",    "description"};

constexpr std::string_view inline_keys[]{
    "selector",    "testSelector", "matrixExclude", "grant",       "among",       "anyHost",
    "appliesTo",   "usableBy",     "label",         "heartbeat",   "constraints", "labels",
    "alertLabels", "attrs",        "limits",        "geolocation", "httpAuth",    "viewport",
    "matchLabels", "forEach",      "networkAttrs",  "hosts"};

bool contains(Order keys, std::string_view key) {
  return std::ranges::find(keys, key) != keys.end();
}

bool in_inline_array_set(std::string_view key) {
  return contains(inline_keys, key) || key == "browser" || key == "matchExpressions";
}

bool free_form_key(std::string_view key) {
  return key == "tags" || key == "with" || key == "output" || key == "options";
}

// An array whose elements are all tables, none of them a reference table; not empty.
bool is_table_array(const nlohmann::json& value) {
  if (!value.is_array() || value.empty()) return false;
  return std::ranges::all_of(
      value, [](const nlohmann::json& e) { return e.is_object() && !is_reference_table(e); });
}

// A table that is not a reference table, or an array of such tables.
bool holds_structure(const nlohmann::json& value) {
  return (value.is_object() && !is_reference_table(value)) || is_table_array(value);
}

// What the table at a key path is, for the choice of its entries' forms.
enum class Context : std::uint8_t { plain, params, files, case_row };

Context context_of(const KeyPath& path) {
  if (path.size() == 2 && path[1] == "params") return Context::params;
  if (path.size() == 2 && (path[1] == "files" || path[1] == "secrets")) return Context::files;
  if (path.size() == 3 && path[0] == "spec" && path[1] == "cases") return Context::case_row;
  return Context::plain;
}

// The key order of the sub-table at a key path.
Order table_order(const KeyPath& path) {
  if (path.size() == 2 && path[1] == "browser") return browser_order;
  if (path.size() == 2 && path[1] == "desktop") return desktop_order;
  if (path.size() == 3 && path[1] == "uses") return use_order;
  if (path.size() == 3 && path[1] == "alerts") return alert_order;
  return {};
}

// The key order of the elements of the array of tables at a key path.
Order element_order(const KeyPath& path) {
  if (path.size() == 2 && path[0] == "spec" && path[1] == "cases") return case_order;
  if (!path.empty() && path.back() == "stages") return stage_order;
  if (path.size() == 2 && path[0] == "spec" && path[1] == "notify") return notify_order;
  if (path.size() == 3 && path[1] == "browser" && path[2] == "cookies") return cookie_order;
  return {};
}

// The text of a key's line, or nothing when the value is deferred as a (array of) table(s).
std::optional<std::string> line_text(Context context, std::string_view key,
                                     const nlohmann::json& value, bool free_form) {
  if (value.is_object()) {
    if (context == Context::params && fits_inline_param(value))
      return write_inline_ordered(value, param_order);
    if (context == Context::files || (context == Context::case_row && key == "params") ||
        is_inline_table(key, value, free_form || key == "with"))
      return write_value(value);
    return std::nullopt;
  }
  if (is_table_array(value) && !in_inline_array_set(key)) return std::nullopt;
  return write_value(value);
}

// True when some entry of the table would stand as a line.
bool has_line(const KeyPath& path, const nlohmann::json& table, bool free_form) {
  const Context context = context_of(path);
  for (const auto& [key, value] : table.items())
    if (line_text(context, key, value, free_form)) return true;
  return false;
}

// The text being written, kept only up to a limit: past it only its length is counted, so that
// a text too long to be kept never takes the memory it would fill.
class Text {
 public:
  explicit Text(std::size_t limit) : limit_(limit) {}

  void append(std::string_view more) {
    length_ += more.size();
    if (more.size() >= 2) {
      tail_ = {more[more.size() - 2], more.back()};
    } else if (!more.empty()) {
      tail_ = {tail_[1], more.back()};
    }
    if (length_ <= limit_) {
      text_ += more;
    } else if (!text_.empty()) {
      std::string().swap(text_);
    }
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }

  std::size_t size() const { return length_; }
  bool ends_with_blank_line() const { return length_ >= 2 && tail_[0] == '\n' && tail_[1] == '\n'; }
  bool kept() const { return length_ <= limit_; }
  std::string take() { return std::move(text_); }

 private:
  std::size_t limit_;
  std::size_t length_ = 0;
  std::array<char, 2> tail_{};  // the last two characters
  std::string text_;
};

class Writer {
 public:
  Writer(const CanonicalComments& comments, std::size_t limit) : comments_(comments), out_(limit) {}

  Text& text() { return out_; }

  void ensure_blank_line() {
    if (out_.size() == 0) return;
    if (out_.size() == 1 || !out_.ends_with_blank_line()) out_.push_back('\n');
  }

  void comment_lines(const KeyPath& path) {
    for (const std::string& line : comments_.lines_above(path)) {
      out_.append(line);
      out_.push_back('\n');
    }
  }

  void trailing() {
    if (comments_.trailing.empty()) return;
    ensure_blank_line();
    for (const std::string& line : comments_.trailing) {
      out_.append(line);
      out_.push_back('\n');
    }
  }

  void key_line(const KeyPath& path, std::string_view key, std::string_view value) {
    comment_lines(path);
    out_.append(key_text(key));
    out_.append(" = ");
    out_.append(value);
    const std::string_view after = comments_.comment_after(path);
    if (!after.empty()) {
      out_.append("  ");
      out_.append(after);
    }
    out_.push_back('\n');
  }

  // A table's header is written when the table is empty or holds a line, and also when comments
  // stand above it: without the header they would belong to its first sub-table once the text is
  // read again.
  bool needs_header(const KeyPath& path, const nlohmann::json& table, bool free_form) const {
    return table.empty() || has_line(path, table, free_form) ||
           !comments_.lines_above(path).empty();
  }

  // The header of the table being written: its header path, which every header below it repeats,
  // is kept as one text that grows and shrinks with the walk.
  void header(bool array) {
    out_.append(array ? "[[" : "[");
    out_.append(header_);
    out_.append(array ? "]]\n" : "]\n");
  }

  // Writes the entries of `table` at the key path and header path entered.
  void table(const nlohmann::json& table, Order order, bool free_form) {
    const Context context = context_of(path_);
    const Keys keys = ordered_keys(table, order);
    Keys deferred;
    for (std::string_view key : keys) {
      const nlohmann::json& value = table.find(std::string(key)).value();
      if (auto text = line_text(context, key, value, free_form)) {
        path_.emplace_back(key);
        key_line(path_, key, *text);
        path_.pop_back();
      } else {
        deferred.push_back(key);
      }
    }
    for (std::string_view key : deferred) {
      const nlohmann::json& value = table.find(std::string(key)).value();
      const bool child_free = free_form || free_form_key(key);
      const std::size_t header_length = enter(key);
      if (value.is_object()) {
        if (needs_header(path_, value, child_free)) {
          ensure_blank_line();
          comment_lines(path_);
          header(false);
        }
        this->table(value, table_order(path_), child_free);
      } else {
        assert(is_table_array(value));
        const Order elements = element_order(path_);
        for (std::size_t i = 0; i < value.size(); ++i) {
          path_.push_back(std::to_string(i));
          ensure_blank_line();
          comment_lines(path_);
          header(true);
          this->table(value[i], elements, child_free);
          path_.pop_back();
        }
      }
      leave(header_length);
    }
  }

  // Enters the entry `key` below the key path and header path entered; gives the header path's
  // length before it, for leave().
  std::size_t enter(std::string_view key) {
    const std::size_t length = header_.size();
    if (length > 0) header_.push_back('.');
    header_ += key_text(key);
    path_.emplace_back(key);
    return length;
  }

  void leave(std::size_t header_length) {
    header_.resize(header_length);
    path_.pop_back();
  }

 private:
  const CanonicalComments& comments_;
  Text out_;
  KeyPath path_;        // the key path of the table being written
  std::string header_;  // its header path as written
};

}  // namespace

bool is_inline_table(std::string_view key, const nlohmann::json& table, bool free_form) {
  if (key == "browser" && !free_form) {
    return std::ranges::all_of(table.items(), [](const auto& item) {
      return item.key() == "allowHosts" || item.key() == "startUrl" || item.key() == "viewport";
    });
  }
  if (contains(inline_keys, key) || key == "browser") return true;
  if (table.contains("secretRef")) return true;
  const auto targets = table.find("targets");
  if ((targets != table.end() && targets->is_string()) || table.empty()) return true;
  if (table.contains("param") && std::ranges::all_of(table.items(), [](const auto& item) {
        return item.key() == "param" || item.key() == "format";
      }))
    return true;
  if (!free_form || table.size() > 4) return false;
  if (std::ranges::any_of(table, holds_structure)) return false;
  return write_value(table).size() <= 80;
}

bool fits_inline_param(const nlohmann::json& table) {
  if (std::ranges::any_of(table, [](const nlohmann::json& v) {
        return v.is_object() || is_table_array(v);
      }))
    return false;
  return write_inline_ordered(table, param_order).size() <= 120;
}

std::span<const std::string> CanonicalComments::lines_above(const KeyPath& path) const {
  const auto found = above.find(path);
  if (found == above.end()) return {};
  return found->second;
}

std::string_view CanonicalComments::comment_after(const KeyPath& path) const {
  const auto found = after.find(path);
  if (found == after.end()) return {};
  return found->second;
}

std::expected<std::string, std::size_t> write_document_within(const nlohmann::json& document,
                                                              std::size_t kind_index,
                                                              const CanonicalComments& comments,
                                                              std::size_t max_bytes) {
  assert(document.is_object() && kind_index < 18);
  Writer writer(comments, max_bytes);
  for (std::string_view key : top_order) {
    const auto found = document.find(std::string(key));
    if (found != document.end()) writer.key_line({std::string(key)}, key, write_value(*found));
  }
  const auto metadata = document.find("metadata");
  if (metadata != document.end() && metadata->is_object()) {
    writer.ensure_blank_line();
    writer.comment_lines({"metadata"});
    const std::size_t length = writer.enter("metadata");
    writer.header(false);
    writer.table(*metadata, metadata_order, false);
    writer.leave(length);
  }
  const auto spec = document.find("spec");
  if (spec != document.end() && spec->is_object()) {
    writer.ensure_blank_line();
    writer.comment_lines({"spec"});
    const std::size_t length = writer.enter("spec");
    if (writer.needs_header({"spec"}, *spec, false)) writer.header(false);
    writer.table(*spec, kind_order(kind_index), false);
    writer.leave(length);
  }
  writer.trailing();
  if (!writer.text().kept()) return std::unexpected(writer.text().size());
  return writer.text().take();
}

std::string write_document(const nlohmann::json& document, std::size_t kind_index,
                           const CanonicalComments& comments) {
  return *write_document_within(document, kind_index, comments, SIZE_MAX);
}

}  // namespace ov::canonical
