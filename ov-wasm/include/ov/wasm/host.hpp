#pragma once
// The plug-in host: one Wasmtime engine with epoch interruption, our WASI preview 1 imports,
// the thread that ticks the epoch every 10 ms, and the table of loaded modules backed by the
// compiled-module cache on disk. One host serves one plug-in command.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ov/core/error.hpp"
#include "ov/wasm/plugin_error.hpp"

namespace ov::wasm {

// The fixed settings of a host; both plug-in commands use these values and their cache_dir.
struct PluginHostConfig {
  std::optional<std::uint64_t> fuel;            // fuel per run; absent: no fuel counting
  std::optional<std::filesystem::path> cache_dir;  // compiled-module cache; absent: memory only
  std::chrono::nanoseconds timeout = std::chrono::seconds(5);
  std::uint64_t max_memory = 536870912;
  std::uint64_t max_output = 33554432;
  std::uint64_t max_request = 33554432;
  std::uint64_t max_loaded_modules = 8;  // 0 counts as 1
};

// A module compiled for a host's engine and pre-instantiated against its imports; shared by the
// host's table and each run that uses it.
struct LoadedModule;

// How a run names its module: its bytes (loaded first) or the id of a module already loaded.
using ModuleRef = std::variant<std::string_view, ModuleId>;

class PluginHost {
 public:
  struct Impl;

  explicit PluginHost(std::unique_ptr<Impl> impl);
  // Stops and joins the epoch thread, then releases the table, the imports and the engine.
  ~PluginHost();
  PluginHost(PluginHost&&) noexcept;
  PluginHost& operator=(PluginHost&&) noexcept;

  const PluginHostConfig& config() const;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Builds a host: the engine, the WASI imports, the cache directory (created 0700 when set) and
// the epoch thread "ov-wasm-epoch". Errors are Compile or Cache.
Result<PluginHost> host_new(PluginHostConfig config);

// The SHA-256 digest of the bytes.
ModuleId module_id_of(std::string_view bytes);

// True when the id is in the host's table.
bool is_module_loaded(PluginHost& host, const ModuleId& id);

// The engine's serialised compiled form of the bytes, or Compile.
Result<std::string> precompile_module(PluginHost& host, std::string_view bytes);

// Loads the bytes into the table (through the compiled-module cache when the host has one) and
// returns their id; Compile, Instantiate or Cache on failure.
Result<ModuleId> load_module(PluginHost& host, std::string_view bytes);

// The loaded module a reference names (loading bytes first); NotLoaded for an unknown id.
Result<std::shared_ptr<LoadedModule>> resolve_module(PluginHost& host, const ModuleRef& module);

// Checks that the bytes are a valid WebAssembly module for an engine of the plug-in host's
// settings; Compile with the engine's message when they are not.
Result<void> validate_module(std::string_view bytes);

// The file name of a module's compiled form in the cache: "{id}-{hash:016x}.cwasm", the hash
// being SipHash-1-3 (zero key) of the engine's compatibility key. Beside it "{name}.sha256" holds
// the SHA-256 of the id, a line feed and the compiled bytes; a file whose digest is missing or
// differs is compiled afresh, never handed to the engine.
std::string cache_file_name(PluginHost& host, const ModuleId& id);

}  // namespace ov::wasm
