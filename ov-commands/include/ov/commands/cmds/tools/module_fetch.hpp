#pragma once
// What the plug-in commands need from the platform before they run anything: the plug-in
// module of an agent kind and version, fetched from the catalog and kept in the module cache
// ("wasm" under the cache directory), and the agent version most of the tenant's agents run.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/context.hpp"
#include "ov/core/error.hpp"
#include "ov/wasm/host.hpp"

namespace ov::tools {

// Creates a plug-in cache directory with its missing parents; the directory itself is made (or
// set) 0700, and a symbolic link or another user's directory in its place is refused. A
// failure names the directory: "module cache {path}: {cause}"; to root, refused another user's,
// it names `chosen_by`, the variable that chose the cache directory, as the one to change.
Result<void> create_dir_all(const std::filesystem::path& path, std::string_view chosen_by);

// "{kind}-{version}-{name}.sha256", with every "/" and "\" of the version as "_".
std::string pointer_file_name(std::string_view kind, std::string_view version,
                              std::string_view name);

// "/api/v1/catalog/{kind}/{version}/wasm/{name}", version and name encoded as path segments.
Result<std::string> module_path(std::string_view kind, std::string_view version,
                                std::string_view name);

// The module's bytes: revalidated against the cached copy ("if-none-match"), downloaded when
// new (validated as WebAssembly, then stored), or the cached copy when the platform cannot be
// reached (after one line "offline ({}); using the cached module" on standard error).
// A file error of the cache names its path ("module cache {path}: {cause}") and ends the fetch.
Result<std::string> fetch_plugin_module(CommandContext& ctx, std::string_view kind,
                                        std::string_view version, std::string_view name);

// The version most of the tenant's agents of the kind run (ties go to the greater text), or the
// usage error "no {kind} agents to take the version from; give --version".
Result<std::string> default_agent_version(CommandContext& ctx, std::string_view kind);

// The version given, else the default agent version of the kind.
Result<std::string> agent_version(CommandContext& ctx, const std::optional<std::string>& given,
                                  std::string_view kind);

// The plug-in host of one command: the fixed settings, with the compiled-module cache
// "compiled" in the module cache, which is created first (create_dir_all).
Result<wasm::PluginHost> plugin_host(CommandContext& ctx);

}  // namespace ov::tools
