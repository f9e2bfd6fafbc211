#pragma once
// The JavaScript engine (QuickJS) as the script check uses it: a script is compiled as a classic
// script and never run; a syntax error comes back with the engine's message and line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct JSContext;

namespace ov::runner_engine {

// Why a script does not compile: the message, and its line (from 1) when the engine gave one.
struct ScriptSyntaxError {
  std::optional<std::uint32_t> line;
  std::string message;
  bool operator==(const ScriptSyntaxError&) const = default;
};

// Compiles the script in a runtime and context of its own (64 MiB) under the name "test.js";
// nothing when it compiles. A NUL byte in the script fails before the engine is asked.
std::optional<ScriptSyntaxError> compile_check(std::string_view script);

// Compiles the NUL-terminated `source` of `length` bytes in the context.
std::optional<ScriptSyntaxError> syntax_check(JSContext* context, const char* source,
                                              std::size_t length);

// Takes the context's pending exception (leaving none) as an error: "{name}: {message}" for an
// Error object (the message alone for a missing, empty or "Error" name), a thrown string as it
// is, anything else as "uncaught {type}".
ScriptSyntaxError exception_error(JSContext* context);

// The line after the first "test.js:" in a stack text, when digits follow that fit 32 bits.
std::optional<std::uint32_t> line_from_stack(std::string_view stack);

}  // namespace ov::runner_engine
