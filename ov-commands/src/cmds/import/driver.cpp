#include "ov/commands/cmds/import/driver.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/execute.hpp"
#include "ov/commands/output/record_writers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/copy_access.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/name_length.hpp"

namespace ov::import {

namespace {

// The full path of `rel` as shown in messages; an absolute `rel` is shown below the root as well.
std::string shown(const std::filesystem::path& root, std::string_view rel) {
  std::string out = root.string();
  if (!out.ends_with('/')) out += '/';
  out += rel;
  return out;
}

// Why the file `rel` cannot be written below the root as it stands, or nothing: outside the root
// (absolute, an empty, "." or ".." part, inside the working copy's own directory, or through a
// symbolic link), an entry on its way that is not a folder, something other than a file in its
// place, or a name longer than the file system takes.
std::optional<std::string> place_fault(const std::filesystem::path& root, std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return "outside the working copy";
  std::filesystem::path at = root;
  bool first = true;
  bool missing = false;  // a part of the path is not there: it and what is below it are made
  for (std::string_view rest = rel;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    const bool last = slash == std::string_view::npos;
    if (part.empty() || part == "." || part == "..") return "outside the working copy";
    if (first && part == ".orvelle") return "outside the working copy";
    first = false;
    at /= std::string(part);
    struct stat st {};
    if (!missing && ::lstat(at.c_str(), &st) != 0) missing = true;
    if (!missing) {
      if (S_ISLNK(st.st_mode)) return "outside the working copy";
      if (!last && !S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", at.string());
      if (last && S_ISDIR(st.st_mode)) return std::string("a folder stands in its place");
      if (last && !S_ISREG(st.st_mode))
        return std::string("something other than a file stands in its place");
    }
    if (last) break;
  }
  if (auto fits = lib::check_name_lengths(root / std::string(rel)); !fits)
    return fits.error().full_text();
  return std::nullopt;
}

// Every path the import writes, checked before the first is written, so that a refused import
// writes nothing: each must have its place (place_fault), none may be written twice, and none may
// lie below another file of the import.
Result<void> check_paths(const std::filesystem::path& root, std::span<const ImportedFile> files) {
  std::set<std::string_view> seen;
  std::vector<std::string_view> all;
  const auto refused = [&](std::string_view rel, std::string_view why) {
    return fail_plain(fmt::format("writing {}: {}", shown(root, rel), why));
  };
  auto check = [&](std::string_view rel) -> Result<void> {
    if (auto why = place_fault(root, rel)) return refused(rel, *why);
    TRY(workcopy::check_may_write(root, rel));
    if (!seen.insert(rel).second) return refused(rel, "produced twice by the import");
    all.push_back(rel);
    return {};
  };
  for (const ImportedFile& file : files) {
    TRY(check(file.path));
    for (const auto& [path, text] : file.files) TRY(check(path));
  }
  for (const std::string_view rel : all) {
    for (std::size_t slash = rel.find('/'); slash != std::string_view::npos;
         slash = rel.find('/', slash + 1)) {
      const std::string_view folder = rel.substr(0, slash);
      if (seen.contains(folder))
        return refused(rel, fmt::format("below {}, a file the import also writes", shown(root, folder)));
    }
  }
  return {};
}

std::string report_text(std::span<const ImportedFile> files) {
  std::string out;
  for (const ImportedFile& file : files) {
    out += fmt::format("{} \u2192 {} ({} instance(s))\n", file.source, file.path, file.instances.size());
    for (const auto& [path, text] : file.files) out += fmt::format("  + {}\n", path);
    for (const std::string& warning : file.warnings) out += fmt::format("  warning: {}\n", warning);
  }
  return out;
}

// The line written when memory runs out while a tree of values is freed, for the import under way
// (made before the import starts: nothing can be allocated then), and the handler it replaced.
const std::string* out_of_memory_line = nullptr;
std::terminate_handler earlier_handler = nullptr;

// std::terminate's handler during an import: memory that ran out while an exception was on its
// way (a destructor that could not get memory) ends the program with the import's message, not an
// abort; anything else goes to the earlier handler.
[[noreturn]] void end_out_of_memory() noexcept {
  if (out_of_memory_line) {
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::bad_alloc&) {
        [[maybe_unused]] const ssize_t n =
            ::write(STDERR_FILENO, out_of_memory_line->data(), out_of_memory_line->size());
        ::_exit(1);
      } catch (...) {
      }
    }
  }
  if (earlier_handler) earlier_handler();
  std::abort();
}

// The input an import command names, as typed.
std::string input_of(const tools::ImportCommand& command) {
  return std::visit(
      [](const auto& sub) {
        if constexpr (requires { sub.args.dir; }) {
          return path_text(sub.args.dir);
        } else {
          return path_text(sub.args.path);
        }
      },
      command);
}

}  // namespace

