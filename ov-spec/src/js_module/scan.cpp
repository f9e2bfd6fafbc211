// The statement pass of the module scan: top-level import and export statements over the
// tokens, every error collected in text order.
#include <set>

#include "ov/core/kinds.hpp"
#include "ov/core/names.hpp"
#include "ov/spec/js_module.hpp"
#include "ov/spec/records/test.hpp"

namespace ov::js_module {

namespace {

using Kind = JsTokenKind;

// Walks the token list once, counting open parentheses and brackets itself while brace depth comes
// stamped on each token. At each top-level "import" or "export" it hands off to a statement parser
// that returns the index to resume from. Statements and module names build up in result_, and
// errors pile up in errors_ without stopping the walk. The tokens and origin are held by
// reference, so both must outlive the scanner.
class Scanner {
 public:
  Scanner(const std::vector<JsToken>& tokens, const ScanOrigin& origin, bool allow_exports)
      : tokens_(tokens), origin_(origin), allow_exports_(allow_exports) {}

  // Every branch moves the cursor past its current index, so the loop always advances. Errors are
  // appended in the order statements are met, and one error is enough to discard the whole result.
  std::expected<ModuleScan, std::vector<ModuleError>> run() {
    std::size_t cursor = 0;
    while (cursor < tokens_.size()) {
      const JsToken& t = tokens_[cursor];
      if (t.kind == Kind::Ident && at_statement_position(cursor)) {
        // An "import" directly followed by "(" or "." (dynamic import or import.meta) is an
        // expression, not a statement, so it falls through to the generic token handling below.
        if (t.text == "import" && !punct(cursor + 1, "(") && !punct(cursor + 1, ".")) {
          cursor = import_statement(cursor);
          continue;
        }
        if (t.text == "export") {
          if (!allow_exports_) {
            // With exports disallowed, each top-level "export" yields one error and only the
            // keyword is skipped; the rest of the statement is walked as ordinary tokens.
            errors_.push_back(ModuleError{ModuleError::Kind::ExportNotAllowed, {}, origin_, t.line});
            ++cursor;
          } else {
            cursor = export_statement(cursor);
          }
          continue;
        }
      }
      // Only single-character "(" ")" "[" "]" change the counts here, since braces are counted by
      // the tokenizer. A closing token with nothing open leaves the count at 0 instead of wrapping
      // the unsigned value. Tokens jumped over by a returned statement end are not counted.
      if (t.kind == Kind::Punct && t.text.size() == 1) {
        switch (t.text[0]) {
          case '(': ++parens_; break;
          case ')': parens_ = parens_ == 0 ? 0 : parens_ - 1; break;
          case '[': ++brackets_; break;
          case ']': brackets_ = brackets_ == 0 ? 0 : brackets_ - 1; break;
          default: break;
        }
      }
      ++cursor;
    }
    if (!errors_.empty()) return std::unexpected(std::move(errors_));
    return std::move(result_);
  }

 private:
  bool punct(std::size_t at, std::string_view text) const {
    return at < tokens_.size() && tokens_[at].kind == Kind::Punct && tokens_[at].text == text;
  }
  bool ident(std::size_t at) const { return at < tokens_.size() && tokens_[at].kind == Kind::Ident; }
  bool word(std::size_t at, std::string_view text) const {
    return ident(at) && tokens_[at].text == text;
  }
  bool str(std::size_t at) const { return at < tokens_.size() && tokens_[at].kind == Kind::Str; }

  // A token is at statement position only when all of these hold: brace depth is 0 and no
  // parenthesis or bracket is open; it is not a member name after "." or "?." (as in
  // `obj.import`); and it is not an object key, meaning preceded by "{" or "," and followed by
  // ":".
  bool at_statement_position(std::size_t at) const {
    if (tokens_[at].depth != 0 || parens_ != 0 || brackets_ != 0) return false;
    if (at > 0 && (punct(at - 1, ".") || punct(at - 1, "?."))) return false;
    const bool object_key = punct(at + 1, ":") && at > 0 && (punct(at - 1, "{") || punct(at - 1, ","));
    return !object_key;
  }

  // The end offset of a statement whose last token is before `at`: past a ";" at `at` (which
  // then is consumed), else past the token before.
  std::size_t statement_end(std::size_t& at) const {
    // Callers consume at least the keyword before calling, so at - 1 is a valid index. Without
    // ";", `import "m"` ends where the string token ends.
    if (punct(at, ";")) return tokens_[at++].end;
    return tokens_[at - 1].end;
  }

  // Both imported modules and re-export sources pass through here. A name failing the TestModule
  // name check becomes an InvalidModuleName error and is not listed. A valid name is listed once,
  // in first-seen order.
  void record_module(const std::string& name, std::uint32_t line) {
    if (!types::is_valid_name(types::SpecKind::TestModule, name)) {
      errors_.push_back(ModuleError{ModuleError::Kind::InvalidModuleName, name, origin_, line});
      return;
    }
    if (seen_.insert(name).second) result_.modules.push_back(name);
  }

