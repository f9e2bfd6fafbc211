/*
 * Compiles a script with QuickJS without running it and reports the first error as a message, with
 * a line when one can be found. compile_check creates a fresh runtime and context for each call,
 * with a memory cap, and frees both before returning. syntax_check compiles the script.
 * exception_error turns the pending exception into a ScriptSyntaxError, taking the line from the
 * stack trace first and then from lineNumber. Each helper clears any exception its own property
 * read or conversion raises, so none is left pending.
 */
#include "ov/runner/engine.hpp"

#include <quickjs.h>

#include <cmath>
#include <limits>
#include <string>

namespace ov::runner_engine {

namespace {

// Name given to the compiled source; line_from_stack looks for it followed by ":".
constexpr const char* file_name = "test.js";
constexpr std::size_t memory_limit = 64u * 1024 * 1024;
// A classic script, compiled only.
constexpr int eval_flags = JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY;
static_assert(eval_flags == 32);

// The value as text, or none when it cannot be converted (the conversion's exception dropped).
std::optional<std::string> to_text(JSContext* context, JSValueConst value) {
  // A failed conversion leaves an exception pending; it is taken and freed here.
  const char* text = JS_ToCString(context, value);
  if (text == nullptr) {
    JS_FreeValue(context, JS_GetException(context));
    return std::nullopt;
  }
  std::string result(text);
  JS_FreeCString(context, text);
  return result;
}

// A string property of an object, or none when it is missing or not a string.
std::optional<std::string> string_property(JSContext* context, JSValueConst object, const char* name) {
  JSValue value = JS_GetPropertyStr(context, object, name);
  std::optional<std::string> result;
  if (JS_IsException(value)) {
    JS_FreeValue(context, JS_GetException(context));
  } else if (JS_IsString(value)) {
    result = to_text(context, value);
  }
  JS_FreeValue(context, value);
  return result;
}

// The "lineNumber" property when it is a whole number that fits 32 unsigned bits.
std::optional<std::uint32_t> line_number_property(JSContext* context, JSValueConst object) {
  JSValue value = JS_GetPropertyStr(context, object, "lineNumber");
  std::optional<std::uint32_t> line;
  if (JS_IsException(value)) {
    JS_FreeValue(context, JS_GetException(context));
  } else if (JS_IsNumber(value)) {
    double number = 0;
    // 12.0 gives 12; 12.5, -1, NaN and values above 4294967295 give none.
    if (JS_ToFloat64(context, &number, value) == 0 && std::isfinite(number) && number >= 0 &&
        number <= std::numeric_limits<std::uint32_t>::max() && std::trunc(number) == number) {
      line = static_cast<std::uint32_t>(number);
    }
  }
  JS_FreeValue(context, value);
  return line;
}

// The lower-case name of a value's type.
const char* type_name(JSContext* context, JSValueConst value) {
  // Arrays are tested before functions and objects, since arrays and functions are also objects; a
  // number tagged JS_TAG_INT is an int, any other number a float.
  if (JS_IsUndefined(value)) return "undefined";
  if (JS_IsNull(value)) return "null";
  if (JS_IsBool(value)) return "bool";
  if (JS_IsNumber(value)) return JS_VALUE_GET_TAG(value) == JS_TAG_INT ? "int" : "float";
  if (JS_IsBigInt(value)) return "bigint";
  if (JS_IsSymbol(value)) return "symbol";
  if (JS_IsArray(value)) return "array";
  if (JS_IsFunction(context, value)) return "function";
  if (JS_IsObject(value)) return "object";
  return "unknown";
}

}  // namespace

// Reads the digits right after the first "test.js:", so "at <eval> (test.js:7:3)" gives 7; no
// digits, or a value above the 32-bit range, gives none.
std::optional<std::uint32_t> line_from_stack(std::string_view stack) {
  const std::string needle = std::string(file_name) + ":";
  const auto found = stack.find(needle);
  if (found == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (std::size_t at = found + needle.size(); at < stack.size() && stack[at] >= '0' && stack[at] <= '9'; ++at) {
    value = value * 10 + static_cast<unsigned>(stack[at] - '0');
    // Checked after each digit, so the 64-bit accumulator never overflows.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Takes the pending exception. An Error gives its message, prefixed by its name unless that name
// is empty or "Error", as in "SyntaxError: unexpected token". A thrown string becomes the message,
// and any other value gives a text such as "uncaught int".
ScriptSyntaxError exception_error(JSContext* context) {
  JSValue value = JS_GetException(context);
  ScriptSyntaxError error;
  if (JS_IsError(value)) {
    error.message = string_property(context, value, "message").value_or("");
    const std::optional<std::string> name = string_property(context, value, "name");
    const std::optional<std::string> stack = string_property(context, value, "stack");
    // The stack's line is preferred; lineNumber is the fallback.
    if (stack) error.line = line_from_stack(*stack);
    if (!error.line) error.line = line_number_property(context, value);
    if (name && !name->empty() && *name != "Error") error.message = *name + ": " + error.message;
  } else if (JS_IsString(value)) {
    error.message = to_text(context, value).value_or("");
  } else {
    error.message = std::string("uncaught ") + type_name(context, value);
  }
  JS_FreeValue(context, value);
  return error;
}

std::optional<ScriptSyntaxError> syntax_check(JSContext* context, const char* source,
                                              std::size_t length) {
  JSValue compiled = JS_Eval(context, source, length, file_name, eval_flags);
  // The compiled value is freed whether or not it is an exception; the exception itself stays
  // pending for exception_error.
  const bool failed = JS_IsException(compiled);
  JS_FreeValue(context, compiled);
  if (failed) return exception_error(context);
  return std::nullopt;
}

std::optional<ScriptSyntaxError> compile_check(std::string_view script) {
  // Reported up front, without a line.
  if (script.find('\0') != std::string_view::npos) {
    return ScriptSyntaxError{std::nullopt, "script contains a NUL byte"};
  }
  JSRuntime* runtime = JS_NewRuntime();
  if (runtime == nullptr) return ScriptSyntaxError{std::nullopt, "cannot create the JavaScript runtime"};
  JS_SetMemoryLimit(runtime, memory_limit);
  JSContext* context = JS_NewContext(runtime);
  if (context == nullptr) {
    JS_FreeRuntime(runtime);
    return ScriptSyntaxError{std::nullopt, "cannot create the JavaScript context"};
  }
  // The view need not end in NUL; c_str of the copy does, at copy.size().
  const std::string copy(script);
  std::optional<ScriptSyntaxError> result = syntax_check(context, copy.c_str(), copy.size());
  // The context is freed before the runtime that owns it.
  JS_FreeContext(context);
  JS_FreeRuntime(runtime);
  return result;
}

}  // namespace ov::runner_engine
