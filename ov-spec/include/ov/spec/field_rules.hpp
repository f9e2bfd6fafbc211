#pragma once
// Checks of single values that the rule checker calls (hosts, language tags, time zones, loose
// versions, file names, a route's output plugin) and the helpers that make its diagnostics for
// test parameters, browser fields and agent taps.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/diagnostic.hpp"
#include "ov/spec/body.hpp"
#include "ov/spec/semver.hpp"

namespace ov::objects {

// True when a pattern matches the host: both trimmed, without trailing dots, ASCII lower-cased;
// "*.example.com" matches any host below example.com (not example.com), others only themselves.
bool host_matches(std::span<const std::string> patterns, std::string_view host);

// The shape of a BCP 47 language tag: at most 35 bytes; a first subtag of 2, 3 or 5 to 8 ASCII
// letters, then subtags of 1 to 8 letters or digits.
bool is_language_tag(std::string_view text);

// True when the system's time-zone database has a zone or link of this name (exact case).
bool is_known_time_zone(std::string_view text);

// A version read leniently: blanks and leading "v"s dropped, and "1" or "1.2" (with any
// pre-release or build part) completed with ".0"; nothing when it still is no version.
std::optional<semver::Version> parse_loose_version(std::string_view text);

// Nothing for an acceptable name of a test's file, else why not.
std::optional<std::string> check_file_name(std::string_view name);

// The `plugin` text of a route's `output` table.
std::optional<std::string_view> route_output_plugin(const spec::RouteSpec& route);

}  // namespace ov::objects

namespace ov::file {

// What the checks of one Test need: the test and the file's path.
struct TestCheck {
  const spec::Test& test;
  std::string_view file;
};

// A literal check for check_browser_field.
using LiteralCheck = std::function<bool(std::string_view)>;

// Appends a finished diagnostic.
void push_diagnostic(std::vector<Diagnostic>& list, Diagnostic diagnostic);

// "test.param_ref" at `path` when `param` is not a parameter of the test, or not a string one.
void check_param_text(const TestCheck& check, std::string_view param, std::string_view path,
                      std::vector<Diagnostic>& list);

// The browser field `field` ("locale", "cookies.0.value", ...): a literal must pass `literal`
// ("{field}: {text quoted} {words}"), a reference must name a string parameter and its format
// must hold "{}"; code "test.browser", path "spec.browser.{field}".
void check_browser_field(const TestCheck& check, std::string_view field,
                         const spec::ParamText& text, const LiteralCheck& literal,
                         std::string_view words, std::vector<Diagnostic>& list);

// The limits of an agent kind's tap: maxSeconds 1 to 300, maxEvents 1 to 500, no empty redact
// key; codes "{kind}.tap_seconds", "{kind}.tap_events", "{kind}.tap_redact".
void check_tap(std::vector<Diagnostic>& list, std::string_view kind,
               const std::optional<spec::Tap>& tap, std::string_view file);

}  // namespace ov::file
