#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/cmds/changeset/changeset.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/commands/workcopy/paths.hpp"
#include "ov/commands/workcopy/revisions.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

namespace {

// True when `path` equals `root` or lies below it, component by component.
bool at_or_below(const std::filesystem::path& root, const std::filesystem::path& path) {
  const auto r = path_components(root);
  const auto p = path_components(path);
  return r.size() <= p.size() && std::equal(r.begin(), r.end(), p.begin());
}

// A directory that is no working copy may be pulled into unless it holds spec files.
Result<void> check_fresh_target(const std::filesystem::path& target) {
  std::error_code ec;
  if (!std::filesystem::is_directory(target, ec)) return {};
  std::filesystem::directory_iterator it(target, ec);
  if (ec) return fail(os_error(ec.value()));
  if (it == std::filesystem::directory_iterator()) return {};
  TRY_ASSIGN(const SpecTree tree, read_tree(target));
  if (!tree.empty())
    return fail_usage(fmt::format("{} already contains spec files", target.string()));
  return {};
}

}  // namespace

Result<std::int64_t> signed_argument(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return fail_usage(fmt::format("{} is out of range", value));
  return static_cast<std::int64_t>(value);
}

Result<int> run_spec_pull(CommandContext& ctx, const cli::PullArgs& args) {
  std::optional<std::int64_t> wanted;
  if (args.revision) {
    TRY_ASSIGN(wanted, signed_argument(*args.revision));
  }
  const std::filesystem::path target = ctx.cwd / args.dir.value_or(".");

  TRY_ASSIGN(const auto found, find_working_copy(target));
  if (found && at_or_below(found->root, target)) {
    if (path_components(found->root) != path_components(target)) {
      return fail_usage(
          fmt::format("{} is inside the working copy {}", target.string(), found->root.string()));
    }
    TRY_ASSIGN(const Overlay overlay, compute_overlay(*found));
    if (!overlay.empty()) {
      return fail_usage(fmt::format(
          "the working copy has {} changed file(s); submit them, or use `orvellectl rebase`",
          overlay.size()));
    }
  } else {
    TRY(check_fresh_target(target));
  }
  const bool same_copy = found && at_or_below(found->root, target);

  std::int64_t revision = 0;
  if (wanted) {
    revision = *wanted;
  } else {
    TRY_ASSIGN(revision, latest_revision(ctx));
  }
  TRY_ASSIGN(const SpecTree tree, download_revision(ctx, revision));

  std::optional<ChangeSetRef> carried;
  if (same_copy && found->base.revision == revision && found->base.change_set) {
    TRY_ASSIGN(const auto answer, changeset::fetch_changeset(ctx, found->base.change_set->id));
    if (answer && !changeset::has_ended(*answer)) carried = found->base.change_set;
  }

  // The change set that carries over is in the one record written with the snapshot.
  TRY(write_pulled_tree(target, revision, tree, std::move(carried)));

  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"dir", utf8::decode_lossy(target.native())},
                                               {"files", tree.size()},
                                               {"revision", revision}}));
  } else {
    TRY(output::write_out_line(
        ctx, fmt::format("r{}: {} files in {}", revision, tree.size(), target.string())));
  }
  return 0;
}

}  // namespace ov::workcopy
