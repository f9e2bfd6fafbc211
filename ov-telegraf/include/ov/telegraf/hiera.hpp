#pragma once
// The Telegraf data of a Hiera 5 hierarchy as Telegraf layers: each level's data files found by
// its path patterns, each file's "telegraf::" keys one layer whose selector comes from the texts
// the pattern's variables matched, one precedence band of 100 per level.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/spec/import/imported_file.hpp"

namespace ov::hiera {

// The options of one run.
struct HieraOptions {
  std::string owner = "admins";
  std::string prefix = "layers/hiera";
  std::map<std::string, std::string> facts;  // hierarchy variable as written to label key
};

// One hierarchy entry as read.
struct HieraLevel {
  std::string name;
  std::string slug;
  std::filesystem::path data_dir;  // the Hiera directory joined with the level's datadir
  std::string data_dir_label;      // the datadir as shown in sources
  std::vector<std::string> patterns;
  std::int64_t precedence = 0;
};

// One piece of a path pattern: a literal ('*' a wildcard in it) or a variable as written.
struct PathPiece {
  bool variable = false;
  std::string text;
  bool operator==(const PathPiece&) const = default;
};

// A variable as written and the text it matched.
struct Capture {
  std::string variable;
  std::string text;
  bool operator==(const Capture&) const = default;
};

// A data file: its path below the level's data directory and that path as text.
struct DataFile {
  std::filesystem::path path;
  std::string text;
};

// The state of one run.
struct HieraRun {
  std::vector<import::ImportedFile> files;
  std::vector<std::string> warnings;                 // general warnings
  std::vector<std::string> merge_keys;               // keys looked up with hash or deep merge
  std::map<std::string, std::size_t> key_counts;     // "telegraf::" key to data files setting it
  std::map<std::string, std::string> layer_names;    // name of a produced layer to its source
};

// What a run gives: the layers in production order and the general warnings.
struct HieraResult {
  std::vector<import::ImportedFile> files;
  std::vector<std::string> warnings;
};

// Reads "hiera.yaml" in `dir` and imports every level's matched data files. Fails with the
// hierarchy's errors, a data file's error, or "no data file of {path} sets telegraf::*".
Result<HieraResult> import_hiera(const std::filesystem::path& dir, const HieraOptions& options);

// The YAML files below a data directory, depth first in byte order of the names; a missing
// directory gives none.
std::vector<DataFile> find_data_files(const std::filesystem::path& data_dir);

// The pieces of a pattern text.
std::vector<PathPiece> parse_pattern(std::string_view pattern);

// The captures of a whole-text match, or nothing.
std::optional<std::vector<Capture>> match_pattern(const std::vector<PathPiece>& pieces,
                                                  std::string_view text);

// The label key of a variable as written.
std::string label_key(std::string_view variable, const std::map<std::string, std::string>& facts);

// One matched data file into at most one layer of the run.
Result<void> import_data_file(HieraRun& run, const HieraLevel& level, const DataFile& file,
                              const std::vector<Capture>& captures, const HieraOptions& options);

// Appends the warnings on plugin keys set at several levels without a hash or deep merge.
void first_found_warnings(HieraRun& run);

}  // namespace ov::hiera
