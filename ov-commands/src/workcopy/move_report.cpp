// What a move says of each working file edited while it was applied.

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "ov/commands/workcopy/journaled_move.hpp"
#include "ov/commands/workcopy/paths.hpp"
#include "ov/core/quote.hpp"

namespace ov::workcopy {

namespace {

// The path as the diff's command line takes it: a name that begins with "-" would be read as an
// option, so it is written from the current folder ("./-n.toml").
std::string as_operand(std::string_view path) {
  return path.starts_with('-') ? "./" + std::string(path) : std::string(path);
}

// The command that shows the file `rel` against the new base, typed where the user is: its
// path from `cwd` when that lies in the working copy (as the diff reads typed paths, lexically),
// else the diff run from the root.
std::string diff_command(const std::filesystem::path& root, const std::filesystem::path& cwd,
                         std::string_view rel) {
  const auto here = path_components(normalize_path(cwd));
  const auto top = path_components(normalize_path(root));
  if (here.size() < top.size() || !std::equal(top.begin(), top.end(), here.begin())) {
    return fmt::format("`cd {} && orvellectl diff {}`", shell_word(without_dots(root).native()),
                       shell_word(as_operand(rel)));
  }
  std::vector<std::string_view> parts;
  for (std::string_view rest = rel; !rest.empty();) {
    const auto slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  // The folders of the file that the current directory is in already are not typed again.
  std::size_t common = 0;
  while (top.size() + common < here.size() && common + 1 < parts.size() &&
         here[top.size() + common] == parts[common])
    ++common;
  std::string typed;
  for (std::size_t up = top.size() + common; up < here.size(); ++up) typed += "../";
  for (std::size_t i = common; i < parts.size(); ++i)
    typed += std::string(parts[i]) + (i + 1 < parts.size() ? "/" : "");
  return fmt::format("`orvellectl diff {}`", shell_word(as_operand(typed)));
}

}  // namespace

std::string edited_text(const std::filesystem::path& root, const std::filesystem::path& cwd,
                        const MoveReport& report, const EditedFile& file) {
  const std::string_view command = report.mover == Mover::rebase ? "rebase" : "pull";
  const std::string path = (without_dots(root) / file.path).string();
  const std::string when = report.finishing ? fmt::format("since the last {} began", command)
                                            : fmt::format("while the {} ran", command);
  const std::string diff = diff_command(root, cwd, file.path);
  const std::string shows = fmt::format("{} shows it against the new base", diff);
  const std::string check = fmt::format(
      "check with {} that every change it shows against the new base is yours before you submit",
      diff);
  switch (file.edit) {
    case Edit::merged:
      return fmt::format("{} changed {}, so the {}'s change was merged into it; {}", path, when,
                         command, shows);
    case Edit::conflicted:
      return fmt::format(
          "{} changed {}, so the {}'s change was merged into it with conflicts marked; {}", path,
          when, command, shows);
    case Edit::restored:
      return fmt::format(
          "{} was deleted {}, so the {}'s change was written back in a conflict block with the "
          "deletion; {}",
          path, when, command, shows);
    case Edit::kept:
      return fmt::format("{} changed after the {} wrote it, so it was kept as it is; {}", path,
                         command, shows);
    case Edit::kept_deleted:
      return fmt::format("{} was deleted after the {} wrote it, so it stays deleted; {}", path,
                         command, shows);
    case Edit::kept_back:
      return fmt::format("{} was put back after the {} removed it, so it was kept as it is; {}",
                         path, command, shows);
    case Edit::unknown:
      return fmt::format(
          "{} was kept as it is: the journal of the unfinished {}, written by an earlier "
          "version, cannot tell an edit there from what the {} found; {}",
          path, command, command, check);
    case Edit::interrupted:
      return fmt::format(
          "{} changed after the last {} stopped while it was writing the {}'s change into it, "
          "so it was kept as it is; {}",
          path, command, command, check);
    case Edit::unmerged:
      return fmt::format(
          "{} changed {} and was kept as it is: the journal of the unfinished {}, written by an "
          "earlier version, holds nothing to merge it with; {}",
          path, when, command, check);
  }
  return path;
}

}  // namespace ov::workcopy
