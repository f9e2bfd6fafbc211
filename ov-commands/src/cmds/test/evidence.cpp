#include "ov/commands/cmds/test/evidence.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <system_error>

#include "ov/commands/api.hpp"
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
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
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
  const auto slash = part.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? part : part.substr(slash + 1);
  if (last == "." || last == "..") return {};
  return std::string(last);
}

Result<void> create_output_dir(const fs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(os_error(ec.value()));
  return {};
}

Result<fs::path> write_evidence_file(const fs::path& dir, std::string_view name,
                                     std::string_view bytes) {
  const auto slash = name.find('/');
  if (slash != std::string_view::npos) TRY(ensure_subdirectory(dir / name.substr(0, slash)));
  fs::path path = dir / name;
  TRY(lib::write_private_file(path, bytes, evidence_mode));
  return path;
}

Result<std::vector<fs::path>> download_evidence(CommandContext& ctx, std::string_view run_id,
                                                const json& run, const fs::path& dir) {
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
    TRY_ASSIGN(auto file, write_evidence_file(dir, evidence_file_name(item), bytes));
    written.push_back(std::move(file));
  }
  return written;
}

Result<std::vector<fs::path>> write_try_output(const fs::path& dir, const json& result) {
  TRY(create_output_dir(dir));
  std::vector<fs::path> written;
  json copy = result;
  if (copy.is_object()) {
    const auto evidence = copy.find("evidence");
    if (evidence != copy.end() && evidence->is_array()) {
      for (auto& item : *evidence) {
        const auto part = item.is_object() ? item.find("part") : item.end();
        const std::string name = part != item.end() && part->is_string()
                                     ? trial_part_file_name(part->get_ref<const std::string&>())
                                     : std::string("evidence");
        if (name.empty() || !item.is_object()) continue;
        const auto data = item.find("data");
        if (data == item.end()) continue;
        const json data_value = std::move(*data);
        item.erase("data");
        if (!data_value.is_string()) continue;
        TRY_ASSIGN(const auto bytes, base64::decode(data_value.get_ref<const std::string&>()));
        TRY_ASSIGN(auto file, write_evidence_file(dir, name, bytes));
        written.push_back(std::move(file));
        const auto text = item.find("text");
        if (text == item.end()) continue;
        const json text_value = std::move(*text);
        item.erase("text");
        if (!text_value.is_string()) continue;
        std::string_view stem = name;
        while (stem.ends_with(".json")) stem.remove_suffix(5);
        TRY_ASSIGN(auto text_file, write_evidence_file(dir, std::string(stem) + ".txt",
                                                       text_value.get_ref<const std::string&>()));
        written.push_back(std::move(text_file));
      }
    }
  }
  TRY_ASSIGN(auto result_file,
             write_evidence_file(dir, "result.json", ov::json::to_pretty(copy) + "\n"));
  written.insert(written.begin(), std::move(result_file));
  return written;
}

}  // namespace ov::test
