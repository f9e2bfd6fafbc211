// Reading a Hiera 5 hierarchy: its levels, the data files below each level's directory and the
// path patterns that pick them.

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <new>
#include <set>

#include "ov/core/utf8.hpp"
#include "ov/spec/import/imported_file.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/import/yaml_input.hpp"
#include "ov/telegraf/hiera.hpp"

namespace ov::hiera {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Walks one directory; `seen` holds the (device, inode) of every directory entered, so links
// that loop back end the walk there.
void walk(const fs::path& top, const fs::path& rel, std::set<std::pair<dev_t, ino_t>>& seen,
          std::vector<DataFile>& out) {
  // An empty `rel` stands for `top` itself. Entries are recorded relative to `top`, so
  // DataFile::path never includes the data directory.
  const fs::path dir = rel.empty() ? top : top / rel;
  struct stat st {};
  // stat follows symlinks, so a link to a directory already entered yields the same (device,
  // inode) and is not walked again. A directory that cannot be stat'ed is skipped quietly.
  if (::stat(dir.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return;
  std::vector<fs::path> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  // A listing error stops the listing, but the names gathered so far are still processed.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename());
  }
  // Sorting by native bytes makes the output order independent of the filesystem's listing order.
  std::sort(names.begin(), names.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  for (const fs::path& name : names) {
    const fs::path entry = rel.empty() ? name : rel / name;
    std::error_code type_ec;
    // fs::status follows links. A broken link reports an error and is skipped rather than failing
    // the walk.
    const fs::file_status status = fs::status(top / entry, type_ec);
    if (type_ec) continue;
    if (fs::is_directory(status)) {
      walk(top, entry, seen, out);
    } else if (fs::is_regular_file(status)) {
      const std::string ext = name.extension().native();
      // Only the exact lower-case extensions count, so ".YAML" and other files are ignored.
      if (ext != ".yaml" && ext != ".yml") continue;
      // "/" separates the parts; on Linux a backslash is part of a name and stays.
      out.push_back({entry, import::path_text(entry)});
    }
  }
}

// The length of the next character at `pos`.
std::size_t char_length(std::string_view text, std::size_t pos) {
  // The floor of 1 guarantees that callers advancing by this length always move forward.
  return std::max<std::size_t>(1, utf8::decode_at(text, pos).length);
}

// The byte lengths a wildcard or variable may take at the start of `text`: every character
// boundary up to the next '/'.
std::vector<std::size_t> spans(std::string_view text, bool allow_empty) {
  // Lengths never cross a '/', so a wildcard or variable stays within one path component. For
  // "ab/c" this yields {0,1,2} with allow_empty and {1,2} without. Text that starts with '/' gives
  // only 0, or nothing.
  std::vector<std::size_t> out;
  if (allow_empty) out.push_back(0);
  const std::size_t limit = std::min(text.find('/'), text.size());
  for (std::size_t pos = 0; pos < limit;) {
    pos += char_length(text, pos);
    // The clamp keeps a character decoded past the limit from reaching beyond it.
    out.push_back(std::min(pos, limit));
  }
  return out;
}

// Declared ahead because match_from and match_literal call each other.
bool match_from(const std::vector<PathPiece>& pieces, std::size_t index, std::string_view text,
                std::vector<Capture>& captures);

// Matches a literal (with its '*' wildcards) and then the pieces after `index`.
bool match_literal(const std::vector<PathPiece>& pieces, std::size_t index, std::string_view literal,
                   std::string_view text, std::vector<Capture>& captures) {
  // Only the first '*' is handled here. The remainder is matched recursively with the same index,
  // so "a*b*c" works.
  const std::size_t star = literal.find('*');
  if (star == std::string_view::npos) {
    if (!text.starts_with(literal)) return false;
    return match_from(pieces, index + 1, text.substr(literal.size()), captures);
  }
  const std::string_view head = literal.substr(0, star);
  if (!text.starts_with(head)) return false;
  const std::string_view after = text.substr(head.size());
  // Shortest lengths are tried first, including empty, which backtracks. For "x*.yaml" against
  // "xab.yaml", the head "x" leaves "ab.yaml"; j=2 leaves ".yaml", which matches the rest.
  for (std::size_t j : spans(after, true))
    if (match_literal(pieces, index, literal.substr(star + 1), after.substr(j), captures)) return true;
  return false;
}

// Matches the pieces from `index` on against the whole rest of the text, the shortest first.
bool match_from(const std::vector<PathPiece>& pieces, std::size_t index, std::string_view text,
                std::vector<Capture>& captures) {
  // Running out of pieces counts only if the text is used up too, which makes this a whole-text
  // match.
  if (index == pieces.size()) return text.empty();
  const PathPiece& piece = pieces[index];
  if (!piece.variable) return match_literal(pieces, index, piece.text, text, captures);
  // A variable takes at least one character. Failed tries are popped, so `captures` ends up
  // holding only the successful path. For "nodes/%{fqdn}.yaml" against "nodes/web1.yaml", the
  // capture grows from "w" up to "web1", where ".yaml" finally matches.
  for (std::size_t i : spans(text, false)) {
    captures.push_back({piece.text, std::string(text.substr(0, i))});
    if (match_from(pieces, index + 1, text.substr(i), captures)) return true;
    captures.pop_back();
  }
  return false;
}

// Returns null when the pointer's target is missing or is not a string.
const json* text_at(const json& doc, const char* pointer) {
  const json::json_pointer ptr(pointer);
  if (!doc.contains(ptr)) return nullptr;
  const json& value = doc.at(ptr);
  return value.is_string() ? &value : nullptr;
}

std::string display(const fs::path& path) { return import::path_text(path); }

}  // namespace

// `seen` is fresh on each call, so separate levels can walk the same directory.
std::vector<DataFile> find_data_files(const fs::path& data_dir) {
  std::vector<DataFile> out;
  std::set<std::pair<dev_t, ino_t>> seen;
  walk(data_dir, {}, seen, out);
  return out;
}

// For example, "nodes/%{ ::trusted.certname }.yaml" yields the literal "nodes/", the variable "
// ::trusted.certname " as written (label_key trims it), and ".yaml". An unclosed "%{" stays
// literal to the end.
std::vector<PathPiece> parse_pattern(std::string_view pattern) {
  std::vector<PathPiece> pieces;
  std::string_view rest = pattern;
  while (true) {
    const std::size_t open = rest.find("%{");
    if (open == std::string_view::npos) break;
    if (open > 0) pieces.push_back({false, std::string(rest.substr(0, open))});
    const std::size_t close = rest.find('}', open + 2);
    if (close == std::string_view::npos) {
      pieces.push_back({false, std::string(rest.substr(open))});
      return pieces;
    }
    pieces.push_back({true, std::string(rest.substr(open + 2, close - open - 2))});
    rest = rest.substr(close + 1);
  }
  if (!rest.empty()) pieces.push_back({false, std::string(rest)});
  return pieces;
}

std::optional<std::vector<Capture>> match_pattern(const std::vector<PathPiece>& pieces,
                                                  std::string_view text) {
  std::vector<Capture> captures;
  // An empty pattern matches no file, not even an empty text.
  if (pieces.empty()) return std::nullopt;
  if (!match_from(pieces, 0, text, captures)) return std::nullopt;
  return captures;
}

Result<HieraResult> import_hiera(const fs::path& dir, const HieraOptions& options) {
  const fs::path hierarchy_file = dir / "hiera.yaml";
  TRY_ASSIGN(const std::string text, import::read_input(hierarchy_file, parse::LineBreaks::yaml));
  // Numbers of the hierarchy are read as Hiera reads them; none of them reaches a layer.
  TRY_ASSIGN(const json doc,
             import::read_yaml("hiera.yaml", text, import::kYaml11InOrder, nullptr));
  // Only an unsigned integer 5 is accepted. 5.0 or "5" is refused.
  const json* version = doc.is_object() && doc.contains("version") ? &doc["version"] : nullptr;
  if (!version || !version->is_number_unsigned() || version->get<std::uint64_t>() != 5)
    return fail_plain("hiera.yaml: only Hiera 5 hierarchies are imported");
  const json* default_dir = text_at(doc, "/defaults/datadir");
  const std::string default_datadir = default_dir ? default_dir->get<std::string>() : "data";
  const json* hierarchy = doc.contains("hierarchy") ? &doc["hierarchy"] : nullptr;
  if (!hierarchy || !hierarchy->is_array() || hierarchy->empty())
    return fail_plain("hiera.yaml: no hierarchy");

  HieraRun run;
  const std::size_t n = hierarchy->size();
  for (std::size_t i = 0; i < n; ++i) {
    // A non-object entry is treated as an empty table. It becomes "level" with no patterns and is
    // skipped below without a warning.
    const json& entry = (*hierarchy)[i];
    const json none = json::object();
    const json& e = entry.is_object() ? entry : none;
    HieraLevel level;
    level.name = e.contains("name") && e["name"].is_string() ? e["name"].get<std::string>() : "level";
    level.slug = import::slug(level.name);
    // A data_hash counts as foreign only when it is a string other than yaml_data. mapped_paths
    // and uri skip the level whatever their value.
    const bool foreign_data = e.contains("data_hash") && e["data_hash"].is_string() &&
                              e["data_hash"].get<std::string>() != "yaml_data";
    if (e.contains("mapped_paths") || e.contains("uri") || foreign_data) {
      run.warnings.push_back(fmt::format(
          "level {}: only yaml_data with path, paths, glob or globs is imported; skipped", level.name));
      continue;
    }
    const std::string datadir =
        e.contains("datadir") && e["datadir"].is_string() ? e["datadir"].get<std::string>() : default_datadir;
    level.data_dir = dir / datadir;
    // A relative datadir is labelled as written. An absolute one is labelled relative to `dir`
    // when it lies inside it, and by its full path otherwise. An empty or "..".-led relative form
    // counts as outside.
    if (fs::path(datadir).is_relative()) {
      level.data_dir_label = datadir;
    } else {
      const fs::path rel = level.data_dir.lexically_relative(dir);
      const bool inside = !rel.empty() && *rel.begin() != "..";
      level.data_dir_label = display(inside ? rel : level.data_dir);
    }
    // The first level gets the highest band. With three entries the bands are 300, 200 and 100.
    // Skipped entries still count in n, so bands can have gaps.
    level.precedence = static_cast<std::int64_t>(n - i) * 100;
    // Plain paths and globs are matched the same way; a '*' is handled by the literal's wildcard.
    // Patterns are tried in the order path, glob, paths, globs.
    for (const char* key : {"path", "glob"})
      if (e.contains(key) && e[key].is_string()) level.patterns.push_back(e[key].get<std::string>());
    for (const char* key : {"paths", "globs"})
      if (e.contains(key) && e[key].is_array())
        for (const json& p : e[key])
          if (p.is_string()) level.patterns.push_back(p.get<std::string>());
    // A level without a usable pattern is dropped without a warning.
    if (level.patterns.empty()) continue;
    if (level.slug.empty()) {
      // A name of only non-Latin letters or punctuation: the level still needs a directory.
      level.slug = fmt::format("level-{}", i + 1);
      std::string_view prefix = options.prefix;
      while (prefix.ends_with('/')) prefix.remove_suffix(1);
      run.warnings.push_back(fmt::format("level {}: the name gives no directory name; its layers go to {}/{}",
                                         level.name, prefix, level.slug));
    }
    // The directory is walked once per level, and its files are matched against every pattern of
    // that level.
    const std::vector<DataFile> data_files = find_data_files(level.data_dir);
    // A file matched by several patterns of one level is imported once, with the captures of the
    // first pattern that matched.
    std::set<std::string> taken;
    for (const std::string& pattern : level.patterns) {
      const std::vector<PathPiece> pieces = parse_pattern(pattern);
      for (const DataFile& file : data_files) {
        auto captures = match_pattern(pieces, file.text);
        if (!captures || !taken.insert(file.text).second) continue;
        // Memory that runs out while a data file is read and made a layer is told of that file.
        try {
          TRY(import_data_file(run, level, file, *captures, options));
        } catch (const std::bad_alloc&) {
          return fail(import::out_of_memory(level.data_dir_label + "/" + file.text));
        }
      }
    }
  }
  // This must run after every level, because it reads the key counts and merge keys gathered from
  // all data files.
  first_found_warnings(run);
  // Warnings alone do not make a result: at least one layer must have been produced.
  if (run.files.empty())
    return fail_plain(fmt::format("no data file of {} sets telegraf::*", display(hierarchy_file)));
  return HieraResult{std::move(run.files), std::move(run.warnings)};
}

}  // namespace ov::hiera
