#pragma once
// The identity of a plug-in module and the errors of the plug-in host, with their text and
// debug forms. A PluginError leaves the host as an ov::Error holding its text form.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "ov/core/error.hpp"
#include "ov/core/sha256.hpp"

namespace ov::wasm {

// The SHA-256 digest of a module's bytes.
struct ModuleId {
  sha256::Digest bytes{};

  bool operator==(const ModuleId&) const = default;
  // The 64 lower-case hexadecimal digits of the bytes.
  std::string text() const;
  // "ModuleId(" + text() + ")".
  std::string debug() const;
};

// A duration in its compact form: whole seconds with the fraction and "s" ("5s", "1.5s"); below
// one second the same in "ms", "µs" or "ns", the largest unit that is at least one.
std::string compact_duration(std::chrono::nanoseconds duration);

namespace plugin_error {

struct Compile {
  std::string text;
};
struct NotLoaded {
  ModuleId id;
};
struct Instantiate {
  std::string text;
};
struct Timeout {
  std::chrono::nanoseconds timeout;
};
struct OutOfFuel {};
struct Exit {
  std::int32_t code = 0;
  std::string stderr_text;
};
struct Trap {
  std::string message;
  std::string stderr_text;
};
struct InvalidRequest {
  std::string text;
};
struct Rejected {
  std::string text;
};
struct Response {
  std::string text;
};
struct Cache {
  std::filesystem::path path;
  std::string source;  // the I/O error's text
};

}  // namespace plugin_error

using PluginError =
    std::variant<plugin_error::Compile, plugin_error::NotLoaded, plugin_error::Instantiate,
                 plugin_error::Timeout, plugin_error::OutOfFuel, plugin_error::Exit,
                 plugin_error::Trap, plugin_error::InvalidRequest, plugin_error::Rejected,
                 plugin_error::Response, plugin_error::Cache>;

// The text form ("compiling the module: {}", "the module ran longer than 5s", ...).
std::string fmt_plugin_error(const PluginError& error);

// The debug form: the variant's name and its fields ("Exit { code: 2, stderr: \"\" }").
std::string debug_plugin_error(const PluginError& error);

// The error value the host returns: a plain error with the text form; a Cache error is the
// context "module cache {path}" over its I/O error, so its whole text is the text form.
Error to_error(const PluginError& error);

}  // namespace ov::wasm
