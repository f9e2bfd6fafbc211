// The statement pass of the module scan, the binding patterns of exported declarations and the
// decision whether a test uses modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/spec/js_module.hpp"
#include "ov/spec/records/test.hpp"

namespace {

using namespace ov::js_module;

// Tokenizes the text with no origin, then reads one binding pattern starting at token 0 and
// returns the names it binds. On failure it returns an empty list and stores the message in error,
// so callers must check both to tell an empty pattern such as "[]" from a failed one.
std::vector<std::string> bound_names(const char* text, std::string* error = nullptr) {
  auto tokens = tokenize(text, std::nullopt);
  EXPECT_TRUE(tokens);
  std::size_t cursor = 0;
  std::vector<std::string> names;
  // The line passed in is 7 and the error is expected to carry exactly 7, so the parser reports
  // the line it is given rather than counting lines from the tokens.
  auto r = parse_binding_pattern(*tokens, cursor, names, std::nullopt, 7);
  if (!r) {
    EXPECT_EQ(r.error().line, 7u);
    if (error) *error = r.error().message;
    return {};
  }
  return names;
}

// Names come out in source order and only binding targets count: holes are skipped, property keys
// are not names, and defaults are skipped as expressions. For "{ k: [d, e], f = g(1, 2), ...h }"
// the key k and the callee g add nothing, giving d, e, f, h. Nested default values such as "b =
// [1, 2]" or "c = {d: 1}" are not read as patterns either.
TEST(JsModuleBinding, PatternsBindTheirNamesInOrder) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"x", {"x"}},
      {"[a, , b, ...c]", {"a", "b", "c"}},
      {"{ k: [d, e], f = g(1, 2), ...h }", {"d", "e", "f", "h"}},
      {"[]", {}},
      {"{}", {}},
      {"{ [a[0][1]]: x, 'q': y }", {"x", "y"}},
      {"[{ a: [b = [1, 2]] }, c = {d: 1}]", {"b", "c"}},
  };
  for (const Case& c : cases) {
    std::string error;
    // The error text is printed on a mismatch so a failed parse shows its reason next to the wrong
    // name list.
    EXPECT_EQ(bound_names(c.text, &error), c.names) << c.text << " " << error;
    // bound_names writes the error only on failure, so an empty error here proves the parse
    // succeeded.
    EXPECT_EQ(error, "") << c.text;
  }
}

// Each malformed pattern must fail with its exact message; an empty input and a number both fail
// before any bracket is read.
TEST(JsModuleBinding, PatternErrors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "expected identifier or destructuring pattern"},
      {"1", "expected identifier or destructuring pattern"},
      {"[a,", "unterminated destructuring array pattern"},
      {"[a", "expected ',' or ']' in destructuring pattern"},
      {"[a b]", "expected ',' or ']' in destructuring pattern"},
      {"{a", "expected ',' or '}' in destructuring pattern"},
      {"{", "unterminated destructuring object pattern"},
      {"{ 1: a }", "expected property name in destructuring pattern"},
      {"{ + }", "expected property name in destructuring pattern"},
      {"{ [k] a }", "expected ':' after computed property in destructuring"},
      {"{ 'k' a }", "expected ':' after string property in destructuring"},
  };
  for (const Case& c : cases) {
    std::string error;
    bound_names(c.text, &error);
    EXPECT_EQ(error, c.message) << c.text;
  }
}

// 200000 nested brackets around one name must still bind just x; a parser that recursed once per
// bracket would need 200000 nested calls here.
TEST(JsModuleBinding, DeepNestingNeedsNoCallDepth) {
  std::string text(200000, '[');
  text += 'x';
  text += std::string(200000, ']');
  std::string error;
  EXPECT_EQ(bound_names(text.c_str(), &error), std::vector<std::string>{"x"});
}