Result<int> run_import(const tools::ImportCommand& command,
                       const std::function<Result<int>()>& import) {
  const std::string input = input_of(command);
  // As the error below would be printed.
  const std::string line =
      lib::error_line(out_of_memory(input).full_text(), LineFeeds::escape) + "\n";
  out_of_memory_line = &line;
  earlier_handler = std::set_terminate(end_out_of_memory);
  struct Restore {
    ~Restore() {
      std::set_terminate(earlier_handler);
      out_of_memory_line = nullptr;
    }
  } restore;
  try {
    return import();
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory(input));
  }
}

Result<ImportOptions> import_options(std::string owner, const std::optional<std::string>& selector,
                                     std::int64_t precedence, std::string prefix) {
  ImportOptions options;
  if (selector) {
    TRY_ASSIGN(const auto parsed, selector::parse_selector_arg(*selector));
    options.selector = selector::to_json(parsed);
  }
  options.owner = std::move(owner);
  options.prefix = std::move(prefix);
  options.precedence = precedence;
  return options;
}

std::vector<nlohmann::json> items_json(std::span<const ImportedFile> files) {
  std::vector<nlohmann::json> items;
  items.reserve(files.size());
  for (const ImportedFile& file : files) {
    std::vector<std::string> extra;
    for (const auto& [path, text] : file.files) extra.push_back(path);
    items.push_back({{"files", files_to_array(extra)},
                     {"instances", json::strings_to_array(file.instances)},
                     {"path", file.path},
                     {"secrets", json::strings_to_array(file.secrets)},
                     {"source", file.source},
                     {"warnings", json::strings_to_array(file.warnings)}});
  }
  return items;
}

Result<void> write_results(CommandContext& ctx, const std::filesystem::path& root,
                           std::span<const ImportedFile> files) {
  TRY(check_paths(root, files));
  // The report is made before the first file is written: memory that runs out making it stops the
  // import with nothing written.
  std::string report;
  if (ctx.json) {
    nlohmann::json items = nlohmann::json::array();
    for (auto& item : items_json(files)) items.push_back(std::move(item));
    report = json::to_pretty(nlohmann::json{{"items", std::move(items)}}) + "\n";
  } else {
    report = report_text(files);
  }
  for (const ImportedFile& file : files) {
    TRY(workcopy::write_file(root, file.path, file.text));
    for (const auto& [path, text] : file.files) TRY(workcopy::write_file(root, path, text));
  }
  if (ctx.json) return ctx.out->write(report);  // JSON goes out as it is, never escaped
  if (report.empty()) return {};
  return output::write_out(ctx, report);
}

Error with_warnings_shown(CommandContext& ctx, Error error) {
  if (const auto* gathered = error.payload<GatheredWarnings>())
    for (const std::string& warning : gathered->warnings)
      output::write_err_line(ctx, fmt::format("warning: {}", warning));
  return error;
}

std::filesystem::path resolve_input(const CommandContext& ctx, const std::filesystem::path& arg) {
  if (arg.is_absolute()) return arg;
  return ctx.cwd / arg;
}

}  // namespace ov::import
