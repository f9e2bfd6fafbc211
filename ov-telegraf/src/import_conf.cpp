#include "ov/telegraf/import_conf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "ov/spec/import/naming.hpp"
#include "ov/telegraf/plugins.hpp"

namespace ov::telegraf {

namespace {

namespace fs = std::filesystem;

// The text after the last dot of a name; none when the only dot is the first character.
bool has_conf_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.compare(dot + 1, std::string::npos, "conf") == 0;
}

// The "*.conf" files of one directory level, keyed by `prefix` and their name.
void list_conf_files(const fs::path& dir, const std::string& prefix,
                     std::map<std::string, fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if (!has_conf_extension(name) || !fs::is_regular_file(it->path(), type_ec)) continue;
    out.emplace(prefix + import::path_text(it->path().filename()), it->path());
  }
}

// The first two dot-separated parts of an instance key.
std::string_view plugin_key(std::string_view key) {
  const std::size_t first = key.find('.');
  if (first == std::string_view::npos) return key;
  const std::size_t second = key.find('.', first + 1);
  return second == std::string_view::npos ? key : key.substr(0, second);
}

}  // namespace

Result<import::ImportedFile> convert_file(std::string_view source, std::string_view text,
                                          const import::ImportOptions& options) {
  import::ObjectName named = import::input_name(fs::path(std::string(source)), source, "telegraf");
  TRY_ASSIGN(import::ImportedFile file,
             convert_plugins(source, named.name, import::file_path(options, named.name), text, options));
  if (named.warning) file.warnings.push_back(std::move(*named.warning));
  return file;
}

Result<std::vector<import::ImportedFile>> import_conf(const fs::path& path,
                                                      const import::ImportOptions& options) {
  std::map<std::string, fs::path> inputs;  // key to file, keys in byte order
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    inputs.emplace(import::path_text(path.filename()), path);
  } else {
    list_conf_files(path, "", inputs);
    list_conf_files(path / "telegraf.d", "telegraf.d/", inputs);
  }
  if (inputs.empty())
    return fail_plain(fmt::format("no *.conf files in {}", import::path_text(path)));
  std::vector<import::ImportedFile> files;
  for (const auto& [key, file] : inputs) {
    TRY_ASSIGN(const std::string text, import::read_input(file));
    TRY_ASSIGN(auto converted, convert_file(key, text, options));
    files.push_back(std::move(converted));
  }
  import::dedupe_paths(files);
  return files;
}

std::size_t local_overlaps(std::span<import::ImportedFile> files,
                           std::span<const import::ImportedFile> local) {
  // The local files defining each plugin, in their order, each file once: one pass over the
  // local instances rather than one per imported key.
  std::map<std::string_view, std::vector<std::size_t>> defined_in;
  for (std::size_t i = 0; i < local.size(); ++i) {
    for (const std::string& k : local[i].instances) {
      std::vector<std::size_t>& in = defined_in[plugin_key(k)];
      if (in.empty() || in.back() != i) in.push_back(i);
    }
  }
  std::size_t added = 0;
  for (import::ImportedFile& file : files) {
    for (const std::string& key : file.instances) {
      if (!key.starts_with("inputs.")) continue;
      const std::string_view plugin = plugin_key(key);
      auto found = defined_in.find(plugin);
      if (found == defined_in.end()) continue;
      std::vector<std::string_view> sources;
      for (std::size_t i : found->second) sources.push_back(local[i].source);
      file.warnings.push_back(
          fmt::format("{}: {} is also in the local directory ({}); side by side, Telegraf runs both",
                      key, plugin, fmt::join(sources, ", ")));
      ++added;
    }
  }
  return added;
}

}  // namespace ov::telegraf
