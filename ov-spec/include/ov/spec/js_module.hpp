#pragma once
// The module scan of test scripts: whether a script or a test module uses import and export
// statements, found by a shallow tokenizer and a walk over its top-level tokens. Nothing is
// evaluated, resolved or loaded.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/spec/js_tokenizer.hpp"

namespace ov::spec {
struct Test;
}

namespace ov::js_module {

// Where a scanned text came from, copied into every error; absent for the program's callers.
using ScanOrigin = std::optional<std::pair<std::string, std::string>>;

// An error of the scan: a syntax error with its message, a module name that is no valid
// TestModule name, or an export statement where none is allowed.
struct ModuleError {
  enum class Kind : std::uint8_t { Syntax, InvalidModuleName, ExportNotAllowed };
  Kind kind;
  std::string message;  // Syntax: the message; InvalidModuleName: the module name
  ScanOrigin origin;
  std::uint32_t line = 0;
  bool operator==(const ModuleError&) const = default;
};

// A Syntax error with a copy of the origin.
ModuleError syntax_error(std::string message, const ScanOrigin& origin, std::uint32_t line);

// The tokens of a script in text order, or the Syntax error of an unterminated string,
// template literal, regular expression or block comment.
std::expected<std::vector<JsToken>, ModuleError> tokenize(std::string_view text,
                                                          const ScanOrigin& origin);

// Reads one binding target (a name or a nested array or object pattern) at `cursor`, appending
// every name it binds. Errors carry `line`. Nesting is walked with an explicit stack.
std::expected<void, ModuleError> parse_binding_pattern(const std::vector<JsToken>& tokens,
                                                       std::size_t& cursor,
                                                       std::vector<std::string>& names,
                                                       const ScanOrigin& origin,
                                                       std::uint32_t line);

// Steps over "=" and the expression after it when the cursor is on "="; returns the cursor.
std::size_t skip_initializer(const std::vector<JsToken>& tokens, std::size_t cursor);

// Moves from `cursor` to the token that ends an expression (",", ";", "]", "}" at nesting 0,
// or a line break that ends it), or to the end of the tokens.
std::size_t skip_expression(const std::vector<JsToken>& tokens, std::size_t cursor);

// One binding of an import statement.
struct ImportBinding {
  enum class Kind : std::uint8_t { Default, Namespace, Named };
  Kind kind;
  std::string imported;  // Named only
  std::string local;
  bool operator==(const ImportBinding&) const = default;
};

// One static import statement.
struct ImportDecl {
  std::string specifier;
  std::vector<ImportBinding> bindings;
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t line = 0;
};

// One name of an export list: `local` as `exported`.
struct ExportSpecifier {
  std::string local;
  std::string exported;
  bool operator==(const ExportSpecifier&) const = default;
};

// One export statement. Declaration: `names`; DefaultNamed: `name`; List: `specifiers`;
// ListFrom: `source`, `specifiers`; StarAs: `source`, `name`; Star: `source`.
struct ExportDecl {
  enum class Kind : std::uint8_t { Declaration, DefaultNamed, Default, List, ListFrom, StarAs, Star };
  Kind kind;
  std::vector<std::string> names;
  std::string name;
  std::string source;
  std::vector<ExportSpecifier> specifiers;
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t line = 0;
};

// What a successful scan found: the imports, the exports and the distinct valid module names
// in order of first use.
struct ModuleScan {
  std::vector<ImportDecl> imports;
  std::vector<ExportDecl> exports;
  std::vector<std::string> modules;
};

// Scans a script for its top-level import and (when allowed) export statements; every error
// found, in text order, when there is any.
std::expected<ModuleScan, std::vector<ModuleError>> scan(std::string_view text,
                                                         const ScanOrigin& origin,
                                                         bool allow_exports);

// Whether a test uses modules: it lists imports, its script does not scan cleanly without
// exports, or the script has an import statement.
bool is_module(const spec::Test& test);

}  // namespace ov::js_module
