#pragma once
// Small WASI command modules for the host's tests, written as WebAssembly text.

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wasmtime.h>

#include "ov/wasm/wasmtime_error.hpp"

namespace ov::wasm::test {

// The binary of a module in WebAssembly text; a test fails when the text does not assemble.
std::string wat(std::string_view text);

// Copies standard input to the descriptor `fd`, then exits with `exit_code` (0: returns).
std::string copy_module(int fd, int exit_code = 0);

// Writes `answer` to standard output and returns.
std::string answer_module(std::string_view answer);

// Reports what the sandbox gives: 20 + 20 random bytes, the wall clock and its resolution,
// argc and the argument buffer's size, argv[0] and its text, the environment's sizes, and the
// errno of path_open on descriptor 3 — 92 bytes on standard output.
std::string probe_module();

// Grows its memory (one page to start) by `pages` and writes memory.grow's i32 result.
std::string grow_module(int pages);

// Loops forever.
std::string spin_module();

}  // namespace ov::wasm::test

namespace ov::wasm::test {

namespace detail {

inline constexpr std::string_view imports = R"(
  (import "wasi_snapshot_preview1" "fd_read" (func $read (param i32 i32 i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "fd_write" (func $write (param i32 i32 i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "proc_exit" (func $exit (param i32)))
)";

// A data string of WebAssembly text holding the bytes.
inline std::string data_text(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) out += fmt::format("\\{:02x}", c);
  return out;
}

}  // namespace detail

inline std::string wat(std::string_view text) {
  wasm_byte_vec_t binary;
  if (wasmtime_error_t* error = wasmtime_wat2wasm(text.data(), text.size(), &binary)) {
    ADD_FAILURE() << take_error(error).full_text();
    return {};
  }
  std::string out(binary.data, binary.size);
  wasm_byte_vec_delete(&binary);
  return out;
}

inline std::string copy_module(int fd, int exit_code) {
  return wat(fmt::format(R"((module {}
  (memory (export "memory") 2)
  (func (export "_start") (local $n i32)
    (i32.store (i32.const 16) (i32.const 65536))
    (i32.store (i32.const 20) (i32.const 65536))
    (block $done
      (loop $more
        (drop (call $read (i32.const 0) (i32.const 16) (i32.const 1) (i32.const 24)))
        (local.set $n (i32.load (i32.const 24)))
        (br_if $done (i32.eqz (local.get $n)))
        (i32.store (i32.const 32) (i32.const 65536))
        (i32.store (i32.const 36) (local.get $n))
        (drop (call $write (i32.const {}) (i32.const 32) (i32.const 1) (i32.const 40)))
        (br $more)))
    {}))
)",
                         detail::imports, fd, exit_code == 0 ? "" : fmt::format("(call $exit (i32.const {}))", exit_code)));
}

inline std::string answer_module(std::string_view answer) {
  return wat(fmt::format(R"((module {}
  (memory (export "memory") {})
  (data (i32.const 1024) "{}")
  (func (export "_start")
    (i32.store (i32.const 0) (i32.const 1024))
    (i32.store (i32.const 4) (i32.const {}))
    (drop (call $write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8)))))
)",
                         detail::imports, 1 + (answer.size() + 1024) / 65536, detail::data_text(answer),
                         answer.size()));
}

inline std::string probe_module() {
  return wat(R"((module
  (import "wasi_snapshot_preview1" "random_get" (func $random (param i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "clock_time_get" (func $clock (param i32 i64 i32) (result i32)))
  (import "wasi_snapshot_preview1" "clock_res_get" (func $res (param i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "args_sizes_get" (func $argsz (param i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "args_get" (func $args (param i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "environ_sizes_get" (func $envsz (param i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "path_open"
    (func $open (param i32 i32 i32 i32 i32 i64 i64 i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "fd_write" (func $write (param i32 i32 i32 i32) (result i32)))
  (memory (export "memory") 1)
  (func (export "_start")
    (drop (call $random (i32.const 1024) (i32.const 20)))
    (drop (call $random (i32.const 1044) (i32.const 20)))
    (drop (call $clock (i32.const 0) (i64.const 0) (i32.const 1064)))
    (drop (call $res (i32.const 0) (i32.const 1072)))
    (drop (call $argsz (i32.const 1080) (i32.const 1084)))
    (drop (call $args (i32.const 1088) (i32.const 1096)))
    (drop (call $envsz (i32.const 1104) (i32.const 1108)))
    (i32.store (i32.const 1112)
      (call $open (i32.const 3) (i32.const 0) (i32.const 2000) (i32.const 1) (i32.const 0)
                  (i64.const 0) (i64.const 0) (i32.const 0) (i32.const 1116)))
    (i32.store (i32.const 0) (i32.const 1024))
    (i32.store (i32.const 4) (i32.const 92))
    (drop (call $write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8)))))
)");
}

inline std::string grow_module(int pages) {
  return wat(fmt::format(R"((module {}
  (memory (export "memory") 1)
  (func (export "_start")
    (i32.store (i32.const 100) (memory.grow (i32.const {})))
    (i32.store (i32.const 0) (i32.const 100))
    (i32.store (i32.const 4) (i32.const 4))
    (drop (call $write (i32.const 1) (i32.const 0) (i32.const 1) (i32.const 8)))))
)",
                         detail::imports, pages));
}

inline std::string spin_module() {
  return wat(R"((module (func (export "_start") (loop $forever (br $forever)))))");
}

}  // namespace ov::wasm::test