// skip_expression returns the index of the token where the expression at the given start ends,
// which equals the token count when it consumes everything. In "f(a, b), c" the tokens are f ( a ,
// b ) , c, and the skip stops at 6, the top-level comma, because commas inside parentheses do not
// end it. A newline ends the expression between two complete operands ("a\nb" stops at 1), but not
// before a binary operator, member access, call or index, and not after "=". A newline followed by
// "!" or "..." stops the skip.
TEST(JsModuleBinding, SkipExpressionStopsWhereTheExpressionEnds) {
  struct Case {
    const char* text;
    std::size_t stop;  // index of the token the skip stops at
  };
  const Case cases[] = {
      {"f(a, b), c", 6},
      {"a\nb", 1},
      {"'s'\nb", 1},
      {"1\nb", 1},
      {"f()\nb", 3},
      {"a\n+ b", 3},
      {"a\n.b", 3},
      {"a\n(b)", 4},
      {"a\n[b]", 4},
      {"a =\nb", 3},
      {"return\nb", 2},
      {"a\n> b", 3},
      {"a\n! b", 1},
      {"a\n?.b", 3},
      {"x\n...y", 1},
      {"{ a;\n b }; c", 5},
      {"[1,\n2]; c", 5},
  };
  for (const Case& c : cases) {
    auto tokens = tokenize(c.text, std::nullopt);
    ASSERT_TRUE(tokens) << c.text;
    // Every case starts the skip at token 0.
    EXPECT_EQ(skip_expression(*tokens, 0), c.stop) << c.text;
  }
}

// Errors written as "line kind message".
std::vector<std::string> scan_errors(const char* text, bool allow_exports) {
  // With allow_exports false, every export statement is reported as an error of the export kind.
  auto result = scan(text, std::nullopt, allow_exports);
  std::vector<std::string> out;
  // A successful scan gives an empty list, so tests that expect no errors compare against an empty
  // vector.
  if (result) return out;
  for (const ModuleError& e : result.error()) {
    // Any kind other than Syntax and InvalidModuleName is printed as "export".
    const char* kind = e.kind == ModuleError::Kind::Syntax              ? "syntax"
                       : e.kind == ModuleError::Kind::InvalidModuleName ? "name"
                                                                        : "export";
    out.push_back(std::to_string(e.line) + " " + kind + " " + e.message);
  }
  return out;
}

// Only top-level static import statements count, so four imports are found. Dynamic import(),
// import.meta, ".import" after a member access, an "import" property key, and import text inside a
// call or a block are not imports. The module list holds each specifier once, in the order it was
// first seen, so lib-a appears only once.
TEST(JsModuleScan, ImportsAndModules) {
  auto result = scan(
      "import 'lib-a';\nimport d, * as ns from \"lib-b\"\nimport { x, y as z, } from 'lib-a';\n"
      "import {} from 'lib-c'\nimport('dyn'); import.meta.url; obj.import; x?.import;\n"
      "({ import: 1 }); f(import x from 'no'); { import y from 'no' }\n",
      std::nullopt, false);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->imports.size(), 4u);
  EXPECT_EQ(result->modules, (std::vector<std::string>{"lib-a", "lib-b", "lib-c"}));
  const ImportDecl& bare = result->imports[0];
  EXPECT_EQ(bare.specifier, "lib-a");
  EXPECT_TRUE(bare.bindings.empty());
  EXPECT_EQ(bare.start, 0u);
  // Offsets count bytes of the whole text and end is exclusive: "import 'lib-a';" is 15 bytes,
  // including the semicolon.
  EXPECT_EQ(bare.end, 15u);
  const ImportDecl& second = result->imports[1];
  EXPECT_EQ(second.line, 2u);
  // Default and namespace bindings have no imported name, so that field is empty.
  EXPECT_EQ(second.bindings, (std::vector<ImportBinding>{{ImportBinding::Kind::Default, "", "d"},
                                                         {ImportBinding::Kind::Namespace, "", "ns"}}));
  // The second import starts at 16, just after the first newline. "import d, * as ns from
  // \"lib-b\"" is 30 bytes, and with no semicolon the end is the closing quote.
  EXPECT_EQ(second.end, 16u + 30u);
  // "y as z" keeps y as the imported name and z as the local name, and the trailing comma in the
  // braces is accepted.
  EXPECT_EQ(result->imports[2].bindings,
            (std::vector<ImportBinding>{{ImportBinding::Kind::Named, "x", "x"},
                                        {ImportBinding::Kind::Named, "y", "z"}}));
  // An empty brace list gives no bindings, but lib-c is still listed in modules.
  EXPECT_TRUE(result->imports[3].bindings.empty());
}

