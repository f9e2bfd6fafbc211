// The journaled move of a working copy's base, shared by pull and rebase, and the pull built on
// it.

#include "ov/commands/workcopy/journaled_move.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <utility>

#include "ov/commands/workcopy/spec_files.hpp"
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

// A move as its journal holds it: each working file's change, in path order, and its report.
struct Journal {
  std::map<std::string, Source> changes;
  MoveReport report;
};

std::string journal_text(const Journal& journal) {
  nlohmann::json changes = nlohmann::json::array();
  for (const auto& [path, source] : journal.changes) {
    for (const auto& [s, name] : sources)
      if (s == source) changes.push_back({{"path", path}, {"source", name}});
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

// The journal text back; every path must name a spec file, so that a damaged journal never
// reaches outside the working tree.
Result<Journal> parse_journal(const std::filesystem::path& path, const std::string& text,
                              Mover mover) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("changes") || !json["changes"].is_array() ||
      !json.contains("conflicts") || !json["conflicts"].is_array() || !json.contains("from") ||
      !json["from"].is_number_integer())
    return fail(damaged(path));
  Journal out;
  out.report.mover = mover;
  out.report.from = json["from"].get<std::int64_t>();
  for (const auto& change : json["changes"]) {
    if (!change.is_object() || !change.contains("path") || !change["path"].is_string() ||
        !change.contains("source") || !change["source"].is_string())
      return fail(damaged(path));
    const auto& rel = change["path"].get_ref<const std::string&>();
    const auto& name = change["source"].get_ref<const std::string&>();
    const auto source = std::find_if(std::begin(sources), std::end(sources),
                                     [&](const auto& s) { return s.second == name; });
    if (!is_spec_path(rel) || source == std::end(sources)) return fail(damaged(path));
    out.changes.emplace(rel, source->first);
  }
  for (const auto& conflict : json["conflicts"]) {
    if (!conflict.is_string()) return fail(damaged(path));
    out.report.conflicts.push_back(conflict.get<std::string>());
  }
  return out;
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
    if (is_spec_path(line)) out.changes.emplace(line, Source::removed);
  }
  TRY_ASSIGN(const SpecTree tree, read_tree(snapshot.path()));
  for (const auto& [rel, bytes] : tree) out.changes[rel] = Source::snapshot;
  return out;
}

Result<Journal> read_journal(const DirFd& snapshot, Mover mover) {
  const std::string mark = mark_name(mover);
  if (entry_type(snapshot, mark) == S_IFREG) return read_pull_list(snapshot, mark);
  TRY_ASSIGN(const DirFd dir, open_dir_at(snapshot, mark, false));
  const auto path = dir.path_of(layout::journal_file);
  auto text = read_entry(dir.get(), layout::journal_file);
  if (!text) return fail(std::move(text.error()).context(fmt::format("reading {}", path.string())));
  if (!*text) return fail(damaged(path));
  TRY_ASSIGN(Journal journal, parse_journal(path, **text, mover));
  for (const auto& [rel, source] : journal.changes) journal.report.changed.push_back(rel);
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
    for (const auto& [rel, source] : journal.changes) {
      if (source != Source::staged) continue;
      const auto [parent, name] = split_parent(rel);
      TRY_ASSIGN(const DirFd sub, open_dir_at(files, parent, true));
      TRY(replace_file_at(sub, name, *changes.at(rel)));
    }
    return replace_file_at(dir, layout::journal_file, journal_text(journal),
                           {.keep_mode = false, .sync = false});
  };
}

Result<DirFd> open_snapshot(const std::filesystem::path& root) {
  return open_dir(root, layout::own_rel(layout::snapshot), false);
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
                             const MoveReport& report, bool write_whole_tree) {
  Journal journal{.changes = {}, .report = report};
  if (write_whole_tree)
    for (const auto& [rel, bytes] : tree) journal.changes.emplace(rel, Source::snapshot);
  for (const auto& [rel, content] : changes) {
    const auto in_tree = tree.find(rel);
    journal.changes[rel] = !content                                           ? Source::removed
                           : in_tree != tree.end() && in_tree->second == *content ? Source::snapshot
                                                                                  : Source::staged;
  }
  TRY(stage_base(next, tree, journal_writer(journal, changes)));
  TRY(swap_base(next.root));
  return apply_move(next.root);
}

Result<MoveReport> apply_move(const std::filesystem::path& root) {
  TRY_ASSIGN(const DirFd snapshot, open_snapshot(root));
  const auto mover = unfinished_at(snapshot);
  if (!mover) return fail_plain(fmt::format("no unfinished command in {}", root.string()));
  TRY_ASSIGN(Journal journal, read_journal(snapshot, *mover));
  std::optional<DirFd> files;
  for (const auto& [rel, source] : journal.changes) {
    if (source == Source::removed) {
      TRY(remove_file(root, rel));
      continue;
    }
    if (source == Source::staged && !files) {
      TRY_ASSIGN(files, open_dir_at(snapshot, mark_name(*mover) + "/" +
                                                  std::string(layout::staged_dir), false));
    }
    TRY_ASSIGN(const std::string bytes,
               staged_bytes(source == Source::staged ? *files : snapshot, rel));
    TRY(write_file(root, rel, bytes));
  }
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

Result<WorkCopy> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                   const SpecTree& tree, std::optional<ChangeSetRef> change_set) {
  {
    TRY_ASSIGN(const DirFd snapshot, open_existing_dir(target, layout::own_rel(layout::snapshot)));
    if (snapshot.get() >= 0) {
      if (const auto mover = unfinished_at(snapshot)) {
        if (*mover != Mover::pull) return fail_plain(unfinished_text(target, *mover));
        // The pull left unfinished is finished first: its files are then the old snapshot's.
        TRY(apply_move(target));
        TRY(end_move(target));
      }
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
  const MoveReport pulled{.mover = Mover::pull, .from = 0, .changed = {}, .conflicts = {}};
  TRY(move_base(wc, tree, removals, pulled, true));
  TRY(end_move(target));
  return wc;
}

}  // namespace ov::workcopy
