#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wasmtime.h>

#include <cerrno>
#include <mutex>

#include "host_impl.hpp"
#include "ov/core/sha256.hpp"
#include "ov/wasm/cache_files.hpp"
#include "ov/wasm/wasmtime_error.hpp"

namespace ov::wasm {

namespace {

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

// The file beside a compiled file that holds its digest.
std::filesystem::path digest_path(const std::filesystem::path& compiled_file) {
  std::filesystem::path path = compiled_file;
  path += ".sha256";
  return path;
}

// The digest that vouches for a module's compiled form: SHA-256 over the module's id, a line
// feed and the compiled bytes, as 64 lower-case hexadecimal digits and a line feed. Being tied to
// the id, it never vouches for another module's compiled file put in this one's place.
std::string compiled_digest(const ModuleId& id, std::string_view compiled) {
  std::string input = id.text();
  input += '\n';
  input += compiled;
  return ModuleId{sha256::of(input)}.text() + "\n";
}

// The whole content of a file this program can trust with code it runs: a regular file of the
// user's own that no one else may write, never read through a symbolic link. Absent otherwise.
std::optional<std::string> read_trusted(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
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
  if (!trusted) return std::nullopt;
  return bytes;
}

// The module of a cache file, when the file and its digest are ones this program can trust, the
// digest vouches for exactly these bytes of this module, and the engine takes them. Compiled code
// runs as native code unchecked, so a damaged file must never reach the engine: anything else is
// compiled afresh.
wasmtime_module_t* load_cached(PluginHost::Impl& host, const std::filesystem::path& path,
                               const ModuleId& id) {
  const auto bytes = read_trusted(path);
  if (!bytes) return nullptr;
  const auto digest = read_trusted(digest_path(path));
  if (!digest || *digest != compiled_digest(id, *bytes)) return nullptr;
  wasmtime_module_t* module = nullptr;
  if (wasmtime_error_t* error =
          wasmtime_module_deserialize(host.engine.get(), data_of(*bytes), bytes->size(), &module)) {
    wasmtime_error_delete(error);  // damaged, truncated or of another engine: compile afresh
    return nullptr;
  }
  return module;
}

// Compiles the bytes and stores their serialised form under `path`, then its digest beside it:
// until the digest is in place too, the file is not taken.
Result<wasmtime_module_t*> compile_and_store(PluginHost::Impl& host, std::string_view bytes,
                                             const ModuleId& id,
                                             const std::filesystem::path& path) {
  TRY_ASSIGN(wasmtime_module_t * module, compile(host, bytes));
  auto serialised = serialize(module);
  Result<void> stored = serialised ? store_cache_file(path, *serialised)
                                   : Result<void>(fail(std::move(serialised.error())));
  if (stored) stored = store_cache_file(digest_path(path), compiled_digest(id, *serialised));
  if (!stored) {
    wasmtime_module_delete(module);
    return fail(std::move(stored.error()));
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
    loaded->module = load_cached(impl, path, id);
    if (loaded->module == nullptr) {
      TRY_ASSIGN(loaded->module, compile_and_store(impl, bytes, id, path));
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
