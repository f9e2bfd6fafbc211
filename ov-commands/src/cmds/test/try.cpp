#include "ov/commands/cmds/test/try.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "ov/commands/api.hpp"
#include "ov/commands/arg_readers.hpp"
#include "ov/commands/cmds/test/evidence.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/suite_printers.hpp"
#include "ov/commands/output/test_printers.hpp"
#include "ov/commands/output/test_run_text.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/kinds.hpp"
#include "ov/core/os_error.hpp"
#include "ov/spec/js_module.hpp"
#include "ov/spec/loader.hpp"

namespace ov::test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view try_path = "/api/v1/tools/tests/try";

// The path below `root` with its components joined by "/", when `path` lies below it.
std::optional<std::string> relative_below(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing "/" of the root
    if (p == path.end() || *p != *r) return std::nullopt;
  }
  std::string rel;
  for (; p != path.end(); ++p) {
    if (p->empty()) continue;
    if (!rel.empty()) rel += "/";
    rel += p->string();
  }
  if (rel.empty()) return std::nullopt;
  return rel;
}

std::string diagnostic_messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string_view> messages;
  for (const auto& d : diagnostics) messages.push_back(d.message);
  return fmt::format("{}", fmt::join(messages, "; "));
}

Result<bool> directory_exists(const fs::path& path) {
  std::error_code ec;
  const bool dir = fs::is_directory(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
    return fail_plain(
        fmt::format("{}: {}", file::display_path(path), os_error(ec.value()).full_text()));
  return dir;
}

Result<std::optional<fs::path>> module_directory(CommandContext& ctx, const fs::path& file) {
  TRY_ASSIGN(const auto wc, workcopy::find_sendable_working_copy(ctx));
  if (wc) {
    const fs::path dir = wc->root / "test-modules";
    TRY_ASSIGN(const bool found, directory_exists(dir));
    if (found) return dir;
    return std::nullopt;
  }
  fs::path dir = (ctx.cwd / file).parent_path();
  for (int level = 0; level < 4; ++level) {
    TRY_ASSIGN(const bool found, directory_exists(dir / "test-modules"));
    if (found) return dir / "test-modules";
    if (!dir.has_relative_path()) break;
    dir = dir.parent_path();
  }
  TRY_ASSIGN(const bool found, directory_exists(ctx.cwd / "test-modules"));
  if (found) return ctx.cwd / "test-modules";
  return std::nullopt;
}

json spec_text_json(const SpecText& file) {
  return json{{"path", file.path}, {"content", file.content}};
}

// The trial result as JSON mode prints it: no inline evidence, and the written files.
Result<json> printed_result(json result, const std::vector<fs::path>& written) {
  if (!result.is_object()) return result;
  const auto evidence = result.find("evidence");
  if (evidence != result.end() && evidence->is_array())
    for (auto& item : *evidence)
      if (item.is_object()) {
        item.erase("data");
        item.erase("text");
      }
  TRY_ASSIGN(result["files"], output::paths_to_json(written));
  return result;
}

}  // namespace

Result<LoadedTest> load_test_file(CommandContext& ctx, const fs::path& file) {
  const fs::path path = ctx.cwd / file;
  TRY_ASSIGN(auto content, file::read_text_file(path));
  TRY_ASSIGN(const auto wc, workcopy::find_sendable_working_copy(ctx));
  std::optional<std::string> rel;
  if (wc) rel = relative_below(path, wc->root);
  if (!rel) rel = "tests/" + path.filename().string();

  auto loaded = spec::load_file(*rel, content);
  if (!loaded)
    return fail_plain(
        fmt::format("{}: {}", file::display_path(file), diagnostic_messages(loaded.error())));
  auto* test = std::get_if<spec::Test>(&loaded->object.spec);
  if (!test)
    return fail_plain(fmt::format("{} is a {}, not a Test", file::display_path(file),
                                  types::spec_kind_text(loaded->object.kind)));
  return LoadedTest{std::move(*rel), std::move(content), std::move(*test)};
}

