#include "ov/commands/cmds/test/evidence.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <system_error>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/core/base64.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/quote.hpp"

namespace ov::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Evidence may hold what the test typed and the cookies it carried: owner-only.
constexpr unsigned evidence_mode = 0600;

std::string_view extension_of(const json& item) {
  const auto found = item.find("media_type");
  if (found == item.end() || !found->is_string()) return "bin";
  const auto& type = found->get_ref<const std::string&>();
  if (type == "application/json") return "json";
  if (type == "image/jpeg") return "jpg";
  if (type == "image/png") return "png";
  if (type == "text/plain") return "txt";
  if (type == "text/html") return "html";
  return "bin";
}

bool is_name_word(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  return std::ranges::all_of(text, file::is_plain_name_byte);
}

// The item's "idx" in decimal, "0" when it is missing or not an integer; `width` zero-fills.
std::string idx_text(const json& item, int width = 0) {
  const auto found = item.find("idx");
  if (found != item.end() && found->is_number_unsigned())
    return fmt::format("{:0{}}", found->get<std::uint64_t>(), width);
  if (found != item.end() && found->is_number_integer())
    return fmt::format("{:0{}}", found->get<std::int64_t>(), width);
  return fmt::format("{:0{}}", 0, width);
}

// A directory below the evidence directory, made when missing; a link in its place is refused
// so that nothing is written outside.
Result<void> ensure_subdirectory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  if (errno != EEXIST) return fail(os_error(errno));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(os_error(errno));
  if (S_ISLNK(st.st_mode))
    return fail(Error::facility(quoted(path.string()) + " is a symbolic link, not a directory"));
  if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
  return {};
}

Error naming(Error error, const fs::path& path) {
  return std::move(error).context(fmt::format("writing {}", file::display_path(path)));
}

}  // namespace

std::string evidence_file_name(const json& item) {
  const std::string_view extension = item.is_object() ? extension_of(item) : "bin";
  std::string_view kind = "evidence";
  if (item.is_object()) {
    const auto found = item.find("kind");
    if (found != item.end() && found->is_string() &&
        is_name_word(found->get_ref<const std::string&>()))
      kind = found->get_ref<const std::string&>();
  }
  if (kind == "trace" || kind == "console" || kind == "network")
    return fmt::format("{}.{}", kind, extension);
  const json none = json::object();
  const json& fields = item.is_object() ? item : none;
  if (kind == "frame") return fmt::format("frames/{}.{}", idx_text(fields, 4), extension);
  return fmt::format("{}-{}.{}", idx_text(fields), kind, extension);
}

std::string trial_part_file_name(std::string_view part) {
  return file::served_file_name(part).value_or("evidence");
}

fs::path EvidenceFiles::take(const fs::path& wanted, bool split_extension) {
  // Paths are told apart as the file system would ("ev/./a" is "ev/a"), and handed back as
  // joined, as the command reports them.
  if (taken_.insert(wanted.lexically_normal()).second) return wanted;
  const fs::path name = wanted.filename();
  const std::string stem = split_extension ? name.stem().native() : name.native();
  const std::string extension = split_extension ? name.extension().native() : std::string();
  for (std::size_t n = 2;; ++n) {
    fs::path variant = wanted.parent_path() / fmt::format("{}-{}{}", stem, n, extension);
    if (taken_.insert(variant.lexically_normal()).second) return variant;
  }
}

EvidenceFiles::Claim EvidenceFiles::claim(const fs::path& dir, std::string_view name) {
  const auto slash = name.find('/');
  return Claim{slash == std::string_view::npos ? fs::path() : dir / name.substr(0, slash),
               take(dir / name, true)};
}

fs::path EvidenceFiles::claim_directory(const fs::path& parent, std::string_view name) {
  return take(parent / name, false);
}

Result<fs::path> EvidenceFiles::write(const Claim& claim, std::string_view bytes) {
  if (!claim.subdirectory.empty()) {
    if (auto made = ensure_subdirectory(claim.subdirectory); !made)
      return fail(naming(std::move(made.error()), claim.path));
  }
  if (auto written = lib::write_private_file(claim.path, bytes, evidence_mode); !written)
    return fail(naming(std::move(written.error()), claim.path));
  return claim.path;
}

Result<fs::path> EvidenceFiles::write(const fs::path& dir, std::string_view name,
                                      std::string_view bytes) {
  return write(claim(dir, name), bytes);
}

Result<void> create_output_dir(const fs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(naming(os_error(ec.value()), dir));
  return {};
}

Result<std::vector<fs::path>> download_evidence(CommandContext& ctx, std::string_view run_id,
                                                const json& run, const fs::path& dir,
                                                EvidenceFiles& files) {
  TRY(create_output_dir(dir));
  std::vector<fs::path> written;
  const auto evidence = run.is_object() ? run.find("evidence") : run.end();
  if (evidence == run.end() || !evidence->is_array()) return written;
  const json none = json::object();
  for (const auto& item : *evidence) {
    const json& fields = item.is_object() ? item : none;
    const std::string path = fmt::format("/api/v1/test-runs/{}/evidence/{}",
                                         api::encode_component(run_id), idx_text(fields));
    TRY_ASSIGN(const auto bytes, api::get_bytes(*ctx.transport, path));
    TRY_ASSIGN(auto file, files.write(dir, evidence_file_name(item), bytes));
    written.push_back(std::move(file));
  }
  return written;
}

Result<std::vector<fs::path>> write_try_output(const fs::path& dir, const json& result) {
  TRY(create_output_dir(dir));
  EvidenceFiles files;
  // The result document is written last, once its evidence is out of it, but its name is its own.
  const EvidenceFiles::Claim result_file = files.claim(dir, "result.json");
  std::vector<fs::path> written;
  json copy = result;
  if (copy.is_object()) {
    const auto evidence = copy.find("evidence");
    if (evidence != copy.end() && evidence->is_array()) {
      for (auto& item : *evidence) {
        if (!item.is_object()) continue;
        const auto part = item.find("part");
        const std::string name = part != item.end() && part->is_string()
                                     ? trial_part_file_name(part->get_ref<const std::string&>())
                                     : std::string("evidence");
        const auto data = item.find("data");
        if (data == item.end()) continue;
        const json data_value = std::move(*data);
        item.erase("data");
        if (!data_value.is_string()) continue;
        TRY_ASSIGN(const auto bytes, base64::decode(data_value.get_ref<const std::string&>()));
        TRY_ASSIGN(auto file, files.write(dir, name, bytes));
        written.push_back(std::move(file));
        const auto text = item.find("text");
        if (text == item.end()) continue;
        const json text_value = std::move(*text);
        item.erase("text");
        if (!text_value.is_string()) continue;
        std::string_view stem = name;
        while (stem.ends_with(".json")) stem.remove_suffix(5);
        TRY_ASSIGN(auto text_file, files.write(dir, std::string(stem) + ".txt",
                                               text_value.get_ref<const std::string&>()));
        written.push_back(std::move(text_file));
      }
    }
  }
  TRY_ASSIGN(auto result_path, files.write(result_file, ov::json::to_pretty(copy) + "\n"));
  written.insert(written.begin(), std::move(result_path));
  return written;
}

}  // namespace ov::test
