#include "ov/commands/cmds/test/evidence.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "workcopy/dir_fd.hpp"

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

// Opens the directory the user named, made with its missing parents (following links: the
// path is the user's), then makes or enters each directory of `below` without following a link,
// so that nothing is written outside it.
Result<workcopy::DirFd> open_below(const fs::path& dir, const fs::path& below) {
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(os_error(ec.value()));
  }
  const int top = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return fail(os_error(errno));
  workcopy::DirFd current(top, dir);
  for (const fs::path& name : below) {
    if (name.empty() || name == ".") continue;
    // Names below come from answers: one that climbs is never made a directory.
    if (name == ".." || name.has_root_directory()) return fail(os_error(EINVAL));
    if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
      return fail(os_error(errno));
    const int fd =
        ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      struct stat st {};
      if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        return fail(Error::facility(quoted(current.path_of(name.native()).string()) +
                                    " is a symbolic link, not a directory"));
      return fail(os_error(e));
    }
    current = workcopy::DirFd(fd, current.path_of(name.native()));
  }
  return current;
}

// `wanted`, or for n of 2 and more its "{stem}-{n}{extension}" ("{name}-{n}" without splitting).
fs::path variant(const fs::path& wanted, std::size_t n, bool split_extension) {
  if (n < 2) return wanted;
  const fs::path name = wanted.filename();
  const std::string stem = split_extension ? name.stem().native() : name.native();
  const std::string extension = split_extension ? name.extension().native() : std::string();
  return wanted.parent_path() / fmt::format("{}-{}{}", stem, n, extension);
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

bool EvidenceFiles::take(const fs::path& path) {
  // Paths are told apart as the file system would ("ev/./a" is "ev/a"), and handed back as
  // joined, as the command reports them.
  return taken_.insert(path.lexically_normal()).second;
}

fs::path EvidenceFiles::claim_directory(const fs::path& below, std::string_view name) {
  for (std::size_t n = 1;; ++n) {
    fs::path claimed = variant(below / name, n, false);
    if (take(dir_ / claimed)) return claimed;
  }
}

Result<void> EvidenceFiles::make_directory(const fs::path& below) {
  if (auto opened = open_below(dir_, below); !opened)
    return fail(naming(std::move(opened.error()), dir_ / below));
  return {};
}

Result<fs::path> EvidenceFiles::add(const fs::path& below, std::string_view name,
                                    std::string_view bytes) {
  const fs::path wanted = dir_ / below / name;
  const auto slash = name.find('/');
  const fs::path holder = slash == std::string_view::npos ? below : below / name.substr(0, slash);
  auto opened = open_below(dir_, holder);
  if (!opened) return fail(naming(std::move(opened.error()), wanted));
  for (std::size_t n = 1;; ++n) {
    const fs::path path = variant(wanted, n, true);
    if (!take(path)) continue;
    // Something already there (a file, a link, a directory) is the user's: a name of its own
    // is taken instead. The exclusive placing below decides against a racing writer.
    struct stat st {};
    if (::fstatat(opened->get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    auto placed = lib::place_file_at(opened->get(), path.filename().native(), bytes, evidence_mode,
                                     lib::WhenTaken::keep);
    if (!placed) return fail(naming(std::move(placed.error()), path));
    if (*placed) return path;
  }
}

void EvidenceFiles::reserve(std::string_view name) { take(dir_ / name); }

Result<fs::path> EvidenceFiles::write_own(std::string_view name, std::string_view bytes) {
  const fs::path path = dir_ / name;
  take(path);
  auto opened = open_below(dir_, {});
  if (!opened) return fail(naming(std::move(opened.error()), path));
  if (auto placed = lib::place_file_at(opened->get(), std::string(name), bytes, evidence_mode,
                                       lib::WhenTaken::replace);
      !placed)
    return fail(naming(std::move(placed.error()), path));
  return path;
}

Result<std::vector<fs::path>> download_evidence(CommandContext& ctx, std::string_view run_id,
                                                const json& run, EvidenceFiles& files,
                                                const fs::path& below) {
  TRY(files.make_directory(below));
  std::vector<fs::path> written;
  const auto evidence = run.is_object() ? run.find("evidence") : run.end();
  if (evidence == run.end() || !evidence->is_array()) return written;
  const json none = json::object();
  for (const auto& item : *evidence) {
    const json& fields = item.is_object() ? item : none;
    const std::string path = fmt::format("/api/v1/test-runs/{}/evidence/{}",
                                         api::encode_component(run_id), idx_text(fields));
    TRY_ASSIGN(const auto bytes, api::get_bytes(*ctx.transport, path));
    TRY_ASSIGN(auto file, files.add(below, evidence_file_name(item), bytes));
    written.push_back(std::move(file));
  }
  return written;
}

Result<std::vector<fs::path>> write_try_output(const fs::path& dir, const json& result) {
  EvidenceFiles files(dir);
  TRY(files.make_directory({}));
  // The result document is written last, once its evidence is out of it, but its name is its own.
  files.reserve("result.json");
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
        TRY_ASSIGN(auto file, files.add({}, name, bytes));
        written.push_back(std::move(file));
        const auto text = item.find("text");
        if (text == item.end()) continue;
        const json text_value = std::move(*text);
        item.erase("text");
        if (!text_value.is_string()) continue;
        std::string_view stem = name;
        while (stem.ends_with(".json")) stem.remove_suffix(5);
        TRY_ASSIGN(auto text_file, files.add({}, std::string(stem) + ".txt",
                                             text_value.get_ref<const std::string&>()));
        written.push_back(std::move(text_file));
      }
    }
  }
  TRY_ASSIGN(auto result_path, files.write_own("result.json", ov::json::to_pretty(copy) + "\n"));
  written.insert(written.begin(), std::move(result_path));
  return written;
}

}  // namespace ov::test
