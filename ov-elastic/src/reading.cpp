#include "ov/elastic/reading.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ov/core/os_error.hpp"
#include "ov/spec/canonical.hpp"
#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/yaml_input.hpp"

namespace ov::elastic {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The deepest value tree handed on once dotted keys are expanded.
constexpr std::size_t max_depth = 128;

// The key path, as written (keys as key_text, positions as "[n]"), of the first value that lies
// deeper than `room` levels once dotted keys are expanded; nothing when none does.
std::optional<std::string> too_deep(const json& value, std::size_t room) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      const std::size_t segments = 1 + static_cast<std::size_t>(std::count(key.begin(), key.end(), '.'));
      if (segments > room) return canonical::key_text(key);
      if (auto inner = too_deep(member, room - segments))
        return canonical::key_text(key) + (inner->starts_with('[') ? "" : ".") + *inner;
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string position = "[" + std::to_string(i) + "]";
      if (room == 0) return position;
      if (auto inner = too_deep(value[i], room - 1))
        return position + (inner->starts_with('[') ? "" : ".") + *inner;
    }
  }
  return std::nullopt;
}

// The regular files of a directory whose path text ends with `suffix`, in path order; none when
// the directory cannot be listed.
std::vector<fs::path> matching_files(const fs::path& dir, std::string_view suffix) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!fs::is_regular_file(it->path(), type_ec)) continue;
    if (!import::path_text(it->path()).ends_with(suffix)) continue;
    out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The files a filebeat.config.inputs.path text names, read.
Result<std::vector<BeatsInputFile>> read_input_files(const fs::path& config_dir, std::string text) {
  for (std::size_t at; (at = text.find("${path.config}/")) != std::string::npos;)
    text.erase(at, std::string_view("${path.config}/").size());
  const std::size_t slash = text.rfind('/');
  const std::string dir_part = slash == std::string::npos ? "." : text.substr(0, slash);
  std::string_view pattern = slash == std::string::npos ? std::string_view(text)
                                                        : std::string_view(text).substr(slash + 1);
  while (pattern.starts_with('*')) pattern.remove_prefix(1);
  const fs::path input_dir = fs::path(dir_part).is_absolute() ? fs::path(dir_part) : config_dir / dir_part;
  std::vector<BeatsInputFile> files;
  const fs::path base = config_dir.lexically_normal();
  for (const fs::path& path : matching_files(input_dir, pattern)) {
    TRY_ASSIGN(std::string content, import::read_input(path, parse::LineBreaks::yaml));
    const fs::path rel = path.lexically_normal().lexically_relative(base);
    const bool inside = !rel.empty() && *rel.begin() != "..";
    files.push_back({import::path_text(inside ? rel : path), std::move(content)});
  }
  return files;
}

bool mentions(std::string_view text, std::string_view kind) {
  for (std::size_t at = text.find(kind); at != std::string_view::npos; at = text.find(kind, at + 1)) {
    const std::size_t next = at + kind.size();
    if (next < text.size() && (text[next] == '.' || text[next] == ':')) return true;
  }
  return false;
}

}  // namespace

std::string_view kind_text(BeatKind kind) {
  return kind == BeatKind::filebeat ? "filebeat" : "winlogbeat";
}

bool is_yaml_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const std::string ext = path.extension().native();
  return ext == ".yml" || ext == ".yaml";
}

void drop_hidden_files(std::vector<fs::path>& paths) {
  std::erase_if(paths, [](const fs::path& p) { return p.filename().native().starts_with('.'); });
}

Result<HostFiles> read_host_files(BeatKind kind, const fs::path& path) {
  HostFiles host;
  std::vector<fs::path> candidates;
  fs::path config_dir;
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    candidates.push_back(path);
    config_dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    host.host = import::path_text(path.filename().stem());
  } else {
    fs::directory_iterator it(path, ec);
    if (ec) return fail(os_error(ec.value()).context(fmt::format("reading {}", import::path_text(path))));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (is_yaml_file(it->path())) candidates.push_back(it->path());
    }
    std::sort(candidates.begin(), candidates.end());
    drop_hidden_files(candidates);
    config_dir = path;
    fs::path named = path;
    if (!named.has_filename()) named = named.parent_path();
    host.host = import::path_text(named.filename());
  }
  for (const fs::path& candidate : candidates) {
    TRY_ASSIGN(std::string text, import::read_input(candidate, parse::LineBreaks::yaml));
    if (!mentions(text, kind_text(kind))) continue;
    BeatsConfigFile file{import::path_text(candidate.filename()), std::move(text), {}};
    if (auto tree = parse_yaml(file.name, file.text); tree && tree->is_object()) {
      auto inputs_path = take_path(*tree, "filebeat.config.inputs.path");
      if (inputs_path && inputs_path->is_string()) {
        TRY_ASSIGN(file.input_files, read_input_files(config_dir, inputs_path->get<std::string>()));
      }
    }
    host.files.push_back(std::move(file));
  }
  if (host.files.empty())
    return fail_plain(fmt::format("no {} config in {}", kind_text(kind), import::path_text(path)));
  return host;
}

Result<json> parse_yaml(std::string_view name, std::string_view text) {
  TRY_ASSIGN(const json tree, import::read_yaml(name, text, import::kYaml11InOrder));
  if (const auto deep = too_deep(tree, max_depth))
    return fail(import::parse_error(fmt::format("{}: not valid YAML: {}: nesting deeper than {}",
                                                name, parse::literal_head(*deep), max_depth)));
  return expand_dotted_keys(tree);
}

json expand_dotted_keys(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const json& element : value) out.push_back(expand_dotted_keys(element));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (const auto& [key, member] : value.items()) {
    json expanded = expand_dotted_keys(member);
    json* at = &out;
    std::string_view rest = key;
    for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
      json& next = (*at)[std::string(rest.substr(0, dot))];
      if (!next.is_object()) next = json::object();
      at = &next;
    }
    json& leaf = (*at)[std::string(rest)];
    if (leaf.is_object() && expanded.is_object()) {
      for (auto& [k, v] : expanded.items()) leaf[k] = std::move(v);
    } else {
      leaf = std::move(expanded);
    }
  }
  return out;
}

std::optional<json> take_path(json& table, std::string_view path) {
  if (!table.is_object()) return std::nullopt;
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    const auto it = table.find(std::string(path));
    if (it == table.end()) return std::nullopt;
    json value = std::move(*it);
    table.erase(it);
    return value;
  }
  const auto head = table.find(std::string(path.substr(0, dot)));
  if (head == table.end() || !head->is_object()) return std::nullopt;
  auto taken = take_path(*head, path.substr(dot + 1));
  if (head->empty()) table.erase(head);
  return taken;
}

void set_path(json& table, std::string_view path, json value) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    table[std::string(path)] = std::move(value);
    return;
  }
  const std::string key(path.substr(0, dot));
  if (!table.contains(key)) table[key] = json::object();
  json& head = table[key];
  if (!head.is_object()) return;
  set_path(head, path.substr(dot + 1), std::move(value));
}

}  // namespace ov::elastic
