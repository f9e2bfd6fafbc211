#include "ov/runner/js_exception.hpp"

#include <quickjs.h>

#include <charconv>
#include <string_view>

namespace ov::runner {

namespace {

// The value as text (empty when it cannot be converted).
std::string to_text(JSContext* context, JSValueConst value) {
  const char* text = JS_ToCString(context, value);
  if (text == nullptr) {
    JS_FreeValue(context, JS_GetException(context));
    return {};
  }
  std::string result(text);
  JS_FreeCString(context, text);
  return result;
}

// A string property of an error object, or empty when it is missing or not a string.
std::string string_property(JSContext* context, JSValueConst object, const char* name) {
  JSValue value = JS_GetPropertyStr(context, object, name);
  std::string result = JS_IsString(value) ? to_text(context, value) : std::string();
  JS_FreeValue(context, value);
  return result;
}

// Reads "…:LINE:COLUMN" at the end of the first "    at FILE:LINE:COLUMN" line of a stack.
// The file name may itself hold colons, so the numbers are taken from the end.
void read_place(std::string_view stack, JsException& exception) {
  auto end = stack.find('\n');
  std::string_view frame = stack.substr(0, end);
  auto last = frame.rfind(':');
  if (last == std::string_view::npos || last == 0) return;
  auto middle = frame.rfind(':', last - 1);
  if (middle == std::string_view::npos) return;
  std::string_view line_text = frame.substr(middle + 1, last - middle - 1);
  std::string_view column_text = frame.substr(last + 1);
  int line = 0;
  int column = 0;
  auto [line_end, line_error] =
      std::from_chars(line_text.data(), line_text.data() + line_text.size(), line);
  auto [column_end, column_error] =
      std::from_chars(column_text.data(), column_text.data() + column_text.size(), column);
  if (line_error != std::errc() || line_end != line_text.data() + line_text.size() ||
      column_error != std::errc() || column_end != column_text.data() + column_text.size()) {
    return;
  }
  exception.line = line;
  exception.column = column;
}

}  // namespace

JsException take_exception(JSContext* context) {
  JSValue value = JS_GetException(context);
  JsException exception;
  if (JS_IsError(value)) {
    exception.name = string_property(context, value, "name");
    exception.message = string_property(context, value, "message");
    read_place(string_property(context, value, "stack"), exception);
  } else {
    exception.message = to_text(context, value);
  }
  JS_FreeValue(context, value);
  return exception;
}

}  // namespace ov::runner
