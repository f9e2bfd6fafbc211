#include "enroll_installation.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <nlohmann/json.hpp>

#include "ov/commands/output/family_helpers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/utf8.hpp"

namespace ov::enroll {
namespace {

std::string display(const std::filesystem::path& path) { return utf8::decode_lossy(path.native()); }

// The id of the group named `name` in the root's etc/group, when it has one.
std::optional<unsigned> group_id(const std::filesystem::path& root, std::string_view name) {
  auto text = lib::read_file(root / "etc/group");
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // name:password:gid:members
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos || line.substr(0, first) != name) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view digits =
        line.substr(second + 1, line.find(':', second + 1) - second - 1);
    unsigned id = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec == std::errc() && ptr == digits.data() + digits.size() && !digits.empty()) return id;
  }
  return std::nullopt;
}

// What a file that is neither a regular file nor a symbolic link is, as a refusal names it.
std::string_view kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISREG(mode)) return "a file";
  return "something other than a file";
}

std::unexpected<Error> cannot_look(const std::filesystem::path& path, int err) {
  return fail(os_error(err).context(fmt::format("writing {}", display(path))));
}

// Fails when a part of the way to the folder of `path` that exists is no folder: the writer would
// have to make a folder where it stands. The first part met from the file's folder upwards that
// exists decides (the parts below it are made), a link to a folder being a folder.
Result<void> judge_way(const std::filesystem::path& path) {
  for (std::filesystem::path dir = path.parent_path(); !dir.empty();) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return cannot_look(path, errno);
      if (dir == dir.parent_path()) return {};
      dir = dir.parent_path();
      continue;
    }
    struct stat reached {};
    const bool folder =
        S_ISDIR(st.st_mode) ||
        (S_ISLNK(st.st_mode) && ::stat(dir.c_str(), &reached) == 0 && S_ISDIR(reached.st_mode));
    if (folder) return {};
    if (S_ISLNK(st.st_mode)) {
      return fail_plain(fmt::format(
          "{} is a symbolic link that leads to no folder, so the enrolment cannot write {} in "
          "it: make it lead to a folder, or remove it, and run the command again",
          display(dir), display(path)));
    }
    return fail_plain(fmt::format(
        "{} is {}, not a folder, so the enrolment cannot write {} in it: move it out of the way "
        "and run the command again",
        display(dir), kind_of(st.st_mode), display(path)));
  }
  return {};
}

}  // namespace

Installation::Installation(CommandContext& ctx, const cli::EnrollArgs& args,
                           std::string_view service)
    : ctx_(ctx),
      args_(args),
      root_(ctx.cwd / args.root),
      service_(service),
      service_dir_(rooted(fmt::format("/etc/{}", service))),
      group_(group_id(root_, service)) {}

std::filesystem::path Installation::rooted(std::string_view target) const {
  while (target.starts_with('/')) target.remove_prefix(1);
  return root_ / std::filesystem::path(target);
}

Result<void> Installation::judge_target(std::string_view target, LinkAtName link) const {
  const std::filesystem::path path = rooted(target);
  TRY(judge_way(path));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return cannot_look(path, errno);
  }
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) {
    if (link == LinkAtName::replaced) return {};
    return fail_plain(fmt::format(
        "{} is a symbolic link, and the enrolment writes this file itself, not through a link: "
        "put the file it links to in its place, or remove the link, and run the command again",
        display(path)));
  }
  return fail_plain(fmt::format(
      "{} is {} where the enrolment writes a file: move it out of the way and run the command "
      "again",
      display(path), kind_of(st.st_mode)));
}

std::string_view Installation::environment_target(
    std::initializer_list<std::string_view> candidates, bool existing_file_first) const {
  std::error_code ec;
  if (existing_file_first) {
    for (const std::string_view candidate : candidates)
      if (std::filesystem::is_regular_file(rooted(candidate), ec)) return candidate;
  }
  for (const std::string_view candidate : candidates)
    if (std::filesystem::is_directory(rooted(candidate).parent_path(), ec)) return candidate;
  return *candidates.begin();
}

