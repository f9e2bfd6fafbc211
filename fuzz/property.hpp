#pragma once
// What the fuzz targets share: the input as text, and a failed property ending the run with a
// message (libFuzzer and the replay driver both take the abort as a finding).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Ends the run when a property does not hold, with the property and the texts that show it;
// `detail` is a text, or a function giving it (called only then).
template <typename Detail = std::string_view>
inline void require(bool holds, std::string_view property, const Detail& detail = {}) {
  if (holds) return;
  std::string text;
  if constexpr (std::is_invocable_v<const Detail&>)
    text = detail();
  else
    text = std::string(detail);
  std::fprintf(stderr, "property does not hold: %.*s\n%s\n", static_cast<int>(property.size()),
               property.data(), text.c_str());
  std::abort();
}

// Equal values, numbers compared by value: integers whether signed or unsigned, floats bit for
// bit apart from the sign of zero, an integer never equal to a float.
inline bool same_value(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number_integer() && b.is_number_integer()) {
    if (a.is_number_unsigned() && b.is_number_unsigned())
      return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      const auto& u = a.is_number_unsigned() ? a : b;
      const auto& s = a.is_number_unsigned() ? b : a;
      return s.get<std::int64_t>() >= 0 &&
             static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  if (a.is_number_float() && b.is_number_float()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto found = b.find(key);
      if (found == b.end() || !same_value(value, *found)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace fuzz
