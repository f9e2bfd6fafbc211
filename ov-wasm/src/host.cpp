/*
 * Creates the plugin host's Wasmtime engine and linker, derives the key that ties cached compiled
 * code to the runtime, target and CPU, and runs a background thread that advances the engine's
 * epoch so running modules can be interrupted. host_new builds the pieces in order: engine, linker
 * with WASI defined, optional cache directory, compatibility hash, then the epoch thread. The Impl
 * destructor stops and joins that thread before it releases the module table and the linker.
 * validate_module checks module bytes with an engine of its own, apart from any host.
 */
#include <pthread.h>
#include <wasmtime.h>

#include <chrono>
#include <system_error>
#include <utility>

#include "digest.hpp"
#include "host_impl.hpp"
#include "ov/core/sha256.hpp"
#include "ov/wasm/cache_files.hpp"
#include "ov/wasm/wasmtime_error.hpp"
#include "wasi.hpp"

namespace ov::wasm {

namespace {

// The epoch period; run.cpp turns a timeout into ticks of 10 ms, so the two values must agree.
constexpr auto tick = std::chrono::milliseconds(10);

// The CPU features Cranelift may use on x86-64; code compiled with one of them cannot run where
// it is missing, so they belong in the compatibility key.
std::string cpu_features() {
  // On targets other than x86-64 the list stays empty.
  std::string out;
#if defined(__x86_64__)
  // Sets up the compiler's CPU feature data before the queries below read it.
  __builtin_cpu_init();
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    out += name;
    // Every name is followed by a comma, so the result looks like "sse3,ssse3,avx,".
    out += ',';
  };
  add(__builtin_cpu_supports("sse3"), "sse3");
  add(__builtin_cpu_supports("ssse3"), "ssse3");
  add(__builtin_cpu_supports("sse4.1"), "sse4.1");
  add(__builtin_cpu_supports("sse4.2"), "sse4.2");
  add(__builtin_cpu_supports("popcnt"), "popcnt");
  add(__builtin_cpu_supports("avx"), "avx");
  add(__builtin_cpu_supports("avx2"), "avx2");
  // The names in the key differ from two query names: bmi is recorded as bmi1 and abm as lzcnt.
  add(__builtin_cpu_supports("bmi"), "bmi1");
  add(__builtin_cpu_supports("bmi2"), "bmi2");
  add(__builtin_cpu_supports("fma"), "fma");
  add(__builtin_cpu_supports("avx512f"), "avx512f");
  add(__builtin_cpu_supports("avx512vl"), "avx512vl");
  add(__builtin_cpu_supports("avx512dq"), "avx512dq");
  add(__builtin_cpu_supports("avx512bitalg"), "avx512bitalg");
  add(__builtin_cpu_supports("avx512vbmi"), "avx512vbmi");
  add(__builtin_cpu_supports("abm"), "lzcnt");
#endif
  return out;
}

const char* target() {
#if defined(__x86_64__)
  return "x86_64-unknown-linux-gnu";
#elif defined(__aarch64__)
  return "aarch64-unknown-linux-gnu";
#else
  return "unknown";
#endif
}

}  // namespace

std::string compatibility_key(bool fuel) {
  // A change in runtime version, target, feature list or fuel setting gives a different key, and
  // through its hash a different cache file name.
  return std::string("wasmtime ") + WASMTIME_VERSION + "; target " + target() + "; cpu " +
         cpu_features() + "; epoch_interruption; " + (fuel ? "consume_fuel" : "no_fuel");
}

Result<Engine> new_engine(bool fuel) {
  wasm_config_t* config = wasm_config_new();
  // Epoch interruption is always on, because the epoch thread and each store's deadline depend on
  // it for timeouts.
  wasmtime_config_epoch_interruption_set(config, true);
  wasmtime_config_consume_fuel_set(config, fuel);
  wasm_engine_t* engine = wasm_engine_new_with_config(config);  // takes the config
  if (engine == nullptr) return fail_plain("the WebAssembly engine could not be created");
  return Engine(engine, EngineDeleter{});
}

void epoch_ticker(Engine engine, std::shared_ptr<StopSignal> stop) {
  std::unique_lock lock(stop->mutex);
  while (!stop->stop) {
    // wait_for releases the lock while it waits and returns true as soon as stop is set, so a stop
    // request exits without one more increment; a timeout with stop still false advances the epoch
    // once.
    if (stop->wake.wait_for(lock, tick, [&] { return stop->stop; })) break;
    wasmtime_engine_increment_epoch(engine.get());
  }
}

// Setting stop under the mutex before notifying means the ticker either sees it in its predicate
// or is woken by the notify. The join then ensures the thread no longer touches the engine.
PluginHost::Impl::~Impl() {
  if (stop) {
    {
      std::lock_guard lock(stop->mutex);
      stop->stop = true;
    }
    stop->wake.notify_all();
  }
  if (epoch_thread.joinable()) epoch_thread.join();
  // The table and the linker go before the engine they belong to.
  modules.map.clear();
  modules.order.clear();
  linker.reset();
}

PluginHost::PluginHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PluginHost::~PluginHost() = default;
PluginHost::PluginHost(PluginHost&&) noexcept = default;
PluginHost& PluginHost::operator=(PluginHost&&) noexcept = default;

const PluginHostConfig& PluginHost::config() const { return impl_->config; }

Result<PluginHost> host_new(PluginHostConfig config) {
  auto impl = std::make_unique<PluginHost::Impl>();
  auto engine = new_engine(config.fuel.has_value());
  // A failure to create the engine is reported as a compile error.
  if (!engine) return fail(to_error(plugin_error::Compile{engine.error().message()}));
  impl->engine = std::move(*engine);

  impl->linker.reset(wasmtime_linker_new(impl->engine.get()));
  if (auto defined = define_wasi(impl->linker.get()); !defined) {
    return fail(to_error(plugin_error::Compile{defined.error().message()}));
  }

  if (config.cache_dir) TRY(create_cache_dir(*config.cache_dir));
  // Computed before config is moved from, because it still reads config.fuel.
  impl->compatibility_hash = siphash13(compatibility_key(config.fuel.has_value()));
  impl->config = std::move(config);

  impl->stop = std::make_shared<StopSignal>();
  try {
    // The thread gets its own copies of the engine and stop pointers, so both stay alive until it
    // ends; starting a thread can throw system_error.
    impl->epoch_thread = std::thread(epoch_ticker, impl->engine, impl->stop);
  } catch (const std::system_error& e) {
    return fail(to_error(
        plugin_error::Compile{"starting the epoch thread: " + e.code().message()}));
  }
  pthread_setname_np(impl->epoch_thread.native_handle(), "ov-wasm-epoch");
  return PluginHost(std::move(impl));
}

// The id is the SHA-256 of the bytes, so identical bytes always share one id.
ModuleId module_id_of(std::string_view bytes) { return ModuleId{sha256::of(bytes)}; }

Result<void> validate_module(std::string_view bytes) {
  // A fresh engine without fuel, separate from any host's engine.
  auto engine = new_engine(false);
  if (!engine) return fail(to_error(plugin_error::Compile{engine.error().message()}));
  wasmtime_error_t* error = wasmtime_module_validate(
      engine->get(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (error != nullptr) {
    return fail(to_error(plugin_error::Compile{take_error(error).message()}));
  }
  return {};
}

}  // namespace ov::wasm
