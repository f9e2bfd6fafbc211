// `context list` and `context use`.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/app/config.hpp"
#include "ov/app/session.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/server_url.hpp"

namespace ov::lib {
namespace {

// A saved server is shown as every message shows one: a login it may hold (an earlier version
// saved such servers) hidden, and one that is refused as its refusal shows it.
Result<void> list(const config::Config& config, app::Console& console, cli::OutputFormat format) {
  if (format == cli::OutputFormat::json) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& [name, ctx] : config.contexts) {
      array.push_back({{"current", config.current == name},
                       {"name", name},
                       {"server", url::shown_server_url(ctx.server)}});
    }
    return console.out->write(json::to_pretty(array) + "\n");
  }
  std::vector<output::Row> rows;
  for (const auto& [name, ctx] : config.contexts) {
    rows.push_back({config.current == name ? "*" : "", name, url::shown_server_url(ctx.server)});
  }
  return console.out->write(output::render_table({"CURRENT", "NAME", "SERVER"}, rows));
}

}  // namespace

Result<void> context_command(const cli::ContextCommand& command, app::Console& console,
                             const config::StartupSettings& settings, cli::OutputFormat format) {
  TRY_ASSIGN(const auto config, config::load(settings.config_path, settings.config_chosen_by));
  if (std::holds_alternative<cli::ContextList>(command)) return list(config, console, format);

  const std::string& name = std::get<cli::ContextUse>(command).name;
  // A name that is not saved changes nothing: no folder or lock file is made for it.
  if (!config.contexts.contains(name)) return fail_plain("no context " + name);
  // Read again under the lock: another command may have changed the file meanwhile.
  TRY(config::update(
      settings.config_path,
      [&](config::Config& current) -> Result<void> {
        if (!current.contexts.contains(name)) return fail_plain("no context " + name);
        current.current = name;
        return {};
      },
      config::told_lock_wait(*console.err), settings.config_chosen_by));
  return console.out->write(fmt::format("using context {}\n", name));
}

}  // namespace ov::lib
