#include "workcopy/journal.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/entry_owner.hpp"
#include "ov/core/json_read.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/sha256.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

constexpr std::pair<Mover, std::string_view> movers[] = {{Mover::pull, "pull"},
                                                         {Mover::rebase, "rebase"}};

constexpr std::pair<Source, std::string_view> sources[] = {
    {Source::removed, "removed"}, {Source::snapshot, "snapshot"}, {Source::staged, "staged"}};

constexpr std::pair<Outcome, std::string_view> outcomes[] = {{Outcome::written, "written"},
                                                             {Outcome::merged, "merged"},
                                                             {Outcome::conflicted, "conflicted"},
                                                             {Outcome::restored, "restored"}};

constexpr std::string_view digest_prefix = "sha256:";
// Inside the mark: the bytes the move found, and the list of what its runs applied.
constexpr std::string_view found_dir = "found";
constexpr std::string_view applied_file = "applied";

template <class T, std::size_t N>
std::optional<T> value_named(const std::pair<T, std::string_view> (&table)[N],
                             std::string_view name) {
  for (const auto& [value, text] : table)
    if (text == name) return value;
  return std::nullopt;
}

template <class T, std::size_t N>
std::string_view name_of(const std::pair<T, std::string_view> (&table)[N], T value) {
  for (const auto& [v, text] : table)
    if (v == value) return text;
  return {};
}

// True for a rebase to a revision below the one it moves from (a server answering an earlier
// latest revision than before: another context's, one restored from a backup).
bool to_earlier(const MoveReport& report, std::int64_t revision) {
  return report.mover == Mover::rebase && report.from > revision;
}

std::string journal_text(const Journal& journal, std::int64_t revision) {
  nlohmann::json changes = nlohmann::json::array();
  for (const auto& [path, change] : journal.changes) {
    nlohmann::json entry{{"path", path}, {"source", name_of(sources, change.source)}};
    if (change.before) entry["before"] = *change.before;
    changes.push_back(std::move(entry));
  }
  return nlohmann::json{{"changes", std::move(changes)},
                        {"conflicts", journal.report.conflicts},
                        {"earlier", to_earlier(journal.report, revision)},
                        {"from", journal.report.from}}
             // Paths are UTF-8 already; a replaced byte would only make a path the reader refuses.
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

Error damaged(const std::filesystem::path& path) {
  return Error::plain(
      fmt::format("reading {}: the journal of an unfinished command is damaged", path.string()));
}

// True when a journal's starting revision `from` fits the move to `revision`: a pull reports
// none (0); a rebase moved from a revision on the side of `revision` that the journal's
// "earlier" says. A journal of an earlier version says no side: it moved from any other
// revision, a lower one too.
bool fits_move(Mover mover, std::int64_t from, std::optional<bool> earlier, std::int64_t revision) {
  if (mover == Mover::pull) return from == 0 && !earlier.value_or(false);
  if (!earlier) return from != revision;
  return *earlier ? from > revision : from < revision;
}

// The journal text back, read as every JSON file of the program is. Every path must name a spec
// file, so that a damaged journal never reaches outside the working tree; each conflict must be
// one of its changed files, and the revision it moved from must fit the move (fits_move).
Result<Journal> parse_journal(const std::filesystem::path& path, const std::string& text,
                              Mover mover, std::int64_t revision) {
  auto parsed = json::value_from_bytes(text);
  if (!parsed) return fail(damaged(path));
  const nlohmann::json& doc = *parsed;
  if (!doc.is_object() || !doc.contains("changes") || !doc["changes"].is_array() ||
      !doc.contains("conflicts") || !doc["conflicts"].is_array() || !doc.contains("from") ||
      !doc["from"].is_number_integer())
    return fail(damaged(path));
  // A base revision may be below 0 (a server may answer one); none is beyond the signed range.
  if (doc["from"].is_number_unsigned() &&
      doc["from"].get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return fail(damaged(path));
  std::optional<bool> earlier;
  if (doc.contains("earlier")) {
    if (!doc["earlier"].is_boolean()) return fail(damaged(path));
    earlier = doc["earlier"].get<bool>();
  }
  const auto from = doc["from"].get<std::int64_t>();
  if (!fits_move(mover, from, earlier, revision)) return fail(damaged(path));
  Journal out;
  out.report.mover = mover;
  out.report.from = from;
  for (const auto& change : doc["changes"]) {
    if (!change.is_object() || !change.contains("path") || !change["path"].is_string() ||
        !change.contains("source") || !change["source"].is_string())
      return fail(damaged(path));
    const auto& rel = change["path"].get_ref<const std::string&>();
    const auto source = value_named(sources, change["source"].get_ref<const std::string&>());
    if (!is_spec_path(rel) || !source) return fail(damaged(path));
    Change entry{.source = *source, .before = std::nullopt};
    if (change.contains("before")) {
      const auto& before = change["before"];
      if (!before.is_string() || !is_file_state(before.get_ref<const std::string&>()))
        return fail(damaged(path));
      entry.before = before.get<std::string>();
    }
    out.changes.emplace(rel, std::move(entry));
  }
  for (const auto& conflict : doc["conflicts"]) {
    if (!conflict.is_string() || !out.changes.contains(conflict.get<std::string>()))
      return fail(damaged(path));
    out.report.conflicts.push_back(conflict.get<std::string>());
  }
  return out;
}

// The applied list: "{path}\t{outcome}\t{state}" a line for a write made, and
// "{path}\t{outcome}\t{state}\t{over}" for one about to be made; a later line of a path over an
// earlier one. A last line without its line feed was cut off by a stop and says nothing.
Result<void> parse_applied(const std::filesystem::path& path, std::string_view text,
                           Journal& journal) {
  while (true) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return {};
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::vector<std::string_view> fields;
    for (auto tab = line.find('\t');; tab = line.find('\t')) {
      fields.push_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    if (fields.size() != 3 && fields.size() != 4) return fail(damaged(path));
    const std::string rel(fields[0]);
    const auto outcome = value_named(outcomes, fields[1]);
    if (!journal.changes.contains(rel) || !outcome || !is_file_state(fields[2]))
      return fail(damaged(path));
    Applied applied{*outcome, std::string(fields[2]), std::nullopt};
    if (fields.size() == 4) {
      if (!is_file_state(fields[3])) return fail(damaged(path));
      applied.over = std::string(fields[3]);
    }
    journal.applied[rel] = std::move(applied);
  }
}

// The mark an earlier version left for a pull: the files it removes, one a line; it writes
// every file of the snapshot.
Result<Journal> read_pull_list(const DirFd& snapshot, const std::string& mark) {
  const auto path = snapshot.path_of(mark);
  auto text = read_entry(snapshot.get(), mark);
  if (!text) return fail(std::move(text.error()).context(fmt::format("reading {}", path.string())));
  Journal out;
  out.report.mover = Mover::pull;
  const std::string list = std::move(*text).value_or(std::string());
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (is_spec_path(line)) out.changes.emplace(line, Change{});
  }
  TRY_ASSIGN(const SpecTree tree, read_snapshot_tree(snapshot.path()));
  for (const auto& [rel, bytes] : tree) out.changes[rel] = Change{Source::snapshot, std::nullopt};
  return out;
}

// The bytes of the file `rel` below `dir`, or nothing when there is none.
Result<std::optional<std::string>> bytes_below(const DirFd& dir, std::string_view rel) {
  const auto [parent, name] = split_parent(rel);
  TRY_ASSIGN(const DirFd sub, open_existing_dir_at(dir, parent));
  if (sub.get() < 0) return std::nullopt;
  auto bytes = read_entry(sub.get(), name);
  if (!bytes) {
    return fail(
        std::move(bytes.error()).context(fmt::format("reading {}", dir.path_of(rel).string())));
  }
  return std::move(*bytes);
}

// Writes `bytes` as the file `rel` below `dir`, creating its folders.
Result<void> write_below(const DirFd& dir, std::string_view rel, std::string_view bytes) {
  const auto [parent, name] = split_parent(rel);
  TRY_ASSIGN(const DirFd sub, open_dir_at(dir, parent, true));
  return replace_file_at(sub, name, bytes);
}

}  // namespace

