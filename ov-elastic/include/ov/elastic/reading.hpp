#pragma once
// The reading stage of the Beats importer: a host's Filebeat or Winlogbeat configuration files
// and the input files they name, and the value tree every later stage works on, with dotted keys
// expanded and the two path operations through which the stages read and write it.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

namespace ov::elastic {

// The Beat being imported.
enum class BeatKind { filebeat, winlogbeat };

// "filebeat" or "winlogbeat".
std::string_view kind_text(BeatKind kind);

// A file reached through filebeat.config.inputs.path.
struct BeatsInputFile {
  std::string name;  // relative to the configuration directory, or the whole path outside it
  std::string text;
};

// One configuration file of the host.
struct BeatsConfigFile {
  std::string name;  // the file's own name
  std::string text;
  std::vector<BeatsInputFile> input_files;  // in path order
};

// The host's name (file stem or directory name) and its configuration files of the Beat.
struct HostFiles {
  std::string host;
  std::vector<BeatsConfigFile> files;
};

// The file, or the YAML files of the directory that mention the Beat, with their input files.
// Fails with "reading {path}" or "no {kind} config in {path}".
Result<HostFiles> read_host_files(BeatKind kind, const std::filesystem::path& path);

// The YAML text as a value tree with dotted keys expanded; "{name}: not valid YAML: {error}", or
// import::number_refused for a number no layer holds as written.
Result<nlohmann::json> parse_yaml(std::string_view name, std::string_view text);

// Every key "a.b" of every table stored as nested tables, in ascending key order.
nlohmann::json expand_dotted_keys(const nlohmann::json& value);

// Removes and gives the value under a dotted path; a table left empty on the way goes too.
std::optional<nlohmann::json> take_path(nlohmann::json& table, std::string_view path);

// Stores a value under a dotted path, making missing tables; a non-table on the way drops it.
void set_path(nlohmann::json& table, std::string_view path, nlohmann::json value);

// A regular file whose extension is exactly "yml" or "yaml".
bool is_yaml_file(const std::filesystem::path& path);

// Removes every path whose file name starts with ".".
void drop_hidden_files(std::vector<std::filesystem::path>& paths);

}  // namespace ov::elastic
