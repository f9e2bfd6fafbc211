// The journaled move of a working copy's base, shared by pull and rebase, and the pull built on
// it.

#include "ov/commands/workcopy/journaled_move.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/json_read.hpp"
#include "workcopy/base_move.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

using layout::own_path;

constexpr std::pair<Mover, std::string_view> movers[] = {{Mover::pull, "pull"},
                                                         {Mover::rebase, "rebase"}};

// Where a working file's new content comes from when the move is applied.
enum class Source { removed, snapshot, staged };
constexpr std::pair<Source, std::string_view> sources[] = {
    {Source::removed, "removed"}, {Source::snapshot, "snapshot"}, {Source::staged, "staged"}};

std::string mark_name(Mover mover) {
  for (const auto& [m, name] : movers)
    if (m == mover) return std::string(layout::unfinished_prefix) + std::string(name);
  return {};
}

// How a journal names what stood at a working file's place when its move began: "none" for no
// file, "sha256:{hex}" of a regular file's bytes, "other" for anything else (a link, a folder).
// A journal of an earlier version names nothing there.
constexpr std::string_view no_file = "none";
constexpr std::string_view other_entry = "other";
constexpr std::string_view digest_prefix = "sha256:";

std::string digest_text(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
    std::abort();  // SHA-256 is always there; a failure here is a broken library
  std::string out(digest_prefix);
  for (unsigned int i = 0; i < size; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

bool is_state_text(std::string_view text) {
  if (text == no_file || text == other_entry) return true;
  if (!text.starts_with(digest_prefix) || text.size() != digest_prefix.size() + 64) return false;
  return std::all_of(text.begin() + digest_prefix.size(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What stands at a working file's place.
struct Found {
  enum class Kind { none, file, other } kind = Kind::none;
  std::string bytes;   // a file's
  timespec changed{};  // a file's last modification
};

std::string state_text(const Found& found) {
  switch (found.kind) {
    case Found::Kind::none: return std::string(no_file);
    case Found::Kind::file: return digest_text(found.bytes);
    case Found::Kind::other: break;
  }
  return std::string(other_entry);
}

Found file_found(std::string bytes) {
  return Found{.kind = Found::Kind::file, .bytes = std::move(bytes), .changed = {}};
}

// What stands at `rel` below the root, never read through a link. Where its folder cannot be
// opened there is no file either: a write there fails naming what is in the way.
Result<Found> found_at(const std::filesystem::path& root, std::string_view rel) {
  const auto [parent, name] = split_parent(rel);
  auto dir = open_existing_dir(root, parent);
  if (!dir || dir->get() < 0) return Found{};
  const std::string entry(name);
  struct stat st {};
  if (::fstatat(dir->get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Found{};
  if (!S_ISREG(st.st_mode)) return Found{.kind = Found::Kind::other, .bytes = {}, .changed = {}};
  auto bytes = read_entry(dir->get(), name);
  if (!bytes) {
    return fail(std::move(bytes.error())
                    .context(fmt::format("reading {}", (root / std::string(rel)).string())));
  }
  if (!*bytes) return Found{};  // removed meanwhile
  Found out = file_found(std::move(**bytes));
  out.changed = st.st_mtim;
  return out;
}

// One working file's change: where its new content comes from, and what stood at its place when
// the move began (state_text; nothing in a journal of an earlier version).
struct Change {
  Source source = Source::removed;
  std::optional<std::string> before;
};

// A move as its journal holds it: each working file's change, in path order, its report, and
// when the journal was written.
struct Journal {
  std::map<std::string, Change> changes;
  MoveReport report;
  timespec written{};
};

std::string journal_text(const Journal& journal) {
  nlohmann::json changes = nlohmann::json::array();
  for (const auto& [path, change] : journal.changes) {
    for (const auto& [s, name] : sources) {
      if (s != change.source) continue;
      nlohmann::json entry{{"path", path}, {"source", name}};
      if (change.before) entry["before"] = *change.before;
      changes.push_back(std::move(entry));
    }
  }
  return nlohmann::json{{"changes", std::move(changes)},
                        {"conflicts", journal.report.conflicts},
                        {"from", journal.report.from}}
             // Paths are UTF-8 already; a replaced byte would only make a path the reader refuses.
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n";
}

Error damaged(const std::filesystem::path& path) {
  return Error::plain(fmt::format("reading {}: the journal of an unfinished command is damaged",
                                  path.string()));
}

// The journal text back, read as every JSON file of the program is. Every path must name a spec
// file, so that a damaged journal never reaches outside the working tree; each conflict must be
// one of its changed files, and the revision it moved from one below the revision it moved to.
Result<Journal> parse_journal(const std::filesystem::path& path, const std::string& text,
                              Mover mover, std::int64_t revision) {
  auto parsed = json::value_from_bytes(text);
  if (!parsed) return fail(damaged(path));
  const nlohmann::json& doc = *parsed;
  if (!doc.is_object() || !doc.contains("changes") || !doc["changes"].is_array() ||
      !doc.contains("conflicts") || !doc["conflicts"].is_array() || !doc.contains("from") ||
      !doc["from"].is_number_unsigned())
    return fail(damaged(path));
  const std::uint64_t from = doc["from"].get<std::uint64_t>();
  // A pull reports no revision it moved from; a rebase moved from one below the new revision.
  const auto below = static_cast<std::uint64_t>(std::max<std::int64_t>(revision, 0));
  if (mover == Mover::pull ? from != 0 : from >= below) return fail(damaged(path));
  Journal out;
  out.report.mover = mover;
  out.report.from = static_cast<std::int64_t>(from);
  for (const auto& change : doc["changes"]) {
    if (!change.is_object() || !change.contains("path") || !change["path"].is_string() ||
        !change.contains("source") || !change["source"].is_string())
      return fail(damaged(path));
    const auto& rel = change["path"].get_ref<const std::string&>();
    const auto& name = change["source"].get_ref<const std::string&>();
    const auto source = std::find_if(std::begin(sources), std::end(sources),
                                     [&](const auto& s) { return s.second == name; });
    if (!is_spec_path(rel) || source == std::end(sources)) return fail(damaged(path));
    Change entry{.source = source->first, .before = std::nullopt};
    if (change.contains("before")) {
      const auto& before = change["before"];
      if (!before.is_string() || !is_state_text(before.get_ref<const std::string&>()))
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

// When the entry `name` of the directory was last written.
timespec written_at(const DirFd& dir, std::string_view name) {
  struct stat st {};
  if (::fstatat(dir.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return st.st_mtim;
}

// The mark an earlier version left for a pull: the files it removes, one a line; it writes
// every file of the snapshot.
Result<Journal> read_pull_list(const DirFd& snapshot, const std::string& mark) {
  const auto path = snapshot.path_of(mark);
  auto text = read_entry(snapshot.get(), mark);
  if (!text) return fail(std::move(text.error()).context(fmt::format("reading {}", path.string())));
  Journal out;
  out.report.mover = Mover::pull;
  out.written = written_at(snapshot, mark);
  const std::string list = std::move(*text).value_or(std::string());
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (is_spec_path(line)) out.changes.emplace(line, Change{});
  }
  TRY_ASSIGN(const SpecTree tree, read_tree(snapshot.path()));
  for (const auto& [rel, bytes] : tree) out.changes[rel] = Change{Source::snapshot, std::nullopt};
  return out;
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
  journal.written = written_at(dir, layout::journal_file);
  for (const auto& [rel, change] : journal.changes) journal.report.changed.push_back(rel);
  return journal;
}

// The bytes of the file `rel` below `dir`, which the journal says are there.
Result<std::string> staged_bytes(const DirFd& dir, std::string_view rel) {
  const auto [parent, name] = split_parent(rel);
  const auto path = dir.path_of(rel);
  TRY_ASSIGN(const DirFd sub, open_dir_at(dir, parent, false));
  auto bytes = read_entry(sub.get(), name);
  if (!bytes) return fail(std::move(bytes.error()).context(fmt::format("reading {}", path.string())));
  if (!*bytes) return fail(damaged(path));
  return std::move(**bytes);
}

// Writes the journal into the new snapshot: the staged files first, the journal file last (a
// journal directory without it is no mark).
StageExtra journal_writer(const Journal& journal, const Overlay& changes) {
  return [&journal, &changes](const DirFd& fresh) -> Result<void> {
    const std::string mark = mark_name(journal.report.mover);
    TRY(make_dir_at(fresh, mark));
    TRY_ASSIGN(const DirFd dir, open_dir_at(fresh, mark, false));
    TRY(make_dir_at(dir, layout::staged_dir));
    TRY_ASSIGN(const DirFd files, open_dir_at(dir, layout::staged_dir, false));
    for (const auto& [rel, change] : journal.changes) {
      if (change.source != Source::staged) continue;
      const auto [parent, name] = split_parent(rel);
      TRY_ASSIGN(const DirFd sub, open_dir_at(files, parent, true));
      TRY(replace_file_at(sub, name, *changes.at(rel)));
    }
    return replace_file_at(dir, layout::journal_file, journal_text(journal),
                           {.keep_mode = false, .sync = false});
  };
}

// What applying one change does to what stands at its place now.
enum class Step { apply, skip, keep };

// A working file is replaced or removed only when it still holds what the move found there; one
// that already holds what the move writes is left as it is; anything else is someone's edit
// since the move began, kept. A journal of an earlier version does not say what the move found:
// there a file is taken for the move's own only when it was not written after the journal (its
// move never wrote it, and nobody else did), and a missing file is written (no bytes are lost).
Step step_for(const Change& change, const Found& now, const std::optional<std::string>& target,
              timespec journal_written) {
  if (target && now.kind == Found::Kind::file && now.bytes == *target) return Step::skip;
  if (!target && now.kind == Found::Kind::none) return Step::apply;  // prunes emptied folders
  if (change.before) return *change.before == state_text(now) ? Step::apply : Step::keep;
  if (now.kind == Found::Kind::none) return Step::apply;
  const bool written_after = std::pair(now.changed.tv_sec, now.changed.tv_nsec) >
                             std::pair(journal_written.tv_sec, journal_written.tv_nsec);
  return now.kind == Found::Kind::file && !written_after ? Step::apply : Step::keep;
}

// Makes the working files written and removed so far durable, their contents and their names,
// so that a power cut after the journal is cleared cannot leave them empty or missing.
Result<void> sync_working_tree(const std::filesystem::path& root) {
  TRY_ASSIGN(const DirFd dir, open_dir(root, "", false));
  // One flush of the whole file system instead of one per file and folder.
  return sync_file_system(dir);
}

}  // namespace

std::optional<Mover> unfinished_at(const DirFd& snapshot) {
  for (const auto& [mover, name] : movers) {
    const std::string mark = mark_name(mover);
    const mode_t type = entry_type(snapshot, mark);
    if (type == S_IFREG && mover == Mover::pull) return mover;
    if (type != S_IFDIR) continue;
    auto dir = open_dir_at(snapshot, mark, false);
    if (dir && entry_type(*dir, layout::journal_file) == S_IFREG) return mover;
  }
  return std::nullopt;
}

void drop_cleared_journals(const DirFd& snapshot) {
  for (const auto& [mover, name] : movers) {
    const std::string mark = mark_name(mover);
    if (entry_type(snapshot, mark) != S_IFDIR) continue;
    auto dir = open_dir_at(snapshot, mark, false);
    if (dir && entry_type(*dir, layout::journal_file) == 0) (void)remove_tree_at(snapshot, mark);
  }
}

Result<MoveReport> move_base(const WorkCopy& next, const SpecTree& tree, const Overlay& changes,
                             const MoveReport& report, const SpecTree* working,
                             bool write_whole_tree) {
  Journal journal{.changes = {}, .report = report, .written = {}};
  if (write_whole_tree)
    for (const auto& [rel, bytes] : tree)
      journal.changes.emplace(rel, Change{Source::snapshot, {}});
  for (const auto& [rel, content] : changes) {
    const auto in_tree = tree.find(rel);
    journal.changes[rel].source = !content ? Source::removed
                                  : in_tree != tree.end() && in_tree->second == *content
                                      ? Source::snapshot
                                      : Source::staged;
  }
  // What each changed file holds now: the files the changes were decided from, or else as they
  // are on disk.
  for (auto& [rel, change] : journal.changes) {
    if (working) {
      const auto found = working->find(rel);
      change.before = found == working->end() ? std::string(no_file) : digest_text(found->second);
      continue;
    }
    TRY_ASSIGN(const Found found, found_at(next.root, rel));
    change.before = state_text(found);
  }
  TRY(stage_base(next, tree, journal_writer(journal, changes)));
  TRY(swap_base(next.root));
  return apply_move(next.root, next.base.revision);
}

Result<MoveReport> apply_move(const std::filesystem::path& root, std::int64_t revision) {
  TRY_ASSIGN(const DirFd snapshot, open_snapshot(root));
  const auto mover = unfinished_at(snapshot);
  if (!mover) return fail_plain(fmt::format("no unfinished command in {}", root.string()));
  TRY_ASSIGN(Journal journal, read_journal(snapshot, *mover, revision));
  std::optional<DirFd> files;
  for (const auto& [rel, change] : journal.changes) {
    std::optional<std::string> target;
    if (change.source == Source::staged && !files) {
      TRY_ASSIGN(files, open_dir_at(snapshot, mark_name(*mover) + "/" +
                                                  std::string(layout::staged_dir), false));
    }
    if (change.source != Source::removed) {
      TRY_ASSIGN(target, staged_bytes(change.source == Source::staged ? *files : snapshot, rel));
    }
    TRY_ASSIGN(const Found now, found_at(root, rel));
    switch (step_for(change, now, target, journal.written)) {
      case Step::skip: continue;
      case Step::keep: journal.report.kept.push_back(rel); continue;
      case Step::apply: break;
    }
    if (target) {
      TRY(write_file(root, rel, *target));
    } else {
      TRY(remove_file(root, rel));
    }
  }
  TRY(sync_working_tree(root));
  return std::move(journal.report);
}

Result<void> end_move(const std::filesystem::path& root) {
  TRY_ASSIGN(const DirFd snapshot, open_snapshot(root));
  for (const auto& [mover, name] : movers) {
    const std::string mark = mark_name(mover);
    const mode_t type = entry_type(snapshot, mark);
    if (type == S_IFREG) TRY(unlink_at(snapshot, mark));
    if (type != S_IFDIR) continue;
    TRY_ASSIGN(const DirFd dir, open_dir_at(snapshot, mark, false));
    // Once the journal file is gone the move is over; the rest is tidying up.
    TRY(unlink_at(dir, layout::journal_file));
    (void)remove_tree_at(snapshot, mark);
  }
  return {};
}

std::string kept_text(const std::filesystem::path& root, Mover mover, std::string_view rel) {
  const std::string_view command = mover == Mover::rebase ? "rebase" : "pull";
  return fmt::format(
      "{} changed after the last {} stopped, so it was kept as it is and not replaced by the "
      "{}'s version; `orvellectl diff {}` shows it against the new base",
      (root / std::string(rel)).string(), command, command, rel);
}

Result<MoveReport> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                     const SpecTree& tree, std::optional<ChangeSetRef> change_set) {
  {
    TRY_ASSIGN(const DirFd snapshot, open_existing_dir(target, layout::own_rel(layout::snapshot)));
    // A move left unfinished is finished by its own command first, which keeps what was
    // edited since; writing the whole tree over it would not.
    if (snapshot.get() >= 0) {
      if (const auto mover = unfinished_at(snapshot))
        return fail_plain(unfinished_text(target, *mover));
    }
  }
  TRY_ASSIGN(const SpecTree old, read_tree(own_path(target, layout::snapshot)));
  Overlay removals;
  for (const auto& [rel, bytes] : old)
    if (!tree.contains(rel)) removals.emplace(rel, std::nullopt);
  WorkCopy wc{target, BaseInfo{revision, std::move(change_set)}};
  // The new base is in place before the first working file changes, marked until the last one is
  // written: a pull stopped on the way leaves a working copy at the new revision, which the same
  // pull run again finishes.
  const MoveReport pulled{
      .mover = Mover::pull, .from = 0, .changed = {}, .conflicts = {}, .kept = {}};
  TRY_ASSIGN(MoveReport report, move_base(wc, tree, removals, pulled, nullptr, true));
  TRY(end_move(target));
  return report;
}

}  // namespace ov::workcopy
