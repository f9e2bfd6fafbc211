#include "ov/commands/cmds/tools/module_fetch.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "ov/commands/api.hpp"
#include "ov/commands/api_error.hpp"
#include "ov/commands/conversions.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/utf8.hpp"
#include "ov/wasm/cache_files.hpp"
#include "ov/wasm/host.hpp"

namespace ov::tools {

namespace {

// A module in the cache: the digest its pointer file names and the module file.
struct CachedModule {
  std::string digest;
  std::filesystem::path file;
};

bool is_digest(std::string_view text) {
  return text.size() == 64 &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The cached module of a pointer file; anything unusable means there is none.
std::optional<CachedModule> find_cached(const std::filesystem::path& dir,
                                        const std::filesystem::path& pointer) {
  auto text = lib::read_file(pointer);
  if (!text || !utf8::is_valid(*text)) return std::nullopt;
  // Only a digest can name a module file: no other text may reach the file name.
  const std::string_view digest = utf8::trim(*text);
  if (!is_digest(digest)) return std::nullopt;
  auto file = dir / (std::string(digest) + ".wasm");
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    return std::nullopt;
  }
  return CachedModule{std::string(digest), std::move(file)};
}

std::string digest_of(std::string_view bytes) { return wasm::module_id_of(bytes).text(); }

// The cached module's bytes when they still match its digest.
Result<std::optional<std::string>> read_matching(const CachedModule& cached) {
  TRY_ASSIGN(auto bytes, wasm::read_cache_file(cached.file));
  if (digest_of(bytes) != cached.digest) return std::optional<std::string>();
  return std::optional<std::string>(std::move(bytes));
}

// Stores a downloaded module and its pointer, once the body is known to be WebAssembly.
Result<std::string> store(const std::filesystem::path& dir, const std::filesystem::path& pointer,
                          std::string body) {
  TRY(wasm::validate_module(body));
  const std::string digest = digest_of(body);
  TRY(wasm::store_cache_file(dir / (digest + ".wasm"), body));
  TRY(wasm::store_cache_file(pointer, digest + "\n"));
  return body;
}

}  // namespace

Result<void> create_dir_all(const std::filesystem::path& path, std::string_view chosen_by) {
  return wasm::create_cache_dir(path, chosen_by);
}

std::string pointer_file_name(std::string_view kind, std::string_view version,
                              std::string_view name) {
  std::string safe(version);
  for (char& c : safe) {
    if (c == '/' || c == '\\') c = '_';
  }
  return fmt::format("{}-{}-{}.sha256", kind, safe, name);
}

Result<std::string> module_path(std::string_view kind, std::string_view version,
                                std::string_view name) {
  TRY_ASSIGN(const auto version_segment, api::path_segment(version, "--version <VERSION>"));
  return fmt::format("/api/v1/catalog/{}/{}/wasm/{}", kind, version_segment,
                     api::encode_component(name));
}

Result<std::string> fetch_plugin_module(CommandContext& ctx, std::string_view kind,
                                        std::string_view version, std::string_view name) {
  TRY_ASSIGN(const std::string path, module_path(kind, version, name));
  const auto dir = ctx.cache_dir / "wasm";
  TRY(create_dir_all(dir, ctx.cache_dir_chosen_by));
  const auto pointer = dir / pointer_file_name(kind, version, name);
  const auto cached = find_cached(dir, pointer);

  auto request = api::new_request(api::Method::GET, path);
  if (cached) api::request_add_header(request, "if-none-match", "\"" + cached->digest + "\"");
  auto response = api::send(*ctx.transport, std::move(request));

  if (!response) {
    // A web page in the catalog's place is an answer, not being offline.
    if (!cached || response.error().payload<api::NotJsonAnswer>()) {
      return fail(std::move(response.error()));
    }
    TRY_ASSIGN(auto bytes, read_matching(*cached));
    // A cached copy that no longer matches its digest is no cached module.
    if (!bytes) return fail(std::move(response.error()));
    output::write_err_line(
        ctx, fmt::format("offline ({}); using the cached module", response.error().message()));
    return std::move(*bytes);
  }
  if (response->status == 304 && cached) {
    TRY_ASSIGN(auto bytes, read_matching(*cached));
    if (bytes) return std::move(*bytes);
  } else if (api::is_success(*response)) {
    return store(dir, pointer, std::move(response->body));
  } else if (response->status != 304) {
    // The plain repeat gives the error its body; a repeat that succeeds still fails.
    TRY(api::send_checked(*ctx.transport, api::new_request(api::Method::GET, path)));
    return fail_plain(fmt::format("HTTP {}", response->status));
  }
  TRY_ASSIGN(auto fresh, api::send_checked(*ctx.transport, api::new_request(api::Method::GET, path)));
  return store(dir, pointer, std::move(fresh.body));
}

Result<wasm::PluginHost> plugin_host(CommandContext& ctx) {
  const auto compiled = ctx.cache_dir / "wasm" / "compiled";
  TRY(create_dir_all(compiled, ctx.cache_dir_chosen_by));
  wasm::PluginHostConfig config;
  config.cache_dir = compiled;
  return wasm::host_new(std::move(config));
}

Result<std::string> default_agent_version(CommandContext& ctx, std::string_view kind) {
  TRY_ASSIGN(const auto summary,
             api::get(*ctx.transport,
                      fmt::format("/api/v1/agents/summary?kind={}&group_by=version", kind)));
  // Equal counts go to the greater text, not the greater version (1.9.0 wins over 1.10.0); kept
  // as it is, since which version a command takes is what operators see and may rely on.
  auto version = most_common_version(output::member(summary, "groups"));
  if (!version) {
    return fail(errors::usage(
        fmt::format("no {} agents to take the version from; give --version", kind)));
  }
  return std::move(*version);
}

Result<std::string> agent_version(CommandContext& ctx, const std::optional<std::string>& given,
                                  std::string_view kind) {
  if (given) return *given;
  return default_agent_version(ctx, kind);
}

}  // namespace ov::tools
