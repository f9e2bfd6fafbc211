#include "ov/commands/cmds/tools/mib.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/output/record_writers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/utf8.hpp"
#include "ov/mib/reader.hpp"
#include "ov/mib/settings.hpp"

namespace ov::tools {

namespace {

Result<void> print_mib(CommandContext& ctx, const mib::MibSet& set,
                       std::span<const mib::MibObject* const> chosen,
                       const std::optional<std::string>& settings) {
  if (ctx.json) {
    nlohmann::json out = {{"modules", json::strings_to_array(set.modules)},
                          {"objects", mib::objects_to_array(chosen)},
                          {"unresolved", mib::objects_to_summary_array(set.unresolved)}};
    if (settings) out["telegraf"] = *settings;
    return output::print_json(ctx, out);
  }
  if (settings) return output::write_out(ctx, *settings);
  std::vector<output::Row> rows;
  mib::collect_object_rows(chosen, rows);
  return output::write_out(
      ctx, output::render_table({"NAME", "OID", "KIND", "SYNTAX", "ACCESS", "UNITS"}, rows));
}

}  // namespace

Result<std::vector<mib::MibSource>> read_mib_sources(const std::filesystem::path& cwd,
                                                     std::span<const std::filesystem::path> files) {
  std::vector<mib::MibSource> sources;
  sources.reserve(files.size());
  for (const auto& file : files) {
    const std::filesystem::path path = cwd / file;
    auto bytes = lib::read_file(path);
    if (!bytes) return fail_plain(fmt::format("{}: {}", path.string(), bytes.error().full_text()));
    if (!utf8::is_valid(*bytes)) *bytes = utf8::decode_lossy(*bytes);
    sources.push_back({file.string(), std::move(*bytes)});
  }
  return sources;
}

Result<int> run_mib(CommandContext& ctx, const MibArgs& args) {
  TRY_ASSIGN(const auto sources, read_mib_sources(ctx.cwd, args.files));
  const mib::MibSet set = mib::parse_modules(sources);
  auto chosen = mib::select_objects(set, args.objects);
  if (!chosen) return fail_usage(mib::fmt_name_list(chosen.error()));
  std::optional<std::string> settings;
  if (args.telegraf) {
    if (args.objects.empty()) return fail_usage("--telegraf needs --object NAME");
    auto text = mib::telegraf_snmp_options(set, args.objects, args.instance);
    if (!text) return fail_usage(mib::fmt_name_list(text.error()));
    settings = std::move(*text);
  }
  // Warnings come only once the command is known to print a result.
  for (const auto& u : set.unresolved)
    output::write_err_line(
        ctx, fmt::format("unresolved: {} ({}) is under {}, which no given file defines", u.name,
                         u.module, u.parent));
  TRY(print_mib(ctx, set, *chosen, settings));
  return 0;
}

}  // namespace ov::tools
