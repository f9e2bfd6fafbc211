// The compile check in QuickJS: a script is compiled, never run, and a syntax error comes back
// with its line and the engine's error name.
#include <gtest/gtest.h>
#include <quickjs.h>

#include <cstring>
#include <string>

#include "ov/runner/engine.hpp"

namespace {

using ov::runner_engine::compile_check;
using ov::runner_engine::line_from_stack;

// Each script here would fail or never end if run. Getting no error for the endless loop shows
// that compile_check only compiles.
TEST(CompileCheck, ScriptsThatCompile) {
  for (const char* script : {"", "app.click('#a');\n", "undefinedFunction();\n",
                             "const x = import('m');\n", "globalThis.ran = true; while (true) {}\n"}) {
    EXPECT_EQ(compile_check(script), std::nullopt) << script;
  }
}

// Top-level await and module syntax (import, export) are reported as syntax errors at their own
// line, counting blank and comment lines.
TEST(CompileCheck, SyntaxErrorsCarryTheirLine) {
  struct Case {
    std::string script;
    std::optional<std::uint32_t> line;
  };
  const Case cases[] = {
      {"let x = ;\n", 1},
      {"// comment\n\nlet y = 1 +* 2;\n", 3},
      {"app.click('#a');\nawait app.wait(1);\n", 2},
      {"\n\nimport x from 'helpers';\n", 3},
      {"export const a = 1;\n", 1},
  };
  for (const Case& c : cases) {
    auto error = compile_check(c.script);
    ASSERT_TRUE(error) << c.script;
    EXPECT_EQ(error->line, c.line) << c.script;
    EXPECT_TRUE(error->message.starts_with("SyntaxError: ")) << error->message;
  }
}

// The NUL byte is refused before the engine sees the script, so no line is known.
TEST(CompileCheck, NulByteIsRefusedBeforeTheEngine) {
  EXPECT_EQ(compile_check(std::string("let a = 1;\0", 11)),
            (ov::runner_engine::ScriptSyntaxError{std::nullopt, "script contains a NUL byte"}));
}

// The line is taken from the first frame in test.js, skipping other files, as in 7 from the second
// frame. 4294967295 fits in 32 bits, while 4294967296 and non-numeric lines give nullopt.
TEST(CompileCheck, LineFromStack) {
  EXPECT_EQ(line_from_stack("    at test.js:12:5\n"), 12u);
  EXPECT_EQ(line_from_stack("    at f (other.js:3:1)\n    at test.js:7:2"), 7u);
  EXPECT_EQ(line_from_stack("    at test.js:4294967295:1"), 4294967295u);
  EXPECT_EQ(line_from_stack("    at test.js:4294967296:1"), std::nullopt);
  EXPECT_EQ(line_from_stack("    at test.js:x"), std::nullopt);
  EXPECT_EQ(line_from_stack("    at other.js:3:1"), std::nullopt);
}

// Exceptions of every shape, thrown by running code in a context of the test's own.
TEST(CompileCheck, ExceptionErrorOfEachShape) {
  // This runtime and context belong to this test alone and are freed at its end.
  JSRuntime* runtime = JS_NewRuntime();
  JSContext* context = JS_NewContext(runtime);
  struct Case {
    const char* source;
    std::optional<std::uint32_t> line;
    const char* message;
  };
  // The line comes from the stack or, failing that, from lineNumber, and is nullopt when
  // lineNumber is negative or above 32 bits. A subclass gets "Name: message", while a plain Error
  // or an empty name gives the bare message. A thrown string is passed through; undefined and
  // objects get "uncaught …".
  const Case cases[] = {
      {"\nnull.x;", 2, "TypeError: cannot read property 'x' of null"},
      {"throw new Error('plain');", 1, "plain"},
      {"var e = new Error('m'); e.name = ''; throw e;", 1, "m"},
      {"var e = new TypeError(); e.stack = 'no place'; e.lineNumber = 9; throw e;", 9, "TypeError: "},
      {"var e = new RangeError('r'); e.stack = 'none'; e.lineNumber = 2 ** 40; throw e;",
       std::nullopt, "RangeError: r"},
      {"var e = new Error('m'); e.stack = 'x'; e.lineNumber = -1; throw e;", std::nullopt, "m"},
      {"throw 'plain text';", std::nullopt, "plain text"},
      {"throw undefined;", std::nullopt, "uncaught undefined"},
      {"throw {a: 1};", std::nullopt, "uncaught object"},
  };
  for (const Case& c : cases) {
    JSValue result =
        JS_Eval(context, c.source, std::strlen(c.source), "test.js", JS_EVAL_TYPE_GLOBAL);
    ASSERT_TRUE(JS_IsException(result)) << c.source;
    auto error = ov::runner_engine::exception_error(context);
    EXPECT_EQ(error.line, c.line) << c.source;
    EXPECT_EQ(error.message, c.message) << c.source;
    // exception_error must clear the pending exception, so the next case starts with none.
    EXPECT_FALSE(JS_HasException(context));
  }
  JS_FreeContext(context);
  JS_FreeRuntime(runtime);
}

}  // namespace
