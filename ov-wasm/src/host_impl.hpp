#pragma once
// The inside of a PluginHost, shared by the host, the module loading and the runs.

#include <wasmtime.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ov/wasm/host.hpp"

namespace ov::wasm {

struct EngineDeleter {
  void operator()(wasm_engine_t* engine) const { wasm_engine_delete(engine); }
};
using Engine = std::shared_ptr<wasm_engine_t>;

struct LinkerDeleter {
  void operator()(wasmtime_linker_t* linker) const { wasmtime_linker_delete(linker); }
};

struct LoadedModule {
  Engine engine;  // kept alive for as long as the module is
  wasmtime_module_t* module = nullptr;
  wasmtime_instance_pre_t* pre = nullptr;

  LoadedModule() = default;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() {
    if (pre != nullptr) wasmtime_instance_pre_delete(pre);
    if (module != nullptr) wasmtime_module_delete(module);
  }
};

// The epoch thread's stop request; a condition variable so a drop never waits out a tick.
struct StopSignal {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
};

struct ModuleIdHash {
  std::size_t operator()(const ModuleId& id) const {
    std::size_t h = 0;
    for (std::size_t i = 0; i < sizeof h; ++i) h = (h << 8) | id.bytes[i];
    return h;
  }
};

struct ModuleTable {
  std::vector<ModuleId> order;  // oldest first
  std::unordered_map<ModuleId, std::shared_ptr<LoadedModule>, ModuleIdHash> map;
};

struct PluginHost::Impl {
  PluginHostConfig config;
  std::unique_ptr<wasmtime_linker_t, LinkerDeleter> linker;
  Engine engine;
  std::shared_ptr<StopSignal> stop;
  std::shared_mutex modules_lock;
  ModuleTable modules;
  std::thread epoch_thread;
  std::mutex compile_lock;
  std::uint64_t compatibility_hash = 0;

  ~Impl();
};

// Advances the engine's epoch every 10 ms until the stop signal is set.
void epoch_ticker(Engine engine, std::shared_ptr<StopSignal> stop);

// A new engine with the host's settings: epoch interruption, fuel only when asked.
Result<Engine> new_engine(bool fuel);

// The engine's compatibility key: the runtime's version, the target, the CPU features the code
// generator may use, and the engine's settings.
std::string compatibility_key(bool fuel);

}  // namespace ov::wasm
