#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wasmtime.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "host_impl.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "ov/wasm/wasmtime_error.hpp"

namespace ov::wasm {

namespace {

// Names temporary files uniquely within the process; the process id does so between processes.
std::atomic<std::uint64_t> temp_counter{0};

const std::uint8_t* data_of(std::string_view bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

Result<wasmtime_module_t*> compile(PluginHost::Impl& host, std::string_view bytes) {
  wasmtime_module_t* module = nullptr;
  if (wasmtime_error_t* error =
          wasmtime_module_new(host.engine.get(), data_of(bytes), bytes.size(), &module)) {
    return fail(to_error(plugin_error::Compile{take_error(error).message()}));
  }
  return module;
}

Result<std::string> serialize(wasmtime_module_t* module) {
  wasm_byte_vec_t out;
  if (wasmtime_error_t* error = wasmtime_module_serialize(module, &out)) {
    return fail(to_error(plugin_error::Compile{take_error(error).message()}));
  }
  std::string bytes(out.data, out.size);
  wasm_byte_vec_delete(&out);
  return bytes;
}

// The module of a cache file, when the file is one this program can trust and the engine takes
// it. Compiled code runs as native code, so only a regular file of the user's own that no one
// else may write is read, and never through a symbolic link; anything else is compiled afresh.
wasmtime_module_t* load_cached(PluginHost::Impl& host, const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st{};
  std::string bytes;
  bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                 (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (trusted) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    trusted = got == bytes.size();
  }
  ::close(fd);
  if (!trusted) return nullptr;
  wasmtime_module_t* module = nullptr;
  if (wasmtime_error_t* error =
          wasmtime_module_deserialize(host.engine.get(), data_of(bytes), bytes.size(), &module)) {
    wasmtime_error_delete(error);  // damaged, truncated or of another engine: compile afresh
    return nullptr;
  }
  return module;
}

// Compiles the bytes and stores their serialised form under `path` through a temporary file.
Result<wasmtime_module_t*> compile_and_store(PluginHost::Impl& host, std::string_view bytes,
                                             const std::filesystem::path& path) {
  TRY_ASSIGN(wasmtime_module_t * module, compile(host, bytes));
  auto serialised = serialize(module);
  if (!serialised) {
    wasmtime_module_delete(module);
    return fail(std::move(serialised.error()));
  }
  std::filesystem::path temp = path;
  temp.replace_extension(fmt::format("tmp{}-{}", ::getpid(), temp_counter.fetch_add(1)));
  if (auto written = lib::write_new_private_file(temp, *serialised, 0600); !written) {
    ::unlink(temp.c_str());
    wasmtime_module_delete(module);
    return fail(to_error(plugin_error::Cache{temp, written.error().full_text()}));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    wasmtime_module_delete(module);
    return fail(to_error(plugin_error::Cache{path, os_error(err).full_text()}));
  }
  // The module compiled in memory is the one just serialised, so it serves as it is.
  return module;
}

}  // namespace

std::string cache_file_name(PluginHost& host, const ModuleId& id) {
  return fmt::format("{}-{:016x}.cwasm", id.text(), host.impl().compatibility_hash);
}

bool is_module_loaded(PluginHost& host, const ModuleId& id) {
  auto& impl = host.impl();
  std::shared_lock lock(impl.modules_lock);
  return impl.modules.map.contains(id);
}

Result<std::string> precompile_module(PluginHost& host, std::string_view bytes) {
  TRY_ASSIGN(wasmtime_module_t * module, compile(host.impl(), bytes));
  auto serialised = serialize(module);
  wasmtime_module_delete(module);
  return serialised;
}

Result<ModuleId> load_module(PluginHost& host, std::string_view bytes) {
  auto& impl = host.impl();
  const ModuleId id = module_id_of(bytes);
  if (is_module_loaded(host, id)) return id;
  std::lock_guard compiling(impl.compile_lock);
  if (is_module_loaded(host, id)) return id;

  auto loaded = std::make_shared<LoadedModule>();
  loaded->engine = impl.engine;
  if (!impl.config.cache_dir) {
    TRY_ASSIGN(loaded->module, compile(impl, bytes));
  } else {
    const auto path = *impl.config.cache_dir / cache_file_name(host, id);
    loaded->module = load_cached(impl, path);
    if (loaded->module == nullptr) {
      TRY_ASSIGN(loaded->module, compile_and_store(impl, bytes, path));
    }
  }

  if (wasmtime_error_t* error =
          wasmtime_linker_instantiate_pre(impl.linker.get(), loaded->module, &loaded->pre)) {
    return fail(to_error(plugin_error::Instantiate{take_error(error).message()}));
  }

  std::unique_lock table(impl.modules_lock);
  auto& modules = impl.modules;
  if (auto it = modules.map.find(id); it != modules.map.end()) {
    it->second = std::move(loaded);
  } else {
    modules.map.emplace(id, std::move(loaded));
    modules.order.push_back(id);
  }
  const std::size_t keep =
      static_cast<std::size_t>(std::max<std::uint64_t>(impl.config.max_loaded_modules, 1));
  while (modules.order.size() > keep) {
    modules.map.erase(modules.order.front());
    modules.order.erase(modules.order.begin());
  }
  return id;
}

Result<std::shared_ptr<LoadedModule>> resolve_module(PluginHost& host, const ModuleRef& module) {
  ModuleId id;
  if (const auto* bytes = std::get_if<std::string_view>(&module)) {
    TRY_ASSIGN(id, load_module(host, *bytes));
  } else {
    id = std::get<ModuleId>(module);
  }
  auto& impl = host.impl();
  std::shared_lock lock(impl.modules_lock);
  const auto it = impl.modules.map.find(id);
  if (it == impl.modules.map.end()) return fail(to_error(plugin_error::NotLoaded{id}));
  return it->second;
}

}  // namespace ov::wasm