Result<KeptFile> Installation::read_kept(std::string_view target) const {
  TRY(judge_target(target, LinkAtName::refused));
  KeptFile kept{std::string(target), rooted(target), {}};
  // The file judged is the file read: a link put there since is not followed.
  auto old = lib::read_file_at_if_exists(
      AT_FDCWD, kept.path, [](const lib::FileOwnership&) -> Result<void> { return {}; },
      O_NOFOLLOW);
  if (!old) return fail_plain(fmt::format("{}: {}", display(kept.path), old.error().full_text()));
  kept.text = old->value_or(std::string());
  return kept;
}

Result<void> Installation::judge_identity(const std::filesystem::path& source_arg,
                                          std::string_view target) {
  TRY(judge_target(target, LinkAtName::replaced));
  const std::filesystem::path source = ctx_.cwd / source_arg;
  std::error_code a, b;
  const auto source_real = std::filesystem::canonical(source, a);
  const auto target_real = std::filesystem::canonical(rooted(target), b);
  if (!a && !b && source_real == target_real) {
    identities_.push_back({std::string(target), std::nullopt});
    return {};
  }
  // The key's bytes are copied as they are and never shown.
  auto content = lib::read_file(source);
  if (!content) return fail(std::move(content).error().context(display(source)));
  identities_.push_back({std::string(target), std::move(*content)});
  return {};
}

Result<void> Installation::judge_client_identity(std::string_view dir) {
  if (!args_.cert || !args_.key) return {};
  TRY(judge_identity(*args_.cert, fmt::format("{}/cert.pem", dir)));
  return judge_identity(*args_.key, fmt::format("{}/key.pem", dir));
}

Installation::Installation(Installation&&) noexcept = default;

// The temporaries go first, then the folders made for them, the last made first, so that each
// folder is empty again when its turn comes (one placed file keeps its folders).
Installation::~Installation() {
  begun_.clear();
  while (!made_.empty()) made_.pop_back();
}

Result<void> Installation::begin(std::string_view target, Written how) {
  const std::filesystem::path path = rooted(target);
  const bool owner_only = how == Written::owner_only;
  lib::MadeFolders made;
  auto folders = make_directories(path.parent_path(), owner_only, made);
  made_.push_back(std::move(made));
  auto pending = [&]() -> Result<lib::PendingFile> {
    TRY(folders);
    // The service runs as its own user: its group may read the files written owner-only (0640).
    return lib::PendingFile::begin(
        path, owner_only ? lib::Placing{.mode = 0640,
                                        .earlier = lib::EarlierWriter::private_file,
                                        .group = group_,
                                        .reserve = true}
                         : lib::Placing{.mode = 0644,
                                        .keep_mode = true,
                                        .earlier = lib::EarlierWriter::private_file,
                                        .reserve = true});
  }();
  if (!pending) {
    return fail_plain(fmt::format(
        "writing {}: {}; clear what keeps it from being written there (where this user may not "
        "write there, run the command as root, with sudo), and run the command again",
        display(path), pending.error().full_text()));
  }
  begun_.push_back({std::string(target), path, how, std::move(*pending)});
  return {};
}

Result<void> Installation::begin_identities() {
  for (const IdentityCopy& copy : identities_) {
    if (copy.content) TRY(begin(copy.target, Written::owner_only));
  }
  return {};
}

Result<void> Installation::begin_environment(const KeptFile& old) {
  return begin(old.target, old.text.empty() ? Written::owner_only : Written::plain);
}

void Installation::answered(const nlohmann::json& response, const EnrollTarget& target,
                            std::string next) {
  answer_.emplace(ctx_, response, target, std::move(next));
}

Result<void> Installation::write(std::string_view target, std::string_view text) {
  const auto file = std::ranges::find(begun_, target, &Begun::target);
  if (file == begun_.end()) {
    return answer_->failed(
        Error::plain(fmt::format("writing {}: it was not begun", display(rooted(target)))));
  }
  if (auto filled = file->pending.fill(text); !filled) {
    return answer_->failed(
        std::move(filled).error().context(fmt::format("writing {}", display(file->path))));
  }
  written_.push_back(file->path);
  answer_->end_if_signalled_before_placing();
  return {};
}

