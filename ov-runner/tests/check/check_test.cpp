// The test-script check: compile errors with the synchronous-API hint, the identifier rules,
// the argument checks of test-API calls, the order and thinning of messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/arguments.hpp"
#include "ov/runner/check.hpp"

namespace {

using namespace ov::runner_check;
using Messages = std::vector<std::string>;

// Keeps only the message of each finding and drops its second field, a code such as "test.script".
// The defaults are the browser target and no context, so parameter and file names go unchecked.
Messages messages_of(const std::string& script, ScriptTarget target = ScriptTarget::Browser,
                     std::optional<CheckContext> context = std::nullopt) {
  Messages out;
  for (const ScriptFinding& f : check_script(script, context, target)) out.push_back(f.message);
  return out;
}

TEST(ScriptCheck, CompileErrorsStopTheRules) {
  const Messages with_await = messages_of("const a = 1;\nfetch(x);\nawait app.wait(1);\nasync function f() {}\n");
  ASSERT_EQ(with_await.size(), 2u);
  EXPECT_TRUE(with_await[0].starts_with("line 3: syntax error: SyntaxError: ")) << with_await[0];
  EXPECT_EQ(with_await[1],
            "line 3: the test API is synchronous: no async or await (app.click(sel), not await "
            "page.click(sel); see /catalog/test/api.d.ts)");
  const Messages plain = messages_of("fetch(x);\nlet = ;\n");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_TRUE(plain[0].starts_with("line 2: syntax error: SyntaxError: ")) << plain[0];
  // The length 3 keeps the NUL inside the string. This message has no "line N:" prefix.
  EXPECT_EQ(messages_of(std::string("a\0b", 3)), Messages{"syntax error: script contains a NUL byte"});
}

TEST(ScriptCheck, IdentifierRules) {
  // The first list holds the test's parameter names and the second its files. Here only parameters
  // are given.
  const CheckContext params{{"user", "region"}, {}};
  struct Case {
    std::string script;
    Messages messages;
    ScriptTarget target = ScriptTarget::Browser;
    std::optional<CheckContext> context = std::nullopt;
  };
  const std::string undefined_page =
      "line 1: page is not defined: test scripts use the test API, app.* (app.click({ role: "
      "\"button\", name: \"…\" }); see /catalog/test/api.d.ts)";
  // Messages come in source order. Repeated identical messages are merged only when adjacent, so
  // warn, fetch, warn on one line stays three messages. A name counts as declared only if the
  // declaration comes before its use. Property accesses and object keys are not global uses. A
  // function parameter named params does not hide the parameter check outside that function, but a
  // function declaration named params does.
  const Case cases[] = {
      {"page.click(sel);", {undefined_page}},
      {"const page = app;\npage.click(sel);", {}},
      {"page.click(sel);\nconst page = app;", {undefined_page}},
      {"page = 1; x.page(); cy", {}},
      {"obj.fetch(x); ({fetch: 1}); a?.setTimeout(1);", {}},
      {"fetch(x);\nlet eval = 1;",
       {"line 1: fetch is not available in test scripts", "line 2: eval is not available in test scripts"}},
      {"console.log(x); console;", {}},
      {"console.error(x);", {"line 1: console.error is not available; use console.log or print"}},
      {"console.error(x); console.error(y);\nconsole.error(z);",
       {"line 1: console.error is not available; use console.log or print",
        "line 2: console.error is not available; use console.log or print"}},
      {"console.warn(x); fetch(); console.warn(y);",
       {"line 1: console.warn is not available; use console.log or print",
        "line 1: fetch is not available in test scripts",
        "line 1: console.warn is not available; use console.log or print"}},
      {"const m = import('x');", {"line 1: modules are not available in test scripts"}},
      {"({ async: 1 });", {"line 1: async is not supported; the test API is synchronous"}},
      {"params.user; params['region'];", {}, ScriptTarget::Browser, params},
      {"params.password;\nparams?.password;",
       {"line 1: params.password is not a parameter of this test",
        "line 2: params.password is not a parameter of this test"},
       ScriptTarget::Browser, params},
      {"function f(params) {}\nparams.password;",
       {"line 2: params.password is not a parameter of this test"}, ScriptTarget::Browser, params},
      {"function params() {}\nparams.password;", {}, ScriptTarget::Browser, params},
      {"({ params: 1 }); params.password;", {}},
      {"app.clik();", {"line 1: app.clik is not part of the test API"}},
      {"app['click'];", {"line 1: dynamic access to app is not allowed"}},
      {"x = app", {}},
      {"app.navigate('/');", {"line 1: app.navigate is for browser tests"}, ScriptTarget::Desktop},
      {"app.dismissWindows();", {"line 1: app.dismissWindows is for desktop tests"}},
      {"app.navigate('/'); app.dismissWindows();", {}, ScriptTarget::Any},
  };
  // The whole list of messages is compared, so both order and count matter.
  for (const Case& c : cases) {
    EXPECT_EQ(messages_of(c.script, c.target, c.context), c.messages) << c.script;
  }
}

TEST(ScriptCheck, SelectorArguments) {
  // Only file names are given here. Cases without this context skip the file checks entirely.
  const CheckContext files{{}, {"a.png", "report.pdf"}};
  struct Case {
    std::string script;
    Messages messages;
    ScriptTarget target = ScriptTarget::Browser;
    std::optional<CheckContext> context = std::nullopt;
  };
  const char* css = "line 1: CSS selector string is for browser tests; desktop tests select by "
                    "{ role, name }, { text }, { automationId } or { ocr }";
  // A selector array may hold 1 to 8 entries; a 9th entry is reported and its fields are still
  // checked. A nested array is reported at the line of the inner bracket. Template strings and
  // variables are not checked as selectors. The four literal asserts on one line merge into a
  // single message.
  const Case cases[] = {
      {"app.click([]);", {"line 1: selector array must not be empty"}},
      {"app.click(['a','b','c','d','e','f','g','h']);", {}},
      {"app.click(['a','b','c','d','e','f','g','h', {automationId: 'x'}]);",
       {"line 1: selector array has at most 8 selectors",
        "line 1: selector field automationId is for desktop tests"}},
      {"app.click([\n  'a',\n  ['b']\n]);", {"line 3: nested selector arrays are not allowed"}},
      {"app.click('#save');", {css}, ScriptTarget::Desktop},
      {"app.upload('#file', 'a.png');", {"line 1: app.upload is for browser tests"}, ScriptTarget::Desktop},
      {"app.click({ automationId: 'x' });", {"line 1: selector field automationId is for desktop tests"}},
      {"app.waitFor({ window: 'Save' });", {}},
      {"app.waitFor({ window: 'Save', text: 'x' });", {"line 1: selector field window is for desktop tests"}},
      {"app.waitFor({ url: 'x', dialog: true });",
       {"line 1: app.waitFor({ url }) is for browser tests", "line 1: app.waitFor({ dialog }) is for browser tests"},
       ScriptTarget::Desktop},
      {"app.click({ css: 'a', frame: 'f' });",
       {"line 1: selector field css is for browser tests", "line 1: selector field frame is for browser tests"},
       ScriptTarget::Desktop},
      {"app.drag({ ocr: 'a' }, { className: 'b' });",
       {"line 1: selector field ocr is for desktop tests", "line 1: selector field className is for desktop tests"}},
      {"app.click({ automationId: 'x' }); app.click(`#a`); app.click(sel);", {}, ScriptTarget::Any},
      {"app.expectImage({ image: 'b.png' });", {"line 1: \"b.png\" is not one of the test's files"},
       ScriptTarget::Browser, files},
      {"app.click('#a', { button: 'double' });",
       {"line 1: click: unknown button \"double\" (expected \"left\", \"right\", or \"middle\")"}},
      {"app.click('#a', { button: b });", {}},
      {"app.expectImage(sel, ['a.png', 'b.png']);", {"line 1: \"b.png\" is not one of the test's files"},
       ScriptTarget::Browser, files},
      {"app.expectImage(sel, ['a.png', 'b.png']);", {}},
      {"app.upload(sel, 'c\\\\d.txt');", {"line 1: \"c\\\\d.txt\" is not one of the test's files"},
       ScriptTarget::Any, files},
      {"app.assert('x'); app.assert(1, 'm'); app.assert({}); app.assert(`t`);",
       Messages(1, "line 1: app.assert with a literal condition never fails; assert on a value, e.g. "
                   "app.assert(app.find({ text: \"monatlich\" }), \"price missing\")")},
      {"app.assert(true); app.assert(x); app.assert(a == 1);", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messages_of(c.script, c.target, c.context), c.messages) << c.script;
  }
}

// Shell-key findings come after the others even when their line is earlier, and they carry their
// own code. The browser target does not run this check.
TEST(ScriptCheck, ShellKeyFindingsComeLast) {
  auto findings = check_script("app.press('Alt+Tab');\nfetch(x);\n", std::nullopt, ScriptTarget::Desktop);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0], (ScriptFinding{"line 2: fetch is not available in test scripts", "test.script"}));
  EXPECT_EQ(findings[1],
            (ScriptFinding{"line 1: press: \"Alt+Tab\" goes to the Windows shell, not the app; desktop "
                           "tests send keys to the app only",
                           "test.desktop_shell_key"}));
  EXPECT_TRUE(check_script("app.press('Alt+Tab');", std::nullopt, ScriptTarget::Browser).empty());
}

