#include "ov/core/diagnostic.hpp"

#include <array>

namespace ov {

namespace {

constexpr std::array<std::string_view, 3> severity_names = {"error", "warning", "info"};
constexpr std::array<std::string_view, 4> level_names = {"syntax", "spec", "schema", "sandbox"};

}  // namespace

std::string_view severity_text(Severity severity) {
  return severity_names[static_cast<std::size_t>(severity)];
}

std::string_view level_text(Level level) { return level_names[static_cast<std::size_t>(level)]; }

}  // namespace ov
