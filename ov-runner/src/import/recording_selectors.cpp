/*
 * Turns the selectors of a recorded step into ranked candidates. recording_selectors reads a JSON
 * "selectors" value into lists of string parts. convert_selector turns one list into a
 * SelectorCandidate that holds a display text, a typed selector and a rank. rank_candidates orders
 * candidates by ascending rank. The prefixes "aria/", "text/", "xpath/" and "pierce/" choose the
 * selector kind, an unprefixed part is CSS, and a list of two or more parts becomes a pierce
 * selector of its last part.
 */
#include <algorithm>

#include "ov/runner/import.hpp"

namespace ov::runner_import {

namespace {

using runner_api::ElementSelector;

// "aria/" text: a name with an optional [role="…"] suffix at its very end.
ElementSelector aria_selector(std::string_view rest) {
  // The role is taken only from a trailing [role="…"]. For rest "Save[role=\"button\"]" (size 19),
  // k is 4, the role is the 6 characters after k+7, so "button", and the name is "Save". With k 0
  // the name stays default, and "[role=\"\"]" gives an empty role.
  runner_api::RoleNameSelector selector;
  static constexpr std::string_view opening = "[role=\"";
  const auto k = rest.rfind(opening);
  // rfind takes the last opening. The bound keeps the opening from overlapping the closing "\"]",
  // so a text like "[role=\"]" is read as a plain name.
  if (rest.size() >= 2 && rest.ends_with("\"]") && k != std::string_view::npos &&
      k + opening.size() <= rest.size() - 2) {
    selector.role = std::string(rest.substr(k + opening.size(), rest.size() - 2 - k - opening.size()));
    if (k > 0) selector.name = std::string(rest.substr(0, k));
  } else {
    // Any text without a well-formed suffix, such as "Save" or "a[role=x]", becomes the whole
    // name.
    selector.name = std::string(rest);
  }
  return ElementSelector{selector};
}

}  // namespace

// A null or non-array value gives no lists. A string element becomes a one-part list, an array
// keeps only its string parts and is dropped if none remain, and other elements are skipped. For
// example, ["#a", ["x", 1, "y"], [], 5] gives [["#a"], ["x", "y"]].
std::vector<std::vector<std::string>> recording_selectors(const nlohmann::json* selectors) {
  std::vector<std::vector<std::string>> lists;
  if (selectors == nullptr || !selectors->is_array()) return lists;
  for (const nlohmann::json& element : *selectors) {
    if (element.is_string()) {
      lists.push_back({element.get<std::string>()});
    } else if (element.is_array()) {
      std::vector<std::string> parts;
      for (const nlohmann::json& part : element)
        if (part.is_string()) parts.push_back(part.get<std::string>());
      if (!parts.empty()) lists.push_back(std::move(parts));
    }
  }
  return lists;
}

// parts must not be empty, because front() is read for a single part. recording_selectors never
// yields an empty list. The display text joins every part with " >> ", so ["#host", "pierce/#btn"]
// gives "#host >> pierce/#btn", a pierce selector "#btn" and rank 4.
SelectorCandidate convert_selector(const std::vector<std::string>& parts) {
  SelectorCandidate candidate;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) candidate.text += " >> ";
    candidate.text += parts[i];
  }
  if (parts.size() >= 2) {
    std::string_view last = parts.back();
    // Only the last part survives in the selector. Its 7-character "pierce/" prefix is stripped
    // when present.
    if (last.starts_with("pierce/")) last.remove_prefix(7);
    candidate.selector = ElementSelector{runner_api::PierceSelector{std::string(last)}};
    candidate.rank = 4;
    return candidate;
  }
  const std::string_view part = parts.front();
  // A bare "aria/" with nothing after it is kept as CSS text and gets rank 5, which is after every
  // other kind. The ranks run aria 0, text 1, CSS 2, xpath/pierce 3, multi-part 4.
  if (part == "aria/") {
    candidate.selector = ElementSelector{runner_api::CssSelector{std::string(part)}};
    candidate.rank = 5;
  } else if (part.starts_with("aria/")) {
    // This drops the 5 characters of "aria/".
    candidate.selector = aria_selector(part.substr(5));
    candidate.rank = 0;
  } else if (part.starts_with("text/")) {
    candidate.selector = ElementSelector{runner_api::TextSelector{std::string(part.substr(5))}};
    candidate.rank = 1;
  } else if (part.starts_with("xpath/")) {
    candidate.selector = ElementSelector{runner_api::XPathSelector{std::string(part.substr(6))}};
    candidate.rank = 3;
  } else if (part.starts_with("pierce/")) {
    candidate.selector = ElementSelector{runner_api::PierceSelector{std::string(part.substr(7))}};
    candidate.rank = 3;
  } else {
    candidate.selector = ElementSelector{runner_api::CssSelector{std::string(part)}};
    candidate.rank = 2;
  }
  return candidate;
}

// The sort is stable, so candidates of equal rank keep their recording order. The vector is taken
// by value and returned sorted.
std::vector<SelectorCandidate> rank_candidates(std::vector<SelectorCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const SelectorCandidate& a, const SelectorCandidate& b) { return a.rank < b.rank; });
  return candidates;
}

}  // namespace ov::runner_import
