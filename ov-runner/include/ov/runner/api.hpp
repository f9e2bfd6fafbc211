#pragma once
// Element selectors of the test API and the object-literal text that generated scripts hold.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ov::runner_api {

struct ElementSelector;

// { role, name }: either may be absent.
struct RoleNameSelector {
  std::optional<std::string> role;
  std::optional<std::string> name;
};
// { text }.
struct TextSelector {
  std::string text;
};
// { css }.
struct CssSelector {
  std::string css;
};
// { xpath }.
struct XPathSelector {
  std::string xpath;
};
// { pierce }: a CSS selector that reaches into shadow roots.
struct PierceSelector {
  std::string pierce;
};
// A selector of a desktop application's element.
struct DesktopSelector {
  std::optional<std::string> role, name, text, automation_id, class_name, ocr, window;
  std::shared_ptr<const DesktopSelector> within;
  bool exact = false;
};
// Another selector narrowed by frame, an enclosing element and exactness.
struct ScopedSelector {
  std::shared_ptr<const ElementSelector> inner;
  std::optional<std::string> frame;
  std::shared_ptr<const ElementSelector> within;
  bool exact = false;
};
// A reference image and its match threshold.
struct ImageSelector {
  std::string image;
  double threshold = 0.9;
};

// One selector of the test API, in one of its eight forms.
struct ElementSelector {
  std::variant<RoleNameSelector, TextSelector, CssSelector, XPathSelector, PierceSelector,
               DesktopSelector, ScopedSelector, ImageSelector>
      form;
};

// The selector's parts ("role: \"button\"", "name: \"Save\"", …) in their fixed order; every
// text as a JSON string literal.
std::vector<std::string> selector_js(const ElementSelector& selector);

// The selector as an object literal: "{ " + parts joined with ", " + " }".
std::string selector_literal(const ElementSelector& selector);

}  // namespace ov::runner_api
