// Element selectors: their object-literal text, and recording selectors converted and ranked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/runner/api.hpp"
#include "ov/runner/import.hpp"

namespace {

using namespace ov::runner_api;
using namespace ov::runner_import;

TEST(SelectorLiteral, EachForm) {
  // ScopedSelector holds its target and its `within` scope as shared pointers to const selectors,
  // so the cases wrap the inner selectors this way.
  auto boxed = [](ElementSelector s) { return std::make_shared<const ElementSelector>(std::move(s)); };
  DesktopSelector inner_window;
  inner_window.window = "Main";
  DesktopSelector desktop;
  desktop.role = "button";
  desktop.automation_id = "ok";
  // A nested DesktopSelector is written as an inner object under `within`, with only its set
  // fields.
  desktop.within = std::make_shared<const DesktopSelector>(inner_window);
  desktop.exact = true;
  struct Case {
    ElementSelector selector;
    const char* literal;
  };
  // A threshold of 0.9 is left out of the image literal, while other thresholds are written in
  // plain decimal: 1.0 as "1" and 1e-7 as "0.0000001", with no exponent.
  const Case cases[] = {
      {{RoleNameSelector{"button", "Save"}}, R"({ role: "button", name: "Save" })"},
      {{RoleNameSelector{}}, "{  }"},
      {{RoleNameSelector{std::nullopt, "a\"b\\c\nd é/\x01"}}, R"({ name: "a\"b\\c\nd é/\u0001" })"},
      {{TextSelector{"Submit"}}, R"({ text: "Submit" })"},
      {{XPathSelector{"//a"}}, R"({ xpath: "//a" })"},
      {{PierceSelector{"b"}}, R"({ pierce: "b" })"},
      {{desktop}, R"({ role: "button", automationId: "ok", within: { window: "Main" }, exact: true })"},
      {{ScopedSelector{boxed({CssSelector{"a.b"}}), "main", nullptr, true}},
       R"({ css: "a.b", frame: "main", exact: true })"},
      {{ScopedSelector{nullptr, std::nullopt, boxed({TextSelector{"x"}}), false}},
       R"({ within: { text: "x" } })"},
      {{ImageSelector{"a.png", 0.9}}, R"({ image: "a.png" })"},
      {{ImageSelector{"a.png", 0.75}}, R"({ image: "a.png", threshold: 0.75 })"},
      {{ImageSelector{"a.png", 1.0}}, R"({ image: "a.png", threshold: 1 })"},
      {{ImageSelector{"a.png", 1e-7}}, R"({ image: "a.png", threshold: 0.0000001 })"},
  };
  for (const Case& c : cases) EXPECT_EQ(selector_literal(c.selector), c.literal);
}

// The 14 entries give 11 candidates, because the empty array, the array of numbers and the bare
// number 7 are dropped. An array of strings is joined with " >> ", and only its last part is
// converted.
TEST(RecordingSelectors, ConvertedAndRanked) {
  const auto selectors = nlohmann::json::parse(R"([
    "aria/Submit", "button.save", "xpath///form/button", "pierce/button.save", "text/Submit",
    ["x-app", "pierce/button.save"], [], [1, 2], 7, "aria/", "aria/Save[role=\"button\"]",
    "aria/[role=\"heading\"]", "aria/[role=\"\"]", "aria/[role=\"]"
  ])");
  std::vector<SelectorCandidate> candidates;
  for (const auto& parts : recording_selectors(&selectors)) candidates.push_back(convert_selector(parts));
  ASSERT_EQ(candidates.size(), 11u);
  // The ranks run from aria at 0, text at 1, css at 2, and xpath and pierce at 3, to chained
  // selectors at 4. Within one rank the input order is kept, so aria/Submit stays before aria/Save
  // and xpath before pierce.
  candidates = rank_candidates(std::move(candidates));
  std::vector<std::string> shown;
  for (const auto& c : candidates)
    shown.push_back(std::to_string(c.rank) + " " + c.text + " " + selector_literal(c.selector));
  // An aria selector with a complete [role="..."] gives a role, even an empty one. The unclosed
  // `[role="]` becomes the whole name, and a bare "aria/" falls back to css at rank 5.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       R"(0 aria/Submit { name: "Submit" })",
                       R"(0 aria/Save[role="button"] { role: "button", name: "Save" })",
                       R"(0 aria/[role="heading"] { role: "heading" })",
                       R"(0 aria/[role=""] { role: "" })",
                       R"(0 aria/[role="] { name: "[role=\"]" })",
                       R"(1 text/Submit { text: "Submit" })",
                       R"(2 button.save { css: "button.save" })",
                       R"(3 xpath///form/button { xpath: "//form/button" })",
                       R"(3 pierce/button.save { pierce: "button.save" })",
                       R"(4 x-app >> pierce/button.save { pierce: "button.save" })",
                       R"(5 aria/ { css: "aria/" })",
                   }));
  // A null pointer and a JSON value that is not an array both give no selectors.
  EXPECT_TRUE(recording_selectors(nullptr).empty());
  const auto not_array = nlohmann::json::parse(R"("aria/x")");
  EXPECT_TRUE(recording_selectors(&not_array).empty());
}

}  // namespace
