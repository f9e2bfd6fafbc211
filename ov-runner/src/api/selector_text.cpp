/*
 * Turns an ElementSelector into the text of a JavaScript object literal: selector_js visits the
 * variant and builds "key: value" parts in a fixed order per form, and selector_literal wraps them
 * as "{ ... }". Nested selectors (a desktop selector's within, a scoped selector's inner and
 * within) are rendered by recursion, so the text mirrors the selector tree; string values go
 * through json::append_string.
 */
#include <charconv>
#include <cmath>
#include <limits>

#include "ov/core/json_text.hpp"
#include "ov/runner/api.hpp"

namespace ov::runner_api {

namespace {

void add(std::vector<std::string>& parts, std::string_view key, const std::optional<std::string>& value) {
  // An absent field adds no part, while an empty string still gives a part such as name: "".
  if (!value) return;
  std::string part(key);
  part += ": ";
  json::append_string(part, *value);
  parts.push_back(std::move(part));
}

std::string join(const std::vector<std::string>& parts) {
  // No parts give "{  }", with both padding spaces.
  std::string out = "{ ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ", ";
    out += parts[i];
  }
  return out + " }";
}

std::vector<std::string> desktop_parts(const DesktopSelector& d) {
  std::vector<std::string> parts;
  add(parts, "role", d.role);
  add(parts, "name", d.name);
  add(parts, "text", d.text);
  add(parts, "automationId", d.automation_id);
  add(parts, "className", d.class_name);
  add(parts, "ocr", d.ocr);
  add(parts, "window", d.window);
  // The enclosing desktop selector is written inline before exact, e.g. within: { role: "window"
  // }.
  if (d.within) parts.push_back("within: " + join(desktop_parts(*d.within)));
  if (d.exact) parts.emplace_back("exact: true");
  return parts;
}

// The shortest plain decimal that reads back as the value: 1 as "1", 0.75 as "0.75".
std::string plain_decimal(double value) {
  char buffer[400];
  // Fixed notation without a precision gives the shortest digits that read back, never an exponent
  // form.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<std::string> selector_js(const ElementSelector& selector) {
  std::vector<std::string> parts;
  std::visit(
      [&](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, RoleNameSelector>) {
          add(parts, "role", form.role);
          add(parts, "name", form.name);
        } else if constexpr (std::is_same_v<Form, TextSelector>) {
          add(parts, "text", form.text);
        } else if constexpr (std::is_same_v<Form, CssSelector>) {
          add(parts, "css", form.css);
        } else if constexpr (std::is_same_v<Form, XPathSelector>) {
          add(parts, "xpath", form.xpath);
        } else if constexpr (std::is_same_v<Form, PierceSelector>) {
          add(parts, "pierce", form.pierce);
        } else if constexpr (std::is_same_v<Form, DesktopSelector>) {
          parts = desktop_parts(form);
        } else if constexpr (std::is_same_v<Form, ScopedSelector>) {
          // The inner selector's parts come first, then frame, within and exact; a null inner
          // leaves only the scoping parts.
          if (form.inner) parts = selector_js(*form.inner);
          add(parts, "frame", form.frame);
          // within may be of any form, so it is rendered through selector_literal rather than
          // desktop_parts.
          if (form.within) parts.push_back("within: " + selector_literal(*form.within));
          if (form.exact) parts.emplace_back("exact: true");
        } else {
          add(parts, "image", form.image);
          // The default 0.9 is left out; 0.75 differs from it by far more than epsilon and gives
          // threshold: 0.75.
          if (std::fabs(form.threshold - 0.9) > std::numeric_limits<double>::epsilon())
            parts.push_back("threshold: " + plain_decimal(form.threshold));
        }
      },
      selector.form);
  return parts;
}

std::string selector_literal(const ElementSelector& selector) { return join(selector_js(selector)); }

}  // namespace ov::runner_api
