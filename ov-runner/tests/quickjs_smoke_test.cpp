// The QuickJS engine as the test-script check uses it: a script is compiled without being run,
// and a syntax error is reported with its message and place.

#include <gtest/gtest.h>
#include <quickjs.h>

#include <string>

#include "ov/runner/js_exception.hpp"

namespace {

// Each test gets its own runtime and context, so globals and pending exceptions do not carry over
// from one test to the next.
class QuickJsSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = JS_NewRuntime();
    ASSERT_NE(runtime_, nullptr);
    context_ = JS_NewContext(runtime_);
    ASSERT_NE(context_, nullptr);
  }

  // The context is freed before the runtime that created it.
  void TearDown() override {
    JS_FreeContext(context_);
    JS_FreeRuntime(runtime_);
  }

  // Compiles `source` as a global script without running it.
  JSValue compile(const std::string& source) {
    // With COMPILE_ONLY, JS_Eval returns the compiled function without running it. The name
    // "check.js" is the file name given to the compiled script.
    return JS_Eval(context_, source.c_str(), source.size(), "check.js",
                   JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
  }

  JSRuntime* runtime_ = nullptr;
  JSContext* context_ = nullptr;
};

TEST_F(QuickJsSmoke, CompileOnlyDoesNotRunTheScript) {
  // If this script ran, it would set `ran` and then throw, so it can only pass by not running.
  JSValue compiled = compile("globalThis.ran = true;\nthrow new Error('ran');\n");
  ASSERT_FALSE(JS_IsException(compiled)) << ov::runner::take_exception(context_).message;

  JSValue global = JS_GetGlobalObject(context_);
  JSValue ran = JS_GetPropertyStr(context_, global, "ran");
  // `ran` is still undefined on the global object, which shows the script did not run.
  EXPECT_TRUE(JS_IsUndefined(ran));
  // Each JSValue obtained here is freed in turn so the reference counts stay balanced.
  JS_FreeValue(context_, ran);
  JS_FreeValue(context_, global);
  JS_FreeValue(context_, compiled);
}

// Lines count comment and blank lines, and columns start at 1. For "let x = ;" the ';' is at index
// 8, which gives column 9.
TEST_F(QuickJsSmoke, SyntaxErrorGivesMessageAndPlace) {
  struct Case {
    std::string source;
    std::string message;
    int line;
    int column;
  };
  const Case cases[] = {
      {"let x = ;\n", "unexpected token in expression: ';'", 1, 9},
      {"// a comment\n\nlet y = 1 +* 2;\n", "unexpected token in expression: '*'", 3, 12},
      {"const a = 1;\nconst a = 2;\n", "invalid redefinition of lexical identifier", 2, 9},
      {"let s = 'unterminated\n", "unexpected end of string", 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    JSValue compiled = compile(c.source);
    ASSERT_TRUE(JS_IsException(compiled));
    ov::runner::JsException exception = ov::runner::take_exception(context_);
    EXPECT_EQ(exception.name, "SyntaxError");
    EXPECT_EQ(exception.message, c.message);
    EXPECT_EQ(exception.line, c.line);
    EXPECT_EQ(exception.column, c.column);
    // take_exception leaves the context with no pending exception, so the next case starts clean.
    EXPECT_FALSE(JS_HasException(context_));
  }
}

TEST_F(QuickJsSmoke, RuntimeErrorsGiveTheInnermostScriptPlace) {
  struct Case {
    std::string source;
    std::string name;
    std::string message;
    int line;
  };
  const Case cases[] = {
      {"function f() {\n  null.x;\n}\nf();\n", "TypeError", "cannot read property 'x' of null", 2},
      // The innermost frame is the built-in function, which has no place in the script.
      {"\n[].reduce(function (a, b) { return a; });\n", "TypeError", "", 2},
      {"throw 'plain text';", "", "plain text", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Unlike compile(), this runs the script.
    JSValue result =
        JS_Eval(context_, c.source.c_str(), c.source.size(), "run.js", JS_EVAL_TYPE_GLOBAL);
    ASSERT_TRUE(JS_IsException(result));
    ov::runner::JsException exception = ov::runner::take_exception(context_);
    EXPECT_EQ(exception.name, c.name);
    // An empty expected message means the message is not checked.
    if (!c.message.empty()) EXPECT_EQ(exception.message, c.message);
    EXPECT_EQ(exception.line, c.line);
  }
}

}  // namespace
