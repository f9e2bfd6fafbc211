/*
 * Runs a loaded WebAssembly module once as a WASI command: the request goes in as stdin, and the
 * module's stdout comes back as the response. The host's limits on request size, output, memory
 * and time, and fuel when it is configured, bound the run. run_module resolves the module, builds
 * a fresh RunState and store, sets the epoch deadline and the wall clock, calls start, and lets
 * classify turn any failure into an Error. run_telegraf_parser and run_vrl_program check the ABI,
 * settle the default time, serialise the request and interpret the output.
 */
#include "ov/wasm/run.hpp"

#include <fmt/format.h>
#include <wasmtime.h>

#include <chrono>
#include <memory>

#include "host_impl.hpp"
#include "ov/core/utf8.hpp"
#include "ov/wasm/wasmtime_error.hpp"
#include "wasi.hpp"

namespace ov::wasm {

namespace {

// Must equal the epoch thread's tick in host.cpp, or timeouts scale wrongly.
constexpr std::int64_t ms_per_tick = 10;

struct StoreDeleter {
  void operator()(wasmtime_store_t* store) const { wasmtime_store_delete(store); }
};

// A failed instantiation or call, as the runtime reported it.
struct Failure {
  // Owned by the Failure until classify releases it or hands it to take_error.
  wasmtime_error_t* error = nullptr;
  wasm_trap_t* trap = nullptr;
  std::string text;  // when neither: a failure of our own
};

// Turns a failure into the run's outcome: an exit with status 0 is success (nullopt).
std::optional<Error> classify(Failure failure, const RunState& state,
                              std::chrono::nanoseconds timeout) {
  // Decoded once up front, because both the exit and the trap outcomes carry it.
  const std::string stderr_text = utf8::decode_lossy(state.wasi.stderr_data);
  // Frees whichever runtime objects are still owned by the failure.
  auto release = [&] {
    if (failure.error != nullptr) wasmtime_error_delete(failure.error);
    if (failure.trap != nullptr) wasm_trap_delete(failure.trap);
  };
  // Checked first, so an exit that the WASI layer recorded decides the outcome whatever trap or
  // error ended the call; status 0 is success.
  if (state.wasi.exit_code) {
    release();
    if (*state.wasi.exit_code == 0) return std::nullopt;
    return to_error(plugin_error::Exit{*state.wasi.exit_code, stderr_text});
  }
  if (failure.trap != nullptr) {
    wasmtime_trap_code_t code = 0;
    if (wasmtime_trap_code(failure.trap, &code)) {
      // The interrupt trap comes from the epoch deadline set in run_module, so it is reported as
      // the configured timeout.
      if (code == WASMTIME_TRAP_CODE_INTERRUPT) {
        release();
        return to_error(plugin_error::Timeout{timeout});
      }
      if (code == WASMTIME_TRAP_CODE_OUT_OF_FUEL) {
        release();
        return to_error(plugin_error::OutOfFuel{});
      }
    }
    const Error trap = take_trap(failure.trap);
    // take_trap now owns the trap, so it is cleared to keep release from freeing it a second time.
    failure.trap = nullptr;
    release();
    return to_error(plugin_error::Trap{trap.full_text(), stderr_text});
  }
  if (failure.error != nullptr) {
    int status = 0;
    // An error may carry a WASI exit status; as above, 0 counts as success.
    if (wasmtime_error_exit_status(failure.error, &status)) {
      release();
      if (status == 0) return std::nullopt;
      return to_error(plugin_error::Exit{status, stderr_text});
    }
    const Error error = take_error(failure.error);
    return to_error(plugin_error::Trap{error.full_text(), stderr_text});
  }
  // Neither pointer is set, so this is one of start's own messages.
  return to_error(plugin_error::Trap{failure.text, stderr_text});
}

// Instantiates the module and calls "_start"; a failure of either step is returned.
std::optional<Failure> start(wasmtime_context_t* context, const LoadedModule& module) {
  wasmtime_instance_t instance;
  Failure failure;
  // Instantiation reports a failure through either of two outputs: an error or a trap.
  failure.error = wasmtime_instance_pre_instantiate(module.pre, context, &instance, &failure.trap);
  if (failure.error != nullptr || failure.trap != nullptr) return failure;

  wasmtime_extern_t item;
  // 6 is the byte length of "_start"; the name is passed by length, without a terminator.
  if (!wasmtime_instance_export_get(context, &instance, "_start", 6, &item)) {
    return Failure{nullptr, nullptr, "the module exports no function \"_start\""};
  }
  if (item.kind != WASMTIME_EXTERN_FUNC) {
    wasmtime_extern_delete(&item);
    return Failure{nullptr, nullptr, "the export \"_start\" is not a function"};
  }
  wasm_functype_t* type = wasmtime_func_type(context, &item.of.func);
  // Only a function of type () -> () is called, which lets the call below pass empty argument and
  // result arrays.
  const bool plain = wasm_functype_params(type)->size == 0 && wasm_functype_results(type)->size == 0;
  wasm_functype_delete(type);
  if (!plain) {
    return Failure{nullptr, nullptr, "the function \"_start\" takes parameters or gives results"};
  }
  failure.error = wasmtime_func_call(context, &item.of.func, nullptr, 0, nullptr, 0, &failure.trap);
  if (failure.error != nullptr || failure.trap != nullptr) return failure;
  return std::nullopt;
}

Error invalid_request(std::string text) { return to_error(plugin_error::InvalidRequest{std::move(text)}); }
Error bad_response(std::string text) { return to_error(plugin_error::Response{std::move(text)}); }

Result<void> check_abi(std::uint32_t abi) {
  // Only an exact match with the host's ABI is accepted.
  if (abi != host_abi) {
    return fail(invalid_request(
        fmt::format("abi {} is not supported, this host speaks {}", abi, host_abi)));
  }
  return {};
}

// The instant of the request's default time; the current time, written into the request, when
// it has none.
Result<Instant> settle_default_time(std::optional<std::string>& default_time) {
  // With no default time given, the current time is written back into the request, so the module
  // reads the same instant the wall clock is set to; format_rfc3339 keeps the nanoseconds, so the
  // text parses back to it exactly.
  if (!default_time) {
    const Instant instant = now();
    default_time = format_rfc3339(instant);
    return instant;
  }
  auto parsed = parse_default_time(*default_time);
  if (!parsed) {
    return fail(invalid_request(
        fmt::format("default_time {}: {}", *default_time, parsed.error().full_text())));
  }
  return *parsed;
}

}  // namespace

Result<std::string> run_module(PluginHost& host, const ModuleRef& module, std::string_view request,
                               Instant default_time) {
  const PluginHostConfig& config = host.config();
  // Checked before the module is resolved, so an oversized request never causes a compile or load.
  if (request.size() > config.max_request) {
    return fail(invalid_request(fmt::format("request larger than {} bytes", config.max_request)));
  }
  TRY_ASSIGN(const auto loaded, resolve_module(host, module));

  // Declared before the store, which keeps this address as its data, so the store is destroyed
  // first.
  auto state = std::make_unique<RunState>();
  WasiContext& wasi = state->wasi;
  wasi.stdin_data.assign(request);
  wasi.stdout_capacity = config.max_output;
  // The guest's wall clock reads the default time rather than the real time.
  wasi.wall_clock_ns = clock_since_epoch(default_time);

  std::unique_ptr<wasmtime_store_t, StoreDeleter> store(
      wasmtime_store_new(host.impl().engine.get(), state.get(), nullptr));
  // Memory size, table elements, instances, tables, memories.
  wasmtime_store_limiter(store.get(), static_cast<std::int64_t>(config.max_memory), -1, 1, 4, 1);
  wasmtime_context_t* context = wasmtime_store_context(store.get());

  const auto timeout_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(config.timeout).count();
  // The timeout becomes 10 ms ticks past the current epoch, with at least one tick: 25 ms gives 2
  // ticks and 5 ms gives 1.
  const auto ticks = std::max<std::int64_t>(1, timeout_ms / ms_per_tick);
  wasmtime_context_set_epoch_deadline(context, static_cast<std::uint64_t>(ticks));
  wasi.deadline = std::chrono::steady_clock::now() + config.timeout;

  if (config.fuel) {
    // The engine consumes fuel only when host_new saw a fuel setting, which is the same condition
    // as here.
    if (wasmtime_error_t* error = wasmtime_context_set_fuel(context, *config.fuel)) {
      return fail(to_error(plugin_error::Instantiate{take_error(error).message()}));
    }
  }

  if (auto failure = start(context, *loaded)) {
    // A nullopt from classify means an exit with status 0, so the captured output is still
    // returned.
    if (auto error = classify(std::move(*failure), *state, config.timeout)) {
      return fail(std::move(*error));
    }
  }
  // The store is freed before the output is moved out, so nothing in it still refers to the state.
  store.reset();
  return std::move(wasi.stdout_data);
}

Result<RawResponse> run_module_for_raw_response(PluginHost& host, const ModuleRef& module,
                                                std::string_view request, Instant default_time) {
  TRY_ASSIGN(const auto output, run_module(host, module, request, default_time));
  auto raw = read_raw_response(output);
  if (!raw) return fail(bad_response(raw.error().full_text()));
  // An error reported by the module is passed on as a rejection with the module's own text.
  if (raw->error) return fail(to_error(plugin_error::Rejected{*raw->error}));
  if (raw->abi != host_abi) {
    return fail(bad_response(fmt::format("module answered with abi {}", raw->abi)));
  }
  return std::move(*raw);
}

Result<TelegrafParseResponse> run_telegraf_parser(PluginHost& host, std::string_view module,
                                                  TelegrafParseRequest request) {
  TRY(check_abi(request.abi));
  // Settled before serialising, so the request the module reads includes the default time in use.
  TRY_ASSIGN(const Instant default_time, settle_default_time(request.default_time));
  const std::string bytes = write_telegraf_request(request);
  TRY_ASSIGN(auto raw, run_module_for_raw_response(host, module, bytes, default_time));
  if (!raw.results) return fail(bad_response("no results"));
  return TelegrafParseResponse{raw.abi, std::move(raw.telegraf_version), std::move(*raw.results)};
}

Result<VrlResponse> run_vrl_program(PluginHost& host, std::string_view module, VrlRequest request) {
  TRY(check_abi(request.abi));
  TRY_ASSIGN(const Instant default_time, settle_default_time(request.default_time));
  const std::string bytes = write_vrl_request(request);
  TRY_ASSIGN(const auto output, run_module(host, module, bytes, default_time));
  // The envelope is read first; an error message in it becomes a rejection before the full
  // response is parsed from the same output.
  auto envelope = visit_vrl_envelope(output);
  if (!envelope) return fail(bad_response(envelope.error().full_text()));
  if (*envelope) return fail(to_error(plugin_error::Rejected{**envelope}));
  auto response = visit_vrl_response(output);
  if (!response) return fail(bad_response(response.error().full_text()));
  // The answer's "abi" is carried as it is: the module reports it, nothing here relies on it.
  return std::move(*response);
}

}  // namespace ov::wasm
