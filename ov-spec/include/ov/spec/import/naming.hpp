#pragma once
// The names and working-copy paths of imported files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ov/spec/import/imported_file.hpp"

namespace ov::import {

// Lower-cased (full case mapping), "a"-"z", "0"-"9" and the `allowed` characters kept, every
// run of anything else one "-", no "-" at either end.
std::string slug(std::string_view text, std::string_view allowed = {});

// The longest name part: "imported-" and it stay within the 253 bytes of an object name.
inline constexpr std::size_t max_name_part = 244;

// The part of an imported object's name and file name made of a text (a file stem, a host or
// directory name): its slug (`allowed` kept) without the "." and "-" at either end, since a file
// whose name begins with "." is hidden from the spec tree and a name ends with a letter or digit.
// A part longer than `max_bytes` keeps its head, followed by "-" and eight hexadecimal digits of
// the text's SHA-256; a text that leaves nothing gives `fallback`'s slug, "-" and those digits
// (an empty text, which names nothing, `fallback`'s slug alone). The digits keep texts apart
// that give one head or none, and give a text the same part at every import. Every importer
// names what it writes after its inputs through this.
struct NamePart {
  std::string text;
  bool as_written = true;  // the text's slug as it is
};
NamePart name_part(std::string_view text, std::string_view allowed, std::string_view fallback,
                   std::size_t max_bytes = max_name_part);

// The warning for an object named otherwise than its input's slug: "{source}: the name gives no
// valid name as it is; named {name}".
std::string renamed_warning(std::string_view source, std::string_view name);

// The default name of an imported object: "imported-" and the name part ("." kept) of the input's
// file stem, or of `fallback` when the path has no last component with a stem.
struct ObjectName {
  std::string name;
  std::optional<std::string> warning;  // renamed_warning of `source`, where not the slug
};
ObjectName input_name(const std::filesystem::path& input, std::string_view source,
                      std::string_view fallback);
std::string object_name(const std::filesystem::path& input, std::string_view fallback);

// "{prefix without trailing "/"}/{name without leading "imported-" runs}.toml".
std::string file_path(const ImportOptions& options, std::string_view name);

// Makes the paths of the list unique in place: a later file at a taken path gets "-2" before its
// ".toml" (or "-2.toml" appended), repeatedly.
void dedupe_paths(std::vector<ImportedFile>& files);

// The same for a list of names: a later name equal to an earlier one gets "-2", repeatedly.
void dedupe_names(std::vector<std::string>& names);

// Finds the first free name of a numbered series "{prefix}2", "{prefix}3", … in amortised
// constant time: it keeps, per prefix, the number below which every name of the series was seen
// taken, so the k-th instance of one plugin costs a lookup or two instead of k. Sound as long as
// a name once taken stays taken while the counters live (names are only ever added).
class SuffixCounters {
 public:
  // The first "{prefix}{n}", for n = 2, 3, 4 and so on, for which `taken` is false.
  template <class Taken>
  std::string first_free(const std::string& prefix, const Taken& taken) {
    std::uint64_t& next = next_.try_emplace(prefix, 2).first->second;
    for (;; ++next) {
      std::string name = prefix + std::to_string(next);
      if (!taken(name)) return name;
    }
  }

 private:
  std::unordered_map<std::string, std::uint64_t> next_;
};

}  // namespace ov::import
