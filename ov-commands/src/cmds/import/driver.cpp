#include "ov/commands/cmds/import/driver.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>
#include <set>

#include "ov/commands/arg_readers.hpp"
#include "ov/commands/execute.hpp"
#include "ov/commands/output/record_writers.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::import {

namespace {

// True when `rel` stays below the root: relative, no empty, "." or ".." part, not inside the
// working copy's own directory, and no existing part below the root is a symbolic link.
bool inside_root(const std::filesystem::path& root, std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return false;
  std::filesystem::path at = root;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t slash = rel.find('/', start);
    const std::string_view part =
        rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (first && part == ".orvelle") return false;
    first = false;
    at /= std::string(part);
    struct stat st {};
    if (::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The full path of `rel` as shown in messages; an absolute `rel` is shown below the root as well.
std::string shown(const std::filesystem::path& root, std::string_view rel) {
  std::string out = root.string();
  if (!out.ends_with('/')) out += '/';
  out += rel;
  return out;
}

Result<void> check_paths(const std::filesystem::path& root, std::span<const ImportedFile> files) {
  std::set<std::string_view> seen;
  auto check = [&](std::string_view rel) -> Result<void> {
    if (!inside_root(root, rel))
      return fail_plain(fmt::format("writing {}: outside the working copy", shown(root, rel)));
    if (!seen.insert(rel).second)
      return fail_plain(fmt::format("writing {}: produced twice by the import", shown(root, rel)));
    return {};
  };
  for (const ImportedFile& file : files) {
    TRY(check(file.path));
    for (const auto& [path, text] : file.files) TRY(check(path));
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
  for (const ImportedFile& file : files) {
    TRY(workcopy::write_file(root, file.path, file.text));
    for (const auto& [path, text] : file.files) TRY(workcopy::write_file(root, path, text));
  }
  if (ctx.json) {
    nlohmann::json report = {{"items", nlohmann::json::array()}};
    for (auto& item : items_json(files)) report["items"].push_back(std::move(item));
    return output::print_json(ctx, report);
  }
  if (files.empty()) return {};
  return output::write_out(ctx, report_text(files));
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
