/*
 * Renders PluginError variants as text in two styles. fmt_plugin_error writes user-facing
 * sentences, and debug_plugin_error writes a structured form with every string passed through the
 * JSON string writer. Both dispatch with std::visit over an Overload of one lambda per
 * alternative. to_error turns any variant into an Error, and for a cache failure it keeps the I/O
 * error as the cause. compact_duration gives durations a short form.
 */
#include "ov/wasm/plugin_error.hpp"

#include <fmt/format.h>

#include <string>

#include "ov/core/json_text.hpp"
#include "ov/core/sha256.hpp"

namespace ov::wasm {

namespace {

// Inherits each lambda's call operator, so std::visit calls the one whose parameter matches the
// active alternative.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets Overload{...} deduce its base classes from the lambdas it is given.
template <class... F>
Overload(F...) -> Overload<F...>;

// The text as json::append_string writes it into an empty string, so every string in the debug
// form is rendered the same way.
std::string debug_text(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

}  // namespace

std::string ModuleId::text() const { return sha256::hex(bytes); }

std::string ModuleId::debug() const { return "ModuleId(" + text() + ")"; }

std::string compact_duration(std::chrono::nanoseconds duration) {
  // Negative durations are clamped to zero.
  const std::uint64_t ns = static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
  struct Unit {
    std::uint64_t size;
    const char* name;
  };
  static constexpr Unit units[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "µs"}, {1, "ns"}};
  for (const auto& unit : units) {
    // The nanosecond unit is never skipped, so zero ends there as "0ns".
    if (ns < unit.size && unit.size != 1) continue;
    std::string text = std::to_string(ns / unit.size);
    // The width is the unit's digit count minus one (9, 6, 3 or 0), so 1000500 ns in milliseconds
    // gives "1" and "000500", trimmed to "1.0005ms"; 1500000000 ns gives "1.5s".
    std::string fraction = fmt::format("{:0{}}", ns % unit.size, std::to_string(unit.size).size() - 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (unit.size != 1 && !fraction.empty()) text += "." + fraction;
    return text + unit.name;
  }
  return "0ns";
}

std::string fmt_plugin_error(const PluginError& error) {
  using namespace plugin_error;
  return std::visit(
      Overload{
          [](const Compile& e) { return "compiling the module: " + e.text; },
          [](const NotLoaded& e) { return "module " + e.id.text() + " is not loaded"; },
          [](const Instantiate& e) { return "instantiating the module: " + e.text; },
          [](const Timeout& e) { return "the module ran longer than " + compact_duration(e.timeout); },
          [](const OutOfFuel&) { return std::string("the module ran out of fuel"); },
          [](const Exit& e) {
            // The exit code comes first, followed by whatever the module wrote to stderr.
            return fmt::format("the module exited with code {}: {}", e.code, e.stderr_text);
          },
          [](const Trap& e) {
            return fmt::format("the module trapped: {}; stderr: {}", e.message, e.stderr_text);
          },
          [](const InvalidRequest& e) { return "invalid request: " + e.text; },
          [](const Rejected& e) { return e.text; },
          [](const Response& e) { return "invalid module response: " + e.text; },
          [](const Cache& e) { return fmt::format("module cache {}: {}", e.path.string(), e.source); },
      },
      error);
}

std::string debug_plugin_error(const PluginError& error) {
  using namespace plugin_error;
  return std::visit(
      Overload{
          [](const Compile& e) { return "Compile(" + debug_text(e.text) + ")"; },
          [](const NotLoaded& e) { return "NotLoaded(" + e.id.debug() + ")"; },
          [](const Instantiate& e) { return "Instantiate(" + debug_text(e.text) + ")"; },
          [](const Timeout& e) { return "Timeout(" + compact_duration(e.timeout) + ")"; },
          [](const OutOfFuel&) { return std::string("OutOfFuel"); },
          [](const Exit& e) {
            // Braces are doubled because fmt would otherwise read them as replacement fields.
            return fmt::format("Exit {{ code: {}, stderr: {} }}", e.code, debug_text(e.stderr_text));
          },
          [](const Trap& e) {
            return fmt::format("Trap {{ message: {}, stderr: {} }}", debug_text(e.message),
                               debug_text(e.stderr_text));
          },
          [](const InvalidRequest& e) { return "InvalidRequest(" + debug_text(e.text) + ")"; },
          [](const Rejected& e) { return "Rejected(" + debug_text(e.text) + ")"; },
          [](const Response& e) { return "Response(" + debug_text(e.text) + ")"; },
          [](const Cache& e) {
            return fmt::format("Cache {{ path: {}, source: {} }}", debug_text(e.path.string()),
                               debug_text(e.source));
          },
      },
      error);
}

Error to_error(const PluginError& error) {
  // The I/O error is the cause, under the path, so that the whole text shows it once.
  if (const auto* cache = std::get_if<plugin_error::Cache>(&error)) {
    return Error::facility(cache->source).context("module cache " + cache->path.string());
  }
  // Every other variant becomes a plain error carrying its user-facing text.
  return Error::plain(fmt_plugin_error(error));
}

}  // namespace ov::wasm