Result<std::optional<SpecText>> find_environment_file(CommandContext& ctx, std::string_view name) {
  TRY_ASSIGN(const auto wc, workcopy::find_sendable_working_copy(ctx));
  if (!wc) return std::nullopt;
  TRY_ASSIGN(const auto tree, workcopy::read_tree(wc->root / "environments"));
  for (const auto& [inner, content] : tree) {
    SpecText file{"environments/" + inner, content};
    const auto loaded = spec::load_file(file.path, file.content);
    if (loaded && loaded->object.kind == types::SpecKind::Environment &&
        loaded->object.metadata.name == name)
      return file;
  }
  return std::nullopt;
}

Result<void> collect_module_files(const fs::path& dir, const fs::path& root,
                                  std::vector<SpecText>& list) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec)
    return fail_plain(
        fmt::format("{}: {}", file::display_path(dir), os_error(ec.value()).full_text()));
  std::ranges::sort(entries, {}, [](const fs::directory_entry& e) { return e.path().filename(); });

  for (const auto& entry : entries) {
    // A linked directory is not entered: a link loop would never end.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      TRY(collect_module_files(entry.path(), root, list));
      continue;
    }
    if (entry.path().extension() != ".toml") continue;
    TRY_ASSIGN(auto content, file::read_text_file(entry.path()));
    std::string rel = "test-modules";
    for (const auto& part : entry.path().lexically_relative(root)) rel += "/" + part.string();
    list.push_back({std::move(rel), std::move(content)});
  }
  return {};
}

Result<std::vector<SpecText>> find_test_modules(CommandContext& ctx, const fs::path& file) {
  std::vector<SpecText> list;
  TRY_ASSIGN(const auto dir, module_directory(ctx, file));
  if (dir) TRY(collect_module_files(*dir, *dir, list));
  return list;
}

Result<int> try_file(CommandContext& ctx, const cli::TestTry& args) {
  TRY_ASSIGN(const auto loaded, load_test_file(ctx, args.file));
  json body = {{"path", loaded.path}, {"content", loaded.content}};
  if (js_module::is_module(loaded.test)) {
    TRY_ASSIGN(const auto modules, find_test_modules(ctx, args.file));
    if (!modules.empty()) {
      std::vector<std::pair<std::string, std::string>> files;
      for (const auto& m : modules) files.emplace_back(m.path, m.content);
      body["module_files"] = module_files_to_json(std::move(files));
    }
  }
  if (args.runner) body["runner"] = *args.runner;
  if (args.environment) {
    body["environment"] = *args.environment;
    TRY_ASSIGN(const auto environment, find_environment_file(ctx, *args.environment));
    if (environment) body["environment_file"] = spec_text_json(*environment);
  }
  TRY_ASSIGN(const auto params, cmd::parse_key_value_args(args.params));
  if (!params.empty()) body["params"] = params;

  TRY_ASSIGN(const auto result, api::post(*ctx.transport, try_path, std::move(body)));
  std::optional<TryOutput> saved;
  if (args.out) {
    TRY_ASSIGN(saved, write_try_output(ctx.cwd / *args.out, result));
  }
  const std::vector<fs::path> none;
  const std::vector<fs::path>& written = saved ? saved->written : none;
  if (ctx.json) {
    // With --out the result is printed as result.json holds it, so that both name the same files.
    TRY_ASSIGN(const auto printed,
               printed_result(saved ? std::move(saved->document) : result, written));
    TRY(output::print_json(ctx, printed));
  } else {
    std::string text = render_try_result(result);
    // result.json, named by the command, comes first; the parts after it bear the answer's names.
    if (const std::span<const fs::path> files(written); !files.empty())
      text += wrote_lines(files.first(1)) + wrote_lines(files.subspan(1), file::NamedBy::answer);
    TRY(output::write_out(ctx, text));
  }
  return exit_code_for_result(result);
}

}  // namespace ov::test
