#pragma once
// Logstash pipelines (one configuration file, or a directory of them) as layers of agent kind
// logstash: one layer per file, one instance per plugin, branches carried as "when" conditions
// and filters ordered by "order".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/naming.hpp"

namespace ov::logstash {

// What the files of one pipeline share: the instance ids taken so far and the filters met.
// id_counters keeps plugin_id linear over many plugins of one name; ids are only ever added.
struct PipelineState {
  std::set<std::string> taken_ids;
  import::SuffixCounters id_counters;
  std::uint64_t filter_count = 0;
};

// One condition a plugin stands under: a branch's condition text, negated for the branches
// already passed over.
struct ConditionTerm {
  bool negated = false;
  std::string text;
};

// The layer files of the pipeline at `path`; support_escapes is Logstash's
// config.support_escapes. Read or parse errors, and a number no layer holds, end the import
// with nothing returned.
Result<std::vector<import::ImportedFile>> import_pipeline(const std::filesystem::path& path,
                                                          const import::ImportOptions& options,
                                                          bool support_escapes);

// The layer of one configuration file named `source`.
Result<import::ImportedFile> convert_file(PipelineState& state, std::string_view source,
                                          std::string_view text,
                                          const import::ImportOptions& options,
                                          bool support_escapes);

// The instance id of a plugin: the slug of its id (or its name), "c_" before a reserved
// "orvelle…", "-2", "-3", … when taken. Does not take it.
std::string plugin_id(std::string_view name, const std::optional<std::string>& id_text,
                      const std::set<std::string>& taken_ids);

// The same id, with the search for a free "-N" resumed where it last stopped for the candidate:
// `counters` must have seen only ids that stay in taken_ids.
std::string plugin_id(std::string_view name, const std::optional<std::string>& id_text,
                      const std::set<std::string>& taken_ids, import::SuffixCounters& counters);

// The condition of a plugin: one plain term as written, else "(A) and !(B) …".
std::string join_conditions(const std::vector<ConditionTerm>& terms);

// Whether a directory entry is a configuration file of the pipeline: a regular file (links
// followed) whose name does not end in "~".
bool is_pipeline_file(const std::filesystem::directory_entry& entry);

}  // namespace ov::logstash
