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

// Reads LINE and COLUMN from a stack frame "    at FILE:LINE:COLUMN" (a syntax error) or
// "    at FUNCTION (FILE:LINE:COLUMN)". The file name may itself hold colons, so the numbers are
// taken from the end. False for a frame without a place ("    at parse (native)").
bool read_frame(std::string_view frame, JsException& exception) {
  if (frame.ends_with(')')) frame.remove_suffix(1);
  auto last = frame.rfind(':');
  if (last == std::string_view::npos || last == 0) return false;
  auto middle = frame.rfind(':', last - 1);
  if (middle == std::string_view::npos) return false;
  auto number = [](std::string_view text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  int line = 0;
  int column = 0;
  if (!number(frame.substr(middle + 1, last - middle - 1), line) ||
      !number(frame.substr(last + 1), column)) {
    return false;
  }
  exception.line = line;
  exception.column = column;
  return true;
}

// The place of the innermost frame of a stack that has one.
void read_place(std::string_view stack, JsException& exception) {
  while (!stack.empty()) {
    auto end = stack.find('\n');
    if (read_frame(stack.substr(0, end), exception) || end == std::string_view::npos) return;
    stack.remove_prefix(end + 1);
  }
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