  std::unexpected<ModuleError> fail(const char* message, std::uint32_t line) const {
    return std::unexpected(syntax_error(message, origin_, line));
  }

  // Reads `{ a, b as c }` or `* as x` at `at`, appending the bindings.
  std::expected<void, ModuleError> import_clause(std::size_t& at, std::vector<ImportBinding>& out,
                                                 std::uint32_t line) const {
    // A braced list takes names, each with an optional "as" rename, separated by commas. "{}"
    // gives no bindings, and a trailing comma is accepted because "}" is checked first on every
    // turn. Example: `{ a, b as c }` adds Named a→a and Named b→c.
    if (punct(at, "{")) {
      ++at;
      for (;;) {
        if (punct(at, "}")) {
          ++at;
          return {};
        }
        if (!ident(at)) return fail("expected exported name in import { ... }", line);
        std::string imported = tokens_[at].text;
        std::string local = imported;
        ++at;
        if (word(at, "as")) {
          if (!ident(at + 1)) return fail("expected local identifier after 'as'", line);
          local = tokens_[at + 1].text;
          at += 2;
        }
        out.push_back({ImportBinding::Kind::Named, std::move(imported), std::move(local)});
        if (punct(at, ",")) {
          ++at;
        } else if (!punct(at, "}")) {
          return fail("expected ',' or '}' in import { ... }", line);
        }
      }
    }
    if (punct(at, "*")) {
      if (!word(at + 1, "as")) return fail("expected 'as' after '*' in import statement", line);
      if (!ident(at + 2)) return fail("expected identifier after '* as'", line);
      out.push_back({ImportBinding::Kind::Namespace, {}, tokens_[at + 2].text});
      at += 3;
      return {};
    }
    // The caller reads the default identifier, so this point is reached only when neither form
    // follows, as in `import x, y from "m"`.
    return fail("expected import bindings ({ ... }, * as ns, or default identifier)", line);
  }

  // Parses one import statement from its keyword. On success it returns the index past the
  // statement and its optional ";". On a syntax error it records the error, records nothing for
  // the statement, and resumes just past the keyword. The forms read are a bare module string, a
  // default identifier with an optional "," and clause, or a clause alone; all but the first need
  // "from" and a module string.
  std::size_t import_statement(std::size_t keyword) {
    const std::uint32_t line = tokens_[keyword].line;
    ImportDecl decl{.specifier = {}, .bindings = {}, .start = tokens_[keyword].start, .end = 0, .line = line};
    std::size_t at = keyword + 1;
    auto read = [&]() -> std::expected<void, ModuleError> {
      if (str(at)) {
        decl.specifier = tokens_[at].text;
        ++at;
        decl.end = statement_end(at);
        return {};
      }
      if (ident(at)) {
        decl.bindings.push_back({ImportBinding::Kind::Default, {}, tokens_[at].text});
        ++at;
        if (punct(at, ",")) {
          ++at;
          if (auto r = import_clause(at, decl.bindings, line); !r) return r;
        }
      } else if (auto r = import_clause(at, decl.bindings, line); !r) {
        return r;
      }
      if (!word(at, "from")) return fail("expected 'from' in import statement", line);
      if (!str(at + 1)) return fail("expected module name string after 'from'", line);
      decl.specifier = tokens_[at + 1].text;
      at += 2;
      decl.end = statement_end(at);
      return {};
    };
    if (auto r = read(); !r) {
      errors_.push_back(std::move(r.error()));
      return keyword + 1;
    }
    // An invalid module name adds an error here while the declaration is still appended. That
    // error alone makes run() discard the result.
    record_module(decl.specifier, line);
    result_.imports.push_back(std::move(decl));
    return at;
  }

  // A "from" and module string at `at`, stored as the source; the statement end follows.
  std::expected<void, ModuleError> from_clause(std::size_t& at, ExportDecl& decl,
                                               const char* missing_from, std::uint32_t line) const {
    if (!word(at, "from")) return fail(missing_from, line);
    if (!str(at + 1)) return fail("expected module name string after 'from'", line);
    decl.source = tokens_[at + 1].text;
    at += 2;
    decl.end = statement_end(at);
    return {};
  }