std::string mark_name(Mover mover) {
  return std::string(layout::unfinished_prefix) + std::string(name_of(movers, mover));
}

std::string file_state(std::string_view bytes) {
  return std::string(digest_prefix) + sha256::hex(sha256::of(bytes));
}

bool is_file_state(std::string_view state) {
  if (state == no_file || state == other_entry) return true;
  if (!state.starts_with(digest_prefix) || state.size() != digest_prefix.size() + 64) return false;
  return std::all_of(state.begin() + digest_prefix.size(), state.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

StageExtra journal_writer(const Journal& journal, const Overlay& changes, const SpecTree& working,
                          std::int64_t revision) {
  return [&journal, &changes, &working, revision](const DirFd& fresh) -> Result<void> {
    const std::string mark = mark_name(journal.report.mover);
    // Read back as the run that applies it reads it: a journal it would refuse is never placed,
    // and the move stops here, before the swap, changing nothing.
    const std::string text = journal_text(journal, revision);
    if (!parse_journal(fresh.path_of(mark), text, journal.report.mover, revision)) {
      const std::string move =
          journal.report.mover == Mover::rebase
              ? fmt::format("rebase from r{} to r{}", journal.report.from, revision)
              : fmt::format("pull to r{}", revision);
      return fail_plain(
          fmt::format("the {} cannot be recorded in its journal; nothing was changed", move));
    }
    TRY(make_dir_at(fresh, mark));
    TRY_ASSIGN(const DirFd dir, open_dir_at(fresh, mark, false));
    TRY(make_dir_at(dir, layout::staged_dir));
    TRY(make_dir_at(dir, found_dir));
    TRY_ASSIGN(const DirFd staged, open_dir_at(dir, layout::staged_dir, false));
    TRY_ASSIGN(const DirFd found, open_dir_at(dir, found_dir, false));
    for (const auto& [rel, change] : journal.changes) {
      if (change.source == Source::staged) TRY(write_below(staged, rel, *changes.at(rel)));
      const auto had = working.find(rel);
      if (had != working.end()) TRY(write_below(found, rel, had->second));
    }
    // The applied list is there from the start, flushed with the journal, so that a note
    // flushed later needs no flush of the folder.
    TRY(replace_file_at(dir, applied_file, "", {.keep_mode = false, .sync = false}));
    return replace_file_at(dir, layout::journal_file, text, {.keep_mode = false, .sync = false});
  };
}

Result<Journal> read_journal(const DirFd& snapshot, Mover mover, std::int64_t revision) {
  const std::string mark = mark_name(mover);
  if (entry_type(snapshot, mark) == S_IFREG) return read_pull_list(snapshot, mark);
  TRY_ASSIGN(const DirFd dir, open_dir_at(snapshot, mark, false));
  const auto path = dir.path_of(layout::journal_file);
  auto text = read_entry(dir.get(), layout::journal_file);
  if (!text) return fail(std::move(text.error()).context(fmt::format("reading {}", path.string())));
  if (!*text) return fail(damaged(path));
  TRY_ASSIGN(Journal journal, parse_journal(path, **text, mover, revision));
  const auto applied_path = dir.path_of(applied_file);
  auto applied = read_entry(dir.get(), applied_file);
  if (!applied) {
    return fail(
        std::move(applied.error()).context(fmt::format("reading {}", applied_path.string())));
  }
  if (*applied) TRY(parse_applied(applied_path, **applied, journal));
  return journal;
}

Result<JournalFiles> JournalFiles::open(const DirFd& snapshot, Mover mover) {
  JournalFiles files;
  TRY_ASSIGN(files.snapshot_, open_dir_at(snapshot, "", false));
  const std::string mark = mark_name(mover);
  if (entry_type(snapshot, mark) != S_IFDIR) return files;
  TRY_ASSIGN(files.mark_, open_dir_at(snapshot, mark, false));
  if (entry_type(*files.mark_, layout::staged_dir) == S_IFDIR) {
    TRY_ASSIGN(files.staged_, open_dir_at(*files.mark_, layout::staged_dir, false));
  }
  if (entry_type(*files.mark_, found_dir) == S_IFDIR) {
    TRY_ASSIGN(files.found_, open_dir_at(*files.mark_, found_dir, false));
  }
  return files;
}

Result<std::optional<std::string>> JournalFiles::target(std::string_view rel,
                                                        const Change& change) const {
  if (change.source == Source::removed) return std::nullopt;
  const DirFd* dir = change.source == Source::staged ? (staged_ ? &*staged_ : nullptr) : &snapshot_;
  const auto path = change.source == Source::staged && mark_
                        ? mark_->path_of(layout::staged_dir) / std::string(rel)
                        : snapshot_.path_of(rel);
  if (!dir) return fail(damaged(path));
  TRY_ASSIGN(auto bytes, bytes_below(*dir, rel));
  if (!bytes) return fail(damaged(path));
  return bytes;
}

Result<std::optional<std::string>> JournalFiles::found(std::string_view rel) const {
  if (!found_) return std::nullopt;
  return bytes_below(*found_, rel);
}

Result<void> JournalFiles::note_applied(std::string_view rel, const Applied& applied) {
  if (!mark_) return {};  // an earlier version's pull keeps no such list
  std::string line =
      fmt::format("{}\t{}\t{}", rel, name_of(outcomes, applied.outcome), applied.state);
  if (applied.over) line += "\t" + *applied.over;
  line += "\n";
  const std::string name(applied_file);
  const auto path = mark_->path_of(applied_file);
  // The list is made with the journal; one of an earlier version is made by its first note.
  // Only a list this note made is given the copy's owner.
  auto opened = lib::open_or_make_at(mark_->get(), name.c_str(),
                                     O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (!opened) return fail(path_error(path, os_errno(opened.error()).value_or(EIO)));
  const bool made = opened->made;
  const int fd = opened->fd.release();
  if (made) mark_->give_made(fd);
  // One write of a short line: a stop leaves it whole or cuts off only its end.
  const ssize_t n = ::write(fd, line.data(), line.size());
  const int e = n < 0 ? errno : EIO;
  if (n != static_cast<ssize_t>(line.size())) {
    ::close(fd);
    return fail(path_error(path, e));
  }
  // A note before a write reaches the disk first, so that no power cut can keep the write and
  // lose the note; a note after one is flushed with the working files.
  if (applied.over && (::fdatasync(fd) != 0 || (made && ::fsync(mark_->get()) != 0))) {
    const int sync_errno = errno;
    ::close(fd);
    return fail(path_error(path, sync_errno));
  }
  if (::close(fd) != 0) return fail(path_error(path, errno));
  return {};
}

}  // namespace ov::workcopy
