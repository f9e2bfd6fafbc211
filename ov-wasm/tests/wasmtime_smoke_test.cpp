// The Wasmtime runtime as the plug-in host uses it: a module compiled ahead of time, stored
// as a serialised file, loaded back, and run under an epoch deadline and store limits.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wasmtime.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "ov/wasm/wasmtime_error.hpp"

namespace {

// The four exports each serve one test: add for an ordinary call, grow for the store's memory
// limit, load for an out-of-bounds trap at an address the caller picks, and spin for the epoch
// deadline. Memory starts at one page, so the two-page limit leaves room for exactly one grow of
// one page.
constexpr std::string_view module_text = R"(
  (module
    (memory (export "memory") 1)
    (func (export "add") (param i32 i32) (result i32)
      local.get 0
      local.get 1
      i32.add)
    (func (export "grow") (param i32) (result i32)
      local.get 0
      memory.grow)
    (func (export "load") (param i32) (result i32)
      local.get 0
      i32.load)
    (func (export "spin")
      (loop $forever (br $forever))))
)";

// Each test gets a fresh engine in SetUp. module_ and store_ stay null until
// compile_store_and_load and then instantiate fill them, in that order, because instantiate needs
// module_. TearDown copes with a test that stopped before either ran.
class WasmtimeSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    wasm_config_t* config = wasm_config_new();
    // Epoch interruption has to be switched on in the config before the engine is made; without it
    // the deadline set in instantiate is never checked and spin would not return. The engine takes
    // ownership of the config, which is why the config is not deleted here.
    wasmtime_config_epoch_interruption_set(config, true);
    engine_ = wasm_engine_new_with_config(config);
    ASSERT_NE(engine_, nullptr);
    // The process id keeps runs of the suite in separate processes from sharing one file; tests
    // within one process reuse the name, and TearDown removes it after each.
    path_ = std::filesystem::temp_directory_path() /
            ("ov-wasm-smoke-" + std::to_string(::getpid()) + ".cwasm");
  }

  // The store and module are released before the engine they were made from. The error_code
  // overload of remove does not throw, so a test that never wrote the file still tears down.
  void TearDown() override {
    if (store_ != nullptr) wasmtime_store_delete(store_);
    if (module_ != nullptr) wasmtime_module_delete(module_);
    wasm_engine_delete(engine_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

  // Compiles the text, writes the serialised module to path_ and loads it back from there.
  void compile_store_and_load() {
    wasm_byte_vec_t binary;
    wasmtime_error_t* error = wasmtime_wat2wasm(module_text.data(), module_text.size(), &binary);
    // gtest evaluates the streamed message only when the assertion fails, so take_error is never
    // handed a null error.
    ASSERT_EQ(error, nullptr) << ov::wasm::take_error(error).full_text();
    wasmtime_module_t* compiled = nullptr;
    // wasm_byte_vec_t holds chars while wasmtime_module_new takes bytes, hence the cast. The text
    // buffer is freed straight after, whether or not compiling worked.
    error = wasmtime_module_new(engine_, reinterpret_cast<const uint8_t*>(binary.data), binary.size,
                                &compiled);
    wasm_byte_vec_delete(&binary);
    ASSERT_EQ(error, nullptr) << ov::wasm::take_error(error).full_text();

    wasm_byte_vec_t serialised;
    error = wasmtime_module_serialize(compiled, &serialised);
    // The in-memory module is dropped before the error is checked, so every later call runs the
    // copy read back from the file, not this one.
    wasmtime_module_delete(compiled);
    ASSERT_EQ(error, nullptr) << ov::wasm::take_error(error).full_text();
    {
      // The inner scope closes the stream, flushing the bytes to disk before deserialize_file
      // reads the path.
      std::ofstream out(path_, std::ios::binary);
      out.write(serialised.data, static_cast<std::streamsize>(serialised.size));
      ASSERT_TRUE(out.good());
    }
    wasm_byte_vec_delete(&serialised);

    // The same engine_ that compiled the module loads it, so the serialised code matches the
    // engine's settings.
    error = wasmtime_module_deserialize_file(engine_, path_.c_str(), &module_);
    ASSERT_EQ(error, nullptr) << ov::wasm::take_error(error).full_text();
  }

  void instantiate() {
    store_ = wasmtime_store_new(engine_, nullptr, nullptr);
    // Two 64 KiB pages of memory at most; other limits keep their defaults.
    wasmtime_store_limiter(store_, 2 * 65536, -1, -1, -1, -1);
    context_ = wasmtime_store_context(store_);
    // A deadline of one tick: the store traps as soon as the engine's epoch has advanced once past
    // its current value. Only the spin test advances the epoch, so calls in the other tests are
    // never interrupted.
    wasmtime_context_set_epoch_deadline(context_, 1);
    wasm_trap_t* trap = nullptr;
    // The module has no imports, hence the empty import list. trap would only be set by a start
    // function, which module_text lacks.
    wasmtime_error_t* error =
        wasmtime_instance_new(context_, module_, nullptr, 0, &instance_, &trap);
    ASSERT_EQ(error, nullptr) << ov::wasm::take_error(error).full_text();
    ASSERT_EQ(trap, nullptr) << ov::wasm::take_trap(trap).full_text();
  }

  wasmtime_func_t function(std::string_view name) {
    wasmtime_extern_t item;
    bool found =
        wasmtime_instance_export_get(context_, &instance_, name.data(), name.size(), &item);
    EXPECT_TRUE(found) << name;
    EXPECT_EQ(item.kind, WASMTIME_EXTERN_FUNC);
    return item.of.func;
  }

  // Calls an export that takes i32 arguments and returns one i32. A trap is handed back for
  // the caller to examine.
  wasm_trap_t* call(std::string_view name, std::initializer_list<int32_t> arguments,
                    int32_t& result) {
    // Two slots fit the widest export, add, so callers pass at most two arguments.
    wasmtime_val_t params[2];
    size_t count = 0;
    for (int32_t argument : arguments) {
      params[count].kind = WASMTIME_I32;
      params[count].of.i32 = argument;
      ++count;
    }
    wasmtime_val_t value;
    wasm_trap_t* trap = nullptr;
    wasmtime_func_t func = function(name);
    // One result slot: every export called through here returns a single i32. spin has no result
    // and is called directly in its test.
    wasmtime_error_t* error = wasmtime_func_call(context_, &func, params, count, &value, 1, &trap);
    if (error != nullptr) ADD_FAILURE() << ov::wasm::take_error(error).full_text();
    // On an error or a trap, result keeps the value the caller gave it, so call_i32 hands back its
    // preset -1 alongside the reported failure.
    if (error == nullptr && trap == nullptr) result = value.of.i32;
    return trap;
  }

  int32_t call_i32(std::string_view name, std::initializer_list<int32_t> arguments) {
    int32_t result = -1;
    if (wasm_trap_t* trap = call(name, arguments, result)) {
      ADD_FAILURE() << ov::wasm::take_trap(trap).full_text();
    }
    return result;
  }

  wasm_engine_t* engine_ = nullptr;
  wasmtime_module_t* module_ = nullptr;
  wasmtime_store_t* store_ = nullptr;
  wasmtime_context_t* context_ = nullptr;
  wasmtime_instance_t instance_{};
  std::filesystem::path path_;
};

TEST_F(WasmtimeSmoke, SerialisedModuleRunsAndStaysWithinItsMemoryLimit) {
  // The helpers use ASSERT, which returns only from the helper itself. ASSERT_NO_FATAL_FAILURE
  // stops the test as well, so nothing runs with a null module or store.
  ASSERT_NO_FATAL_FAILURE(compile_store_and_load());
  ASSERT_NO_FATAL_FAILURE(instantiate());
  EXPECT_EQ(call_i32("add", {40, 2}), 42);
  // One more page fits the two-page limit; a second one is refused with -1.
  EXPECT_EQ(call_i32("grow", {1}), 1);
  EXPECT_EQ(call_i32("grow", {1}), -1);
}

TEST_F(WasmtimeSmoke, OutOfBoundsAccessTrapsWithoutHarmingTheHost) {
  // Wasmtime catches the access through its guard pages and a signal handler, which must keep
  // working beside the sanitizers' own handlers.
  ASSERT_NO_FATAL_FAILURE(compile_store_and_load());
  ASSERT_NO_FATAL_FAILURE(instantiate());
  int32_t result = 0;
  // 0x7ffffff0 lies about 2 GiB into a memory of one 64 KiB page, so the load traps instead of
  // reading anything.
  wasm_trap_t* trap = call("load", {0x7ffffff0}, result);
  ASSERT_NE(trap, nullptr);
  wasmtime_trap_code_t code = 0;
  ASSERT_TRUE(wasmtime_trap_code(trap, &code));
  EXPECT_EQ(code, WASMTIME_TRAP_CODE_MEMORY_OUT_OF_BOUNDS);
  // The trap is deleted here because it is not passed to take_trap. The add that follows shows
  // that the same store and instance still run after a trap.
  wasm_trap_delete(trap);
  EXPECT_EQ(call_i32("add", {1, 2}), 3);
}

TEST_F(WasmtimeSmoke, EpochDeadlineStopsAnEndlessLoop) {
  ASSERT_NO_FATAL_FAILURE(compile_store_and_load());
  ASSERT_NO_FATAL_FAILURE(instantiate());

  std::atomic<bool> done = false;
  // The ticker raises the epoch every 5 ms until done is set. If it ticks before the call starts,
  // spin traps at its first check; in either case the result is the same interrupt.
  std::thread ticker([&] {
    while (!done) {
      wasmtime_engine_increment_epoch(engine_);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  wasm_trap_t* trap = nullptr;
  wasmtime_func_t spin = function("spin");
  wasmtime_error_t* error = wasmtime_func_call(context_, &spin, nullptr, 0, nullptr, 0, &trap);
  // done is set and the thread joined before any ASSERT can return early, because destroying a
  // still joinable std::thread ends the program.
  done = true;
  ticker.join();

  ASSERT_EQ(error, nullptr) << ov::wasm::take_error(error).full_text();
  ASSERT_NE(trap, nullptr);
  wasmtime_trap_code_t code = 0;
  ASSERT_TRUE(wasmtime_trap_code(trap, &code));
  EXPECT_EQ(code, WASMTIME_TRAP_CODE_INTERRUPT);
  EXPECT_NE(ov::wasm::take_trap(trap).full_text().find("interrupt"), std::string::npos);
}

TEST_F(WasmtimeSmoke, BrokenModulesGiveAnErrorMessage) {
  // Text that does not parse fails in wat2wasm; a binary that does not validate, when compiled.
  constexpr std::string_view unparsable = "(module (func (result i32) i32.nonsense))";
  wasm_byte_vec_t binary;
  // This text fails to parse, so the error comes from wat2wasm, and its message names the unknown
  // instruction.
  wasmtime_error_t* error = wasmtime_wat2wasm(unparsable.data(), unparsable.size(), &binary);
  ASSERT_NE(error, nullptr);
  ov::Error parse_error = ov::wasm::take_error(error);
  EXPECT_EQ(parse_error.kind(), ov::ErrorKind::facility);
  EXPECT_NE(parse_error.message().find("i32.nonsense"), std::string::npos) << parse_error.message();

  // i32.add with nothing on the stack parses, so wat2wasm succeeds, but the function fails
  // validation when it is compiled.
  constexpr std::string_view invalid = "(module (func (result i32) i32.add))";
  error = wasmtime_wat2wasm(invalid.data(), invalid.size(), &binary);
  ASSERT_EQ(error, nullptr) << ov::wasm::take_error(error).full_text();
  wasmtime_module_t* module = nullptr;
  error = wasmtime_module_new(engine_, reinterpret_cast<const uint8_t*>(binary.data), binary.size,
                              &module);
  wasm_byte_vec_delete(&binary);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(module, nullptr);
  ov::Error compile_error = ov::wasm::take_error(error);
  EXPECT_NE(compile_error.message().find("type mismatch"), std::string::npos)
      << compile_error.message();
}

}  // namespace
