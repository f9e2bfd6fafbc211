#pragma once
// Turns the errors and traps of the Wasmtime C API into ov::Error values, so the C API's
// objects never leave the adapter that calls it.

#include "ov/core/error.hpp"

struct wasmtime_error;
struct wasm_trap_t;

namespace ov::wasm {

// A facility error with the text of `error`; takes ownership of `error` and deletes it.
Error take_error(wasmtime_error* error);

// A facility error with the text of `trap`; takes ownership of `trap` and deletes it.
Error take_trap(wasm_trap_t* trap);

}  // namespace ov::wasm
