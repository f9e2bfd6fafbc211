#pragma once
// The small readings of names and blanks that the credential check (credentials.cpp) and its
// reading of texts (credential_text.cpp) share.

#include <string_view>

#include "ov/core/ascii.hpp"

namespace ov::import {

// The blanks that end a word in a setting's text: space, tab, line ends, form feed, vertical tab.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// True where `text` ends with `name` (any case), as the whole text or after one of `separators`:
// "access_token" ends with the name "token" after "_".
inline bool ends_with_name(std::string_view text, std::string_view name,
                           std::string_view separators) {
  if (text.size() < name.size() || !ascii::iequals(text.substr(text.size() - name.size()), name))
    return false;
  return text.size() == name.size() ||
         separators.find(text[text.size() - name.size() - 1]) != std::string_view::npos;
}

}  // namespace ov::import