Result<void> Installation::write_identities() {
  for (const IdentityCopy& copy : identities_) {
    if (copy.content) {
      TRY(write(copy.target, *copy.content));
    } else {
      written_.push_back(rooted(copy.target));
    }
  }
  return {};
}

Result<void> Installation::place(std::span<const std::string> warnings) {
  answer_->end_if_signalled_before_placing();
  // A configuration file of the user's or the package's is replaced, never written through a
  // link: one put at its name during the request stops the installation before any is placed.
  for (const Begun& file : begun_) {
    struct stat st {};
    if (file.how == Written::plain && ::lstat(file.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return answer_->failed(
          Error::plain(fmt::format("writing {}: it is a symbolic link now", display(file.path))));
    }
  }
  // The renames and the syncs of their folders, with the ending signals held: a signal waits
  // until every file is in place.
  for (std::size_t i = 0; i < begun_.size(); ++i) {
    if (auto placed = begun_[i].pending.put(); !placed) {
      const auto names = [&](std::size_t from, std::size_t to) {
        std::vector<std::filesystem::path> paths;
        for (std::size_t j = from; j < to; ++j) paths.push_back(begun_[j].path);
        return fmt::format("{}", fmt::join(path_texts(paths), ", "));
      };
      // The folders of the files placed stay with them.
      for (std::size_t j = 0; j < i; ++j) made_[j].keep();
      Error error =
          std::move(placed).error().context(fmt::format("writing {}", display(begun_[i].path)));
      if (i == 0) return answer_->failed(std::move(error));
      return answer_->failed(
          Error::plain(fmt::format("{}; placed before it: {}; not placed: {}", error.full_text(),
                                   names(0, i), names(i, begun_.size()))));
    }
  }
  for (lib::MadeFolders& made : made_) made.keep();
  for (const Begun& file : begun_) {
    if (const auto& refused = file.pending.group_refused()) {
      output::write_err_line(ctx_, fmt::format("warning: could not give {} to the group {}: {}",
                                               display(file.path), service_, refused->full_text()));
    }
  }
  for (const std::string& warning : warnings) output::write_err_line(ctx_, warning);
  return {};
}

Result<void> Installation::finish() { return answer_->finish(written_); }

// True for the service's own folder (/etc/{service}) and the folders inside it.
bool Installation::in_service_dir(const std::filesystem::path& dir) const {
  const auto relative = dir.lexically_relative(service_dir_);
  return !relative.empty() && *relative.begin() != "..";
}

// Creates the missing folders above and at `dir`, outermost first, each made owner-only and then
// given its mode explicitly, whatever the umask, and each known to `made` as it is made. The
// service's own folders that hold its private files are for its group to enter (0750, the group
// the service's); without that group they stay owner-only. Every other folder, a system one such
// as /etc/default or a systemd drop-in folder, is a plain one of its maker's: 0755.
Result<void> Installation::make_directories(const std::filesystem::path& dir, bool for_private_file,
                                            lib::MadeFolders& made) {
  const auto finish = [&](int fd, const std::filesystem::path& path) -> Result<void> {
    unsigned mode = 0755;
    if (in_service_dir(path)) {
      mode = for_private_file ? 0700 : 0755;
      if (group_ && ::fchown(fd, static_cast<uid_t>(-1), *group_) == 0) mode = 0750;
    }
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(os_error(errno));
    return {};
  };
  return lib::make_folders(
      dir,
      lib::FolderMaking{.mode = 0700, .umask_applies = false, .made = &made, .finish = finish});
}

Error refused_kept_text(const KeptFile& file, const Error& error) {
  return Error::plain(fmt::format("{}: {}; edit the file there and run the command again",
                                  display(file.path), error.full_text()));
}

}  // namespace ov::enroll