TEST(JsModuleScan, StatementErrorsAreCollectedOnTheKeywordLine) {
  struct Case {
    const char* text;
    bool allow_exports;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"import\n{ a b } from 'x';\nimport * from 'y'", false,
       {"1 syntax expected ',' or '}' in import { ... }",
        "3 syntax expected 'as' after '*' in import statement"}},
      {"import ;", false, {"1 syntax expected import bindings ({ ... }, * as ns, or default identifier)"}},
      {"import { 1 } from 'x'", false, {"1 syntax expected exported name in import { ... }"}},
      {"import { a as } from 'x'", false, {"1 syntax expected local identifier after 'as'"}},
      {"import * as from 'x'", false, {"1 syntax expected 'from' in import statement"}},
      {"import * as 1", false, {"1 syntax expected identifier after '* as'"}},
      {"import a 'x'", false, {"1 syntax expected 'from' in import statement"}},
      {"import a from x", false, {"1 syntax expected module name string after 'from'"}},
      {"import a from './rel.js'\nimport b from 'Up'", false,
       {"1 name ./rel.js", "2 name Up"}},
      {"export const a = 1;\nexport default 2", false, {"1 export ", "2 export "}},
      {"export", true, {"1 syntax unsupported export syntax"}},
      {"export async function f() {}", true, {"1 syntax unsupported export syntax"}},
      {"export { a b }", true, {"1 syntax expected ',' or '}' in export { ... }"}},
      {"export { 1 }", true, {"1 syntax expected identifier in export { ... }"}},
      {"export { a as }", true, {"1 syntax expected identifier after 'as' in export { ... }"}},
      {"export { a } from x", true, {"1 syntax expected module name string after 'from'"}},
      {"export * as 1 from 'x'", true, {"1 syntax expected identifier after 'export * as'"}},
      {"export * 'x'", true, {"1 syntax expected 'from' in export * statement"}},
      {"export const [] = x", true, {"1 syntax expected binding name in export declaration"}},
      {"export function () {}", true, {"1 syntax expected identifier in exported declaration"}},
      {"export let [a,", true, {"1 syntax unterminated destructuring array pattern"}},
      {"import a from 'x'\n'open", true, {"2 syntax unterminated string"}},
  };
  for (const Case& c : cases) {
    // The whole lists are compared, so both the number and the order of errors matter.
    EXPECT_EQ(scan_errors(c.text, c.allow_exports), c.errors) << c.text;
  }
}

// The first export spans two lines and two declarators. It binds a, s and n, but not the key k.
// Nine export statements give nine records. A default with a function name becomes DefaultNamed
// and carries that name, while an anonymous default is plain Default. Specifiers from export lists
// do not add module names, and only "from" forms do: m-one is listed once even though two
// statements name it.
TEST(JsModuleScan, ExportForms) {
  auto result = scan(
      "export const a = 1,\n  { s, k: [n] } = obj;\nexport function f() {}\nexport class C {}\n"
      "export default function g() {}\nexport default () => 1\nexport { a as b, c };\n"
      "export { d } from 'm-one'\nexport * as ns from 'm-two';\nexport * from 'm-one'\n",
      std::nullopt, true);
  ASSERT_TRUE(result);
  using K = ExportDecl::Kind;
  ASSERT_EQ(result->exports.size(), 9u);
  const std::vector<K> kinds = {K::Declaration, K::Declaration, K::Declaration, K::DefaultNamed,
                                K::Default,     K::List,        K::ListFrom,    K::StarAs,
                                K::Star};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(result->exports[i].kind, kinds[i]) << i;
  EXPECT_EQ(result->exports[0].names, (std::vector<std::string>{"a", "s", "n"}));
  EXPECT_EQ(result->exports[0].end, 6u);
  EXPECT_EQ(result->exports[1].names, std::vector<std::string>{"f"});
  EXPECT_EQ(result->exports[3].name, "g");
  EXPECT_EQ(result->exports[5].specifiers,
            (std::vector<ExportSpecifier>{{"a", "b"}, {"c", "c"}}));
  EXPECT_EQ(result->exports[7].name, "ns");
  EXPECT_EQ(result->modules, (std::vector<std::string>{"m-one", "m-two"}));
}

// A test counts as a module when it lists imports, when its script has a static import or an
// export, or when its script fails to scan, as with an unterminated string or the invalid name
// './rel.js'. A dynamic import() alone does not make it one.
TEST(JsModuleScan, IsModule) {
  struct Case {
    std::vector<std::string> imports;
    const char* script;
    bool module;
  };
  const Case cases[] = {
      {{}, "app.click('#a');", false},
      {{"helpers"}, "app.click('#a');", true},
      {{}, "import h from 'helpers';", true},
      {{}, "const m = import('helpers');", false},
      {{}, "export const a = 1;", true},
      {{}, "'open", true},
      {{}, "import h from './rel.js'", true},
  };
  for (const Case& c : cases) {
    ov::spec::Test test;
    test.imports = c.imports;
    test.script = c.script;
    EXPECT_EQ(is_module(test), c.module) << c.script;
  }
}

}  // namespace
