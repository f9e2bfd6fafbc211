#include "ov/commands/cmds/test/evidence.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/core/base64.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/name_length.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/core/quote.hpp"
#include "workcopy/dir_fd.hpp"

namespace ov::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Evidence may hold what the test typed and the cookies it carried: owner-only. Root run through
// sudo for a user writes it for them: in a folder of theirs it is theirs, as are the folders made.
lib::Placing placing(lib::WhenTaken when_taken) {
  return lib::Placing{.mode = 0600, .when_taken = when_taken, .sudo_user_owns = true};
}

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

// Drops the last character of the text (a whole UTF-8 sequence).
void drop_last_character(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xc0) == 0x80) text.pop_back();
  if (!text.empty()) text.pop_back();
}

// `name`, or for n of 2 and more "{stem}-{n}{extension}" ("{name}-{n}" without splitting), cut
// short (its stem first, then its extension) as far as it must be to have at most `longest`
// bytes, so that a name that fits has variants that fit.
std::string variant_name(const std::string& name, std::size_t n, bool split_extension,
                         std::size_t longest) {
  if (n < 2) return name;
  std::string stem = split_extension ? fs::path(name).stem().native() : name;
  std::string extension = split_extension ? fs::path(name).extension().native() : std::string();
  const std::string number = fmt::format("-{}", n);
  while (stem.size() + number.size() + extension.size() > longest && !stem.empty())
    drop_last_character(stem);
  while (stem.size() + number.size() + extension.size() > longest && !extension.empty())
    drop_last_character(extension);
  return stem + number + extension;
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

std::string trial_text_file_name(std::string_view data_name) {
  while (data_name.ends_with(".json")) data_name.remove_suffix(5);
  return std::string(data_name) + ".txt";
}

bool EvidenceFiles::take(const fs::path& path) {
  // Paths are told apart as the file system would ("ev/./a" is "ev/a"), and handed back as
  // joined, as the command reports them.
  return taken_.insert(path.lexically_normal()).second;
}

bool EvidenceFiles::taken(const fs::path& path) const {
  return taken_.contains(path.lexically_normal());
}

fs::path EvidenceFiles::claim_directory(const fs::path& below, std::string_view name) {
  const std::size_t longest = lib::longest_name_in(dir_);
  for (std::size_t n = 1;; ++n) {
    fs::path claimed = below / variant_name(std::string(name), n, false, longest);
    if (take(dir_ / claimed)) return claimed;
  }
}

Result<workcopy::DirFd> EvidenceFiles::open(const fs::path& below) {
  if (!dir_.empty()) TRY(lib::create_directories(dir_));
  const int top = ::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return fail(os_error(errno));
  workcopy::DirFd current(top, dir_);
  // Paths are handed back joined as asked ("ev/./a"), but with the names the directories took.
  fs::path shown = dir_, wanted, actual;
  for (const fs::path& segment : below) {
    if (segment.empty()) continue;
    if (segment == ".") {
      shown /= segment;
      continue;
    }
    // Names below come from answers: one that climbs is never made a directory.
    if (segment == ".." || segment.has_root_directory()) return fail(os_error(EINVAL));
    wanted /= segment;
    const auto known = directories_.find(wanted);
    std::string name;
    int fd = -1;
    for (std::size_t n = 1; fd < 0; ++n) {
      if (known != directories_.end()) {
        name = known->second.filename().native();
      } else {
        name = variant_name(segment.native(), n, false, lib::longest_name_at(current.get()));
        // Where another directory of this command went.
        if (made_.contains(actual / name)) continue;
      }
      // Made the one way every folder is made: in a folder of the user root runs for, theirs.
      TRY_ASSIGN(lib::MadeFolder made,
                 lib::make_folder_at(current.get(), current.path(), name, lib::FolderMaking{}));
      fd = made.get() >= 0 ? made.release()
                           : ::openat(current.get(), name.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) break;
      const int e = errno;
      struct stat st {};
      const bool there = ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (there && S_ISLNK(st.st_mode))
        return fail(Error::facility(quoted(current.path_of(name).string()) +
                                    " is a symbolic link, not a directory"));
      // A file of the user's holds the name: the directory takes a free one beside it.
      if (e != ENOTDIR || known != directories_.end()) return fail(os_error(e));
    }
    actual /= name;
    shown /= name;
    directories_.emplace(wanted, actual);
    made_.insert(actual);
    current = workcopy::DirFd(fd, shown);
  }
  if (shown == current.path()) return current;
  const int fd = ::fcntl(current.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(os_error(errno));
  return workcopy::DirFd(fd, shown);
}

Result<void> EvidenceFiles::make_directory(const fs::path& below) {
  if (auto opened = open(below); !opened)
    return fail(naming(std::move(opened.error()), dir_ / below));
  return {};
}

Result<void> EvidenceFiles::check_name(const fs::path& below, std::string_view name) const {
  const fs::path path = dir_ / below / name;
  if (auto fits = lib::check_name_lengths(path); !fits)
    return fail(naming(std::move(fits.error()), path));
  return {};
}

Result<std::optional<fs::path>> EvidenceFiles::place_new(const workcopy::DirFd& at,
                                                         const std::string& name,
                                                         std::string_view bytes) {
  const fs::path path = at.path_of(name);
  if (!take(path)) return std::nullopt;
  // Something already there (a file, a link, a directory) is the user's: a name of its own is
  // taken instead. The exclusive placing below decides against a racing writer.
  struct stat st {};
  if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::nullopt;
  auto placed = lib::place_file_at(at.get(), name, bytes, placing(lib::WhenTaken::keep));
  if (!placed) return fail(naming(std::move(placed.error()), path));
  if (!*placed) return std::nullopt;
  return path;
}

Result<fs::path> EvidenceFiles::add_at(const workcopy::DirFd& at, const std::string& name,
                                       std::string_view bytes) {
  const std::size_t longest = lib::longest_name_at(at.get());
  for (std::size_t n = 1;; ++n) {
    TRY_ASSIGN(auto placed, place_new(at, variant_name(name, n, true, longest), bytes));
    if (placed) return std::move(*placed);
  }
}

Result<fs::path> EvidenceFiles::add(const fs::path& below, std::string_view name,
                                    std::string_view bytes) {
  const auto slash = name.find('/');
  const fs::path holder = slash == std::string_view::npos ? below : below / name.substr(0, slash);
  const std::string file(slash == std::string_view::npos ? name : name.substr(slash + 1));
  auto opened = open(holder);
  if (!opened) return fail(naming(std::move(opened.error()), dir_ / below / name));
  return add_at(*opened, file, bytes);
}

Result<std::pair<fs::path, fs::path>> EvidenceFiles::add_with_text(const fs::path& below,
                                                                   std::string_view name,
                                                                   std::string_view bytes,
                                                                   std::string_view text) {
  auto opened = open(below);
  if (!opened) return fail(naming(std::move(opened.error()), dir_ / below / name));
  const std::size_t longest = lib::longest_name_at(opened->get());
  const auto is_free = [&](const std::string& candidate) {
    struct stat st {};
    return !taken(opened->path_of(candidate)) &&
           ::fstatat(opened->get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
  };
  for (std::size_t n = 1;; ++n) {
    // A variant cut short for its own length is cut further where its text's name would not fit.
    std::string data = variant_name(std::string(name), n, true, longest);
    std::string beside = trial_text_file_name(data);
    for (std::size_t limit = longest; n > 1 && beside.size() > longest && limit > 1;) {
      limit -= std::min(limit - 1, beside.size() - longest);
      data = variant_name(std::string(name), n, true, limit);
      beside = trial_text_file_name(data);
    }
    if (beside.size() > longest || !is_free(data) || !is_free(beside)) continue;
    TRY_ASSIGN(auto placed, place_new(*opened, data, bytes));
    if (!placed) continue;
    // Only a writer racing for the text's name since it was found free leaves it a name of its own.
    TRY_ASSIGN(auto beside_path, add_at(*opened, beside, text));
    return std::pair{std::move(*placed), std::move(beside_path)};
  }
}

void EvidenceFiles::reserve(std::string_view name) { take(dir_ / name); }

Result<bool> EvidenceFiles::holds(std::string_view name) {
  if (taken(dir_ / name)) return true;
  auto opened = open({});
  if (!opened) return fail(naming(std::move(opened.error()), dir_));
  struct stat st {};
  if (::fstatat(opened->get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return true;
  return errno != ENOENT && errno != ENAMETOOLONG;
}

Result<fs::path> EvidenceFiles::write_own(std::string_view name, std::string_view bytes) {
  const fs::path path = dir_ / name;
  take(path);
  auto opened = open({});
  if (!opened) return fail(naming(std::move(opened.error()), path));
  if (auto placed = lib::place_file_at(opened->get(), std::string(name), bytes,
                                       placing(lib::WhenTaken::replace));
      !placed)
    return fail(naming(std::move(placed.error()), path));
  return path;
}

Result<std::vector<fs::path>> download_evidence(CommandContext& ctx, std::string_view run_id,
                                                const json& run, EvidenceFiles& files,
                                                const fs::path& below) {
  const auto evidence = run.is_object() ? run.find("evidence") : run.end();
  const bool any = evidence != run.end() && evidence->is_array();
  // Every name is known to fit before the first item is fetched.
  if (any) {
    for (const auto& item : *evidence) TRY(files.check_name(below, evidence_file_name(item)));
  }
  TRY(files.make_directory(below));
  std::vector<fs::path> written;
  if (!any) return written;
  const json none = json::object();
  for (const auto& item : *evidence) {
    const json& fields = item.is_object() ? item : none;
    const std::string path = fmt::format("/api/v1/test-runs/{}/evidence/{}",
                                         api::encode_component(run_id), idx_text(fields));
    // Evidence may be a page the test saw (a snapshot): it is written as served.
    TRY_ASSIGN(const auto bytes, api::get_bytes(*ctx.transport, path, api::html_content));
    TRY_ASSIGN(auto file, files.add(below, evidence_file_name(item), bytes));
    written.push_back(std::move(file));
  }
  return written;
}

Result<TryOutput> write_try_output(const fs::path& dir, const json& result) {
  // The files of the parts, in order: each part's data, with its text where it has one. Every
  // name is known to fit before the first file is written.
  struct Part {
    std::size_t item;  // its place in "evidence"
    std::string name;
    std::string data;  // in Base64
    std::optional<std::string> text;
  };
  std::vector<Part> parts;
  std::vector<std::size_t> unwritten;  // the places of the items no file is written for
  json copy = result;
  json* evidence = nullptr;
  if (copy.is_object()) {
    const auto found = copy.find("evidence");
    if (found != copy.end() && found->is_array()) evidence = &*found;
  }
  for (std::size_t i = 0; evidence && i < evidence->size(); ++i) {
    json& item = (*evidence)[i];
    if (!item.is_object()) continue;
    const auto part = item.find("part");
    const std::string name = part != item.end() && part->is_string()
                                 ? trial_part_file_name(part->get_ref<const std::string&>())
                                 : std::string("evidence");
    const auto data = item.find("data");
    if (data == item.end() || !data->is_string()) {
      if (data != item.end()) item.erase(data);
      unwritten.push_back(i);
      continue;
    }
    Part entry{i, name, std::move(data->get_ref<std::string&>()), std::nullopt};
    item.erase("data");
    if (const auto text = item.find("text"); text != item.end()) {
      if (text->is_string()) entry.text = std::move(text->get_ref<std::string&>());
      item.erase("text");
    }
    parts.push_back(std::move(entry));
  }
  EvidenceFiles files(dir);
  for (const Part& part : parts) {
    TRY(files.check_name({}, part.name));
    if (part.text) TRY(files.check_name({}, trial_text_file_name(part.name)));
  }
  TRY(files.make_directory({}));
  // The result document is written last, once its evidence is out of it, but its name is its own.
  files.reserve("result.json");
  std::vector<fs::path> written;
  for (const Part& part : parts) {
    TRY_ASSIGN(const std::string decoded, base64::decode(part.data));
    fs::path file;
    if (part.text) {
      TRY_ASSIGN(auto pair, files.add_with_text({}, part.name, decoded, *part.text));
      file = pair.first;
      written.push_back(std::move(pair.first));
      written.push_back(std::move(pair.second));
    } else {
      TRY_ASSIGN(file, files.add({}, part.name, decoded));
      written.push_back(file);
    }
    // The document names the file this try wrote, by its name in the directory.
    (*evidence)[part.item]["part"] = file.filename().string();
  }
  // An item this try wrote no file for keeps the answer's part only where a reader joining it to
  // the directory finds nothing: a name with directories or ".." leads wherever each reader's join
  // takes it, out of the directory even, so it is never kept.
  for (const std::size_t i : unwritten) {
    const auto part = (*evidence)[i].find("part");
    if (part == (*evidence)[i].end() || !part->is_string()) continue;
    const std::string& name = part->get_ref<const std::string&>();
    bool held = file::served_file_name(name) != name;
    if (!held) {
      TRY_ASSIGN(held, files.holds(name));
    }
    if (held) *part = nullptr;
  }
  TRY_ASSIGN(auto result_path, files.write_own("result.json", ov::json::to_pretty(copy) + "\n"));
  written.insert(written.begin(), std::move(result_path));
  return TryOutput{std::move(written), std::move(copy)};
}

}  // namespace ov::test
