#include "ov/commands/cmds/suite/result_files.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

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

// A result file begun before its content is fetched: its missing folders made and its temporary
// file in place, so a name too long, a folder that cannot be made or cannot take the file fails
// before anything is fetched for it. Every failure names the file.
struct ResultFile {
  std::filesystem::path path;
  lib::PendingFile pending;
};

Result<ResultFile> begin_result_file(const std::filesystem::path& base,
                                     const std::filesystem::path& given) {
  std::filesystem::path path = base / given;
  const auto named = [&](Error cause) {
    return fail(std::move(cause).context("writing " + file::display_path(path)));
  };
  if (auto fits = lib::check_name_lengths(path); !fits) return named(std::move(fits.error()));
  // The user's path: its missing folders made owner-only, then written where it leads (a link's
  // target, a pipe, the program's own standard output).
  auto pending = lib::PendingFile::begin_typed(
      path, lib::Placing{.mode = result_file_mode,
                         .when_taken = lib::WhenTaken::replace,
                         .folders = lib::MissingFolders::made_private});
  if (!pending) return named(std::move(pending.error()));
  return ResultFile{std::move(path), std::move(*pending)};
}

Result<std::filesystem::path> place_result_file(ResultFile& file, std::string_view bytes) {
  if (auto placed = file.pending.place(bytes); !placed)
    return fail(std::move(placed.error()).context("writing " + file::display_path(file.path)));
  return file.path;
}

}  // namespace

Result<std::filesystem::path> write_result_file(const std::filesystem::path& base,
                                                const std::filesystem::path& given,
                                                std::string_view bytes) {
  TRY_ASSIGN(auto file, begin_result_file(base, given));
  return place_result_file(file, bytes);
}

Result<WrittenFiles> write_outputs(CommandContext& ctx, const nlohmann::json& run,
                                   std::string_view id,
                                   const std::optional<std::filesystem::path>& junit,
                                   const std::optional<std::filesystem::path>& report,
                                   const std::optional<std::filesystem::path>& evidence) {
  WrittenFiles written;
  // Both files are known to be writable before either is fetched.
  std::optional<ResultFile> junit_file, report_file;
  if (junit) {
    TRY_ASSIGN(auto begun, begin_result_file(ctx.cwd, *junit));
    junit_file.emplace(std::move(begun));
  }
  if (report) {
    TRY_ASSIGN(auto begun, begin_result_file(ctx.cwd, *report));
    report_file.emplace(std::move(begun));
  }
  if (junit_file) {
    TRY_ASSIGN(const auto bytes, api::get_bytes(*ctx.transport, run_file_path(id, "junit")));
    TRY_ASSIGN(written.junit, place_result_file(*junit_file, bytes));
  }
  if (report_file) {
    // The audit report is a web page of its own.
    TRY_ASSIGN(const auto bytes, api::get_bytes(*ctx.transport, run_file_path(id, "report"),
                                                 api::html_content));
    TRY_ASSIGN(written.report, place_result_file(*report_file, bytes));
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
