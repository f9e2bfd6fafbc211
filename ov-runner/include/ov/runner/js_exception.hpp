#pragma once
// The pending exception of a QuickJS context as plain values: what it says and where.

#include <string>

struct JSContext;

namespace ov::runner {

// A JavaScript exception. `line` and `column` are 1-based, 0 when the engine gave no place.
struct JsException {
  std::string name;     // "SyntaxError", "TypeError", … (empty for a thrown non-error value)
  std::string message;  // the error's message, or the thrown value as text
  int line = 0;
  int column = 0;
};

// Takes the context's pending exception, leaving none pending.
JsException take_exception(JSContext* context);

}  // namespace ov::runner
