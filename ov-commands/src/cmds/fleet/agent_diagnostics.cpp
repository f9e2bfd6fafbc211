// `agent diagnostics`: bundles of the Elastic Agent on a host, requested, listed and downloaded
// into an owner-only file.

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "agent_subcommands.hpp"
#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/fleet/agent.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/lookup.hpp"
#include "ov/commands/output/fleet_printers.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/core/name_length.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/quote.hpp"

namespace ov::fleet {

namespace {

constexpr std::string_view default_bundle_name = "elastic-agent-diagnostics.zip";
// A bundle may hold secrets of the agent's configuration: it is readable by its owner alone.
constexpr unsigned bundle_mode = 0600;

Result<ResolvedAgent> elastic_agent(CommandContext& ctx, std::string_view host) {
  return resolve_agent(ctx, host, types::AgentKind::ElasticAgent);
}

// The first listed request whose "action_id" is the action, byte for byte.
const nlohmann::json* find_request(const nlohmann::json& list, std::string_view action) {
  return api::first_match(
      list, [&](const nlohmann::json& item) { return matches_action_id(item, action); });
}

// The refusal of a name the user did not type that meets something already there.
Error name_taken(const std::string& shown) {
  return Error::plain(
      fmt::format("{} already exists; choose the bundle's file with --out", quoted(shown)));
}

// Whether anything (a file, a link, a directory) is at the path.
bool taken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A failure to write the bundle at the target, naming it.
Error cannot_write(const std::string& shown, const Error& cause, bool typed) {
  return Error::plain(fmt::format("{} cannot be written: {}{}", quoted(shown), cause.full_text(),
                                  typed ? "" : "; choose the bundle's file with --out"));
}

// The bundle's file begun before the bundle is fetched (each download is recorded as a secret
// delivery): a name longer than its file system takes, a folder that cannot be opened or cannot
// take the file (read-only, full, another user's) fails first, naming the file. A name the user
// did not type is refused as one that is taken.
Result<lib::PendingFile> begin_target(const std::filesystem::path& target,
                                      const std::string& shown, bool typed) {
  if (auto fits = lib::check_name_lengths(target); !fits) {
    return fail(cannot_write(shown, fits.error(), typed));
  }
  if (!typed && taken(target)) return fail(name_taken(shown));
  // The user's --out is written where it leads (a link's target, a pipe); a name the user did not
  // type never leads the write elsewhere.
  const lib::Placing placing{.mode = bundle_mode,
                             .when_taken = typed ? lib::WhenTaken::replace : lib::WhenTaken::keep};
  auto pending = typed ? lib::PendingFile::begin_typed(target, placing)
                       : lib::PendingFile::begin(target, placing);
  if (!pending) return fail(cannot_write(shown, pending.error(), true));
  return pending;
}

Result<int> run_one(CommandContext& ctx, const cli::DiagnosticsRequest& args) {
  TRY_ASSIGN(const auto agent, elastic_agent(ctx, args.host));
  TRY_ASSIGN(const auto answer, api::post(*ctx.transport, agent.path + "/actions",
                                          diagnostics_request_body(args.cpu)));
  TRY(output::print_diagnostics_requested(ctx, answer, args.host));
  return 0;
}

Result<int> run_one(CommandContext& ctx, const cli::DiagnosticsList& args) {
  TRY_ASSIGN(const auto agent, elastic_agent(ctx, args.host));
  TRY_ASSIGN(const auto answer, api::get(*ctx.transport, agent.path + "/diagnostics"));
  TRY(output::print_agent_diagnostics_list(ctx, answer));
  return 0;
}

Result<int> run_one(CommandContext& ctx, const cli::DiagnosticsDownload& args) {
  // An empty action id names no request: refused before the host's look-up and the listing.
  TRY_ASSIGN(const auto action, api::path_segment(args.action, "<ACTION>"));
  TRY_ASSIGN(const auto agent, elastic_agent(ctx, args.host));
  TRY_ASSIGN(const auto list, api::get(*ctx.transport, agent.path + "/diagnostics"));
  const nlohmann::json* request = find_request(list, args.action);
  if (!request) {
    return fail_usage(fmt::format("no diagnostics request {} on {}", args.action, args.host));
  }
  // The user's --out is created or replaced whole where it leads. A name the user did not type (the
  // platform's "file_name", or the default) never replaces what is there: refused before the bundle
  // is fetched (each download is recorded as a secret delivery), and again by the exclusive write
  // should something appear meanwhile.
  const bool typed = args.out.has_value();
  const std::string name = typed ? std::string() : bundle_file_name(*request);
  // A name the platform chose is shown quoted, as in the refusals.
  const bool served = !typed && name != default_bundle_name;
  const std::filesystem::path target = ctx.cwd / (typed ? *args.out : std::filesystem::path(name));
  const std::string shown = file::display_path(target);
  // Into a directory that exists (none is made for it).
  TRY_ASSIGN(auto pending, begin_target(target, shown, typed));
  TRY_ASSIGN(const auto bundle,
             api::get_bytes(*ctx.transport,
                            fmt::format("{}/diagnostics/{}/bundle", agent.path, action)));
  auto placed = pending.place(bundle);
  if (!placed) return fail(cannot_write(shown, placed.error(), true));
  if (!*placed) return fail(name_taken(shown));
  TRY(output::print_file_written(ctx, nlohmann::json{{"file", shown}, {"size", bundle.size()}},
                                 served ? file::NamedBy::answer : file::NamedBy::us));
  return 0;
}

}  // namespace

nlohmann::json diagnostics_request_body(bool cpu) {
  nlohmann::json data = nlohmann::json::object();
  if (cpu) data["additional_metrics"] = nlohmann::json::array({"CPU"});
  return nlohmann::json{{"data", std::move(data)}, {"type", "REQUEST_DIAGNOSTICS"}};
}

std::string bundle_file_name(const nlohmann::json& bundle) {
  const std::string* name = output::text_member(bundle, "file_name");
  if (!name) return std::string(default_bundle_name);
  return file::served_file_name(*name).value_or(std::string(default_bundle_name));
}

Result<int> run_diagnostics(CommandContext& ctx, const cli::DiagnosticsCommand& command) {
  return std::visit([&](const auto& args) { return run_one(ctx, args); }, command);
}

}  // namespace ov::fleet