  // Parses one export statement and returns where the main loop resumes. List and star forms are
  // consumed through their end. Declaration forms record only names and resume right after the
  // word following "export", or, for a named default, right after "function"/"class". The
  // declaration's own tokens are thus left to the main loop.
  std::size_t export_statement(std::size_t keyword) {
    const std::uint32_t line = tokens_[keyword].line;
    const std::size_t k = keyword + 1;
    ExportDecl decl{.kind = ExportDecl::Kind::Declaration,
                    .names = {},
                    .name = {},
                    .source = {},
                    .specifiers = {},
                    .start = tokens_[keyword].start,
                    .end = tokens_[keyword].end,
                    .line = line};
    std::size_t at = k;
    auto read = [&]() -> std::expected<void, ModuleError> {
      if (k >= tokens_.size()) return fail("unsupported export syntax", line);
      if (punct(k, "{")) {
        at = k + 1;
        for (;;) {
          if (punct(at, "}")) {
            ++at;
            break;
          }
          if (!ident(at)) return fail("expected identifier in export { ... }", line);
          // Both names start as the identifier, and "as" replaces only the exported one: `{ a as b
          // }` keeps a and exports it as b.
          ExportSpecifier spec{tokens_[at].text, tokens_[at].text};
          ++at;
          if (word(at, "as")) {
            if (!ident(at + 1)) return fail("expected identifier after 'as' in export { ... }", line);
            spec.exported = tokens_[at + 1].text;
            at += 2;
          }
          decl.specifiers.push_back(std::move(spec));
          if (punct(at, ",")) {
            ++at;
          } else if (!punct(at, "}")) {
            return fail("expected ',' or '}' in export { ... }", line);
          }
        }
        if (word(at, "from")) {
          decl.kind = ExportDecl::Kind::ListFrom;
          // "from" is already known to be present, so the missing-from message can never show and
          // is left empty.
          return from_clause(at, decl, "", line);
        }
        decl.kind = ExportDecl::Kind::List;
        decl.end = statement_end(at);
        return {};
      }
      if (punct(k, "*")) {
        at = k + 1;
        decl.kind = ExportDecl::Kind::Star;
        if (word(at, "as")) {
          if (!ident(at + 1)) return fail("expected identifier after 'export * as'", line);
          decl.kind = ExportDecl::Kind::StarAs;
          decl.name = tokens_[at + 1].text;
          at += 2;
        }
        return from_clause(at, decl, "expected 'from' in export * statement", line);
      }
      if (word(k, "let") || word(k, "var") || word(k, "const")) {
        at = k + 1;
        for (;;) {
          if (auto r = parse_binding_pattern(tokens_, at, decl.names, origin_, line); !r) return r;
          at = skip_initializer(tokens_, at);
          if (!punct(at, ",")) break;
          ++at;
        }
        if (decl.names.empty()) return fail("expected binding name in export declaration", line);
        // The loop above only gathers names. Rewinding to just after let/var/const hands the
        // declarators back to the main loop, and decl.end stays at the end of the export keyword.
        at = k + 1;
        return {};
      }
      if (word(k, "function") || word(k, "class")) {
        if (!ident(k + 1)) return fail("expected identifier in exported declaration", line);
        decl.names.push_back(tokens_[k + 1].text);
        at = k + 1;
        return {};
      }
      if (word(k, "default")) {
        decl.end = tokens_[k].end;
        // Only a named `export default function f` or `class C` becomes DefaultNamed. An anonymous
        // function or class, or any expression, is a plain Default with no name.
        if ((word(k + 1, "function") || word(k + 1, "class")) && ident(k + 2)) {
          decl.kind = ExportDecl::Kind::DefaultNamed;
          decl.name = tokens_[k + 2].text;
          at = k + 2;
        } else {
          decl.kind = ExportDecl::Kind::Default;
          at = k + 1;
        }
        return {};
      }
      return fail("unsupported export syntax", line);
    };
    if (auto r = read(); !r) {
      errors_.push_back(std::move(r.error()));
      // Resuming at k makes the token after "export" the next one the main loop sees as ordinary.
      return k;
    }
    if (decl.kind == ExportDecl::Kind::ListFrom || decl.kind == ExportDecl::Kind::StarAs ||
        decl.kind == ExportDecl::Kind::Star) {
      record_module(decl.source, line);
    }
    result_.exports.push_back(std::move(decl));
    return at;
  }

  const std::vector<JsToken>& tokens_;
  const ScanOrigin& origin_;
  bool allow_exports_;
  std::size_t parens_ = 0;
  std::size_t brackets_ = 0;
  ModuleScan result_;
  std::set<std::string> seen_;
  std::vector<ModuleError> errors_;
};

}  // namespace

std::expected<ModuleScan, std::vector<ModuleError>> scan(std::string_view text,
                                                         const ScanOrigin& origin,
                                                         bool allow_exports) {
  auto tokens = tokenize(text, origin);
  if (!tokens) return std::unexpected(std::vector<ModuleError>{std::move(tokens.error())});
  return Scanner(*tokens, origin, allow_exports).run();
}

// A test counts as a module when it lists imports itself, or when its script, scanned with exports
// disallowed, has an import statement. Any scan failure also counts, including a tokenizer error
// or a top-level "export" turned into an error.
bool is_module(const spec::Test& test) {
  if (!test.imports.empty()) return true;
  auto result = scan(test.script, std::nullopt, false);
  return !result || !result->imports.empty();
}

}  // namespace ov::js_module