// Windows, OS and Meta keys, Ctrl+Esc, Alt+Tab and Ctrl+Alt+Delete warn in any letter case and
// with surrounding spaces. A lone "+" and "Ctrl++" do not.
TEST(ScriptCheck, ShellKeyChords) {
  for (const char* chord : {"Win+R", "ctrl+esc", "Alt+Tab", "Control+Alt+Delete", "ControlOrMeta+Escape",
                            " os ", "Meta+A"}) {
    EXPECT_TRUE(shell_key_warning(chord)) << chord;
  }
  for (const char* chord : {"Control+Delete", "Alt+F4", "Shift+Tab", "Escape", "+", "Ctrl++"}) {
    EXPECT_FALSE(shell_key_warning(chord)) << chord;
  }
  // The warning quotes the chord as given, spaces included.
  EXPECT_EQ(shell_key_warning(" Win "), "\" Win \" goes to the Windows shell, not the app");
}

// Token indices: f0 (1 a2 ,3 [4 … ]10 ,11 {12 … }24 ,25 )26, so 27 tokens. Range{4, 11} is
// end-exclusive and covers the array. The trailing comma adds no empty fourth argument. The key
// 'q' maps to the number 1, so string_property gives nullopt.
TEST(ScriptCheck, TokenRanges) {
  auto tokens = *tokenize("f(a, [b, (c)], { k: 'v', 'q': 1, n: x }, )");
  EXPECT_EQ(matching_bracket(tokens, 1), tokens.size() - 1);
  EXPECT_EQ(matching_bracket(tokens, 4), 10u);
  const auto args = split_arguments(tokens, 1);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[1], (Range{4, 11}));
  EXPECT_EQ(object_keys(tokens, 12), (std::vector<std::string>{"k", "q", "n"}));
  EXPECT_EQ(string_property(tokens, 12, "k"), "v");
  EXPECT_EQ(string_property(tokens, 12, "q"), std::nullopt);
  EXPECT_EQ(split_arguments(*tokenize("f()"), 1).size(), 0u);
  // An unclosed call still yields arguments, here a single range.
  EXPECT_EQ(split_arguments(*tokenize("f(a, b"), 1).size(), 1u);
  // is_declared counts a declaration only before the given token index.
  EXPECT_TRUE(is_declared(*tokenize("let x = 1; x"), 1, "x"));
  EXPECT_FALSE(is_declared(*tokenize("x; let x = 1;"), 0, "x"));
}

}  // namespace
