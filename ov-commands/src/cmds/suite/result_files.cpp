#include "ov/commands/cmds/suite/result_files.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/test/evidence.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/core/name_length.hpp"
#include "ov/core/private_file.hpp"

namespace ov::suite {

namespace {

// Result files are for CI and people to read, unlike the secrets the writer usually keeps.
constexpr unsigned result_file_mode = 0644;

std::string run_file_path(std::string_view id, std::string_view what) {
  return fmt::format("/api/v1/suite-runs/{}/{}", api::encode_component(id), what);
}

Result<std::filesystem::path> download_to(CommandContext& ctx, const std::string& path,
                                          const std::filesystem::path& given) {
  TRY_ASSIGN(const auto bytes, api::get_bytes(*ctx.transport, path));
  return write_result_file(ctx.cwd, given, bytes);
}

}  // namespace

Result<std::filesystem::path> write_result_file(const std::filesystem::path& base,
                                                const std::filesystem::path& given,
                                                std::string_view bytes) {
  std::filesystem::path path = base / given;
  TRY(lib::create_private_directories(path.parent_path()));
  TRY(lib::place_file(path, bytes, result_file_mode, lib::WhenTaken::replace));
  return path;
}

Result<WrittenFiles> write_outputs(CommandContext& ctx, const nlohmann::json& run,
                                   std::string_view id,
                                   const std::optional<std::filesystem::path>& junit,
                                   const std::optional<std::filesystem::path>& report,
                                   const std::optional<std::filesystem::path>& evidence) {
  WrittenFiles written;
  // Both names are known to fit before either file is fetched.
  for (const auto* given : {&junit, &report}) {
    if (!*given) continue;
    const std::filesystem::path path = ctx.cwd / **given;
    if (auto fits = lib::check_name_lengths(path); !fits)
      return fail(std::move(fits.error()).context("writing " + file::display_path(path)));
  }
  if (junit) {
    TRY_ASSIGN(written.junit, download_to(ctx, run_file_path(id, "junit"), *junit));
  }
  if (report) {
    TRY_ASSIGN(written.report, download_to(ctx, run_file_path(id, "report"), *report));
  }
  if (!evidence) return written;
  // One set of names for the whole run: two targets that would share a directory (two tries of
  // one number, two cases whose names make one directory) get one each.
  test::EvidenceFiles files(ctx.cwd / *evidence);
  for (const EvidenceTarget& target : evidence_targets(run)) {
    TRY_ASSIGN(const auto test_run,
               api::get(*ctx.transport,
                        "/api/v1/test-runs/" + api::encode_component(target.test_run)));
    std::vector<std::string_view> segments = {target.test_dir};
    if (target.case_dir) segments.push_back(*target.case_dir);
    if (target.try_dir) segments.push_back(*target.try_dir);
    std::filesystem::path below;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) below /= segments[i];
    below = files.claim_directory(below, segments.back());
    TRY_ASSIGN(auto saved, test::download_evidence(ctx, target.test_run, test_run, files, below));
    for (auto& f : saved) written.evidence.push_back(std::move(f));
  }
  return written;
}

}  // namespace ov::suite
