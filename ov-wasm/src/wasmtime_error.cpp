#include "ov/wasm/wasmtime_error.hpp"

#include <wasmtime.h>

#include <string>

namespace ov::wasm {

namespace {

// The text of a byte vector the C API filled in, which is then freed.
std::string take_text(wasm_byte_vec_t& bytes) {
  std::string text(bytes.data, bytes.size);
  wasm_byte_vec_delete(&bytes);
  // Trap messages may carry a terminating NUL.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

Error take_error(wasmtime_error* error) {
  wasm_name_t message;
  wasmtime_error_message(error, &message);
  wasmtime_error_delete(error);
  return Error::facility(take_text(message));
}

Error take_trap(wasm_trap_t* trap) {
  wasm_message_t message;
  wasm_trap_message(trap, &message);
  wasm_trap_delete(trap);
  return Error::facility(take_text(message));
}

}  // namespace ov::wasm
