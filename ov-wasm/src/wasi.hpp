#pragma once
// Our WASI preview 1 layer: the 46 functions of "wasi_snapshot_preview1" defined on a Wasmtime
// linker, acting on the WasiContext of the store that calls them. Wasmtime's own WASI cannot
// fix the wall clock and the random bytes a module sees, so these are ours.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ov/core/error.hpp"

struct wasmtime_linker;

namespace ov::wasm {

// What one run's module sees: its standard streams, clocks and random bytes.
struct WasiContext {
  std::string stdin_data;  // the request, then end of file
  std::size_t stdin_pos = 0;
  std::string stdout_data;
  std::uint64_t stdout_capacity = 0;
  std::string stderr_data;
  std::uint64_t stderr_capacity = 65536;
  std::uint64_t wall_clock_ns = 0;  // the fixed wall clock, nanoseconds since the Unix epoch
  std::uint64_t random_pos = 0;     // position in the repeating bytes 0 to 31
  // The run's deadline; waits in poll_oneoff end no later than this.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // The stream behind each of the descriptors 0 to 2 (0 stdin, 1 stdout, 2 stderr); -1 closed.
  std::array<std::int8_t, 3> fds{0, 1, 2};
  std::optional<std::int32_t> exit_code;  // set by proc_exit
};

// The store data of a run; the WASI functions find their context through it.
struct RunState {
  WasiContext wasi;
};

// Defines the 46 functions on the linker; an error carries Wasmtime's message.
Result<void> define_wasi(wasmtime_linker* linker);

}  // namespace ov::wasm
