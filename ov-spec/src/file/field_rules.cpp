/*
 * Holds shared field predicates and the finding helpers used by test and tap checks. The
 * ov::objects functions each answer one question about a string: host pattern match, language tag,
 * time zone, identifier and label names, loose version, or file-name problem. The only state they
 * hold is the tz name set, built on first use. The ov::file helpers turn failed checks into
 * diagnostics with a code, message and field path, and push them onto the caller's list.
 */
#include "ov/spec/field_rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <nlohmann/json.hpp>

#include "ov/core/ascii.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/utf8.hpp"

namespace ov::objects {

namespace {

std::string normalized_host(std::string_view text) {
  // Trailing dots are stripped, so "Example.COM." compares as "example.com".
  text = utf8::trim(text);
  while (text.ends_with('.')) text.remove_suffix(1);
  return ascii::to_lower(text);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The zone and link names of the system's tz database, read once from its tzdata.zi (the one
// file that lists them all); an unreadable database knows no zone.
const std::set<std::string, std::less<>>& time_zone_names() {
  // A function-local static, so it is built on the first call only and shared by every later
  // lookup. An unreadable file leaves the set empty, and every zone is then unknown.
  static const std::set<std::string, std::less<>> names = [] {
    std::set<std::string, std::less<>> out;
    auto text = lib::read_file("/usr/share/zoneinfo/tzdata.zi");
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      // "Z name ..." names a zone, "L target name" a link.
      std::size_t field = 0;
      if (line.starts_with("Z "))
        field = 1;
      else if (line.starts_with("L "))
        field = 2;
      else
        continue;
      // Skips one token for a zone line and two for a link, each with the spaces after it. "L
      // Etc/UTC UTC" loses "L " and "Etc/UTC ", leaving "UTC", the link's own name.
      for (std::size_t i = 0; i < field; ++i) {
        line.remove_prefix(std::min(line.size(), line.find(' ') + 1));
        while (line.starts_with(' ')) line.remove_prefix(1);
      }
      // The name ends at the first space or tab; the rest of the line is ignored.
      const std::string_view name = line.substr(0, line.find_first_of(" \t"));
      if (!name.empty()) out.emplace(name);
    }
    return out;
  }();
  return names;
}

}  // namespace

bool host_matches(std::span<const std::string> patterns, std::string_view host) {
  const std::string h = normalized_host(host);
  // A host that is blank after trimming matches nothing, and blank patterns are skipped.
  if (h.empty()) return false;
  for (const auto& raw : patterns) {
    const std::string p = normalized_host(raw);
    if (p.empty()) continue;
    if (p.starts_with("*.")) {
      const std::string_view suffix = std::string_view(p).substr(1);  // ".example.com"
      // The host must be strictly longer than the suffix. "*.example.com" matches "a.example.com"
      // and "a.b.example.com", but not "example.com" itself.
      if (h.size() > suffix.size() && h.ends_with(suffix)) return true;
    } else if (p == h) {
      return true;
    }
  }
  return false;
}

bool is_language_tag(std::string_view text) {
  // The whole tag is at most 35 bytes. The first subtag is 2–3 or 5–8 letters (four is refused);
  // each later subtag is 1–8 letters or digits. "en-US" passes, while "en-", "en--US" and "abcd"
  // fail.
  if (text.size() > 35) return false;
  bool first = true;
  for (std::size_t start = 0;;) {
    const std::size_t dash = text.find('-', start);
    const std::string_view subtag = text.substr(start, dash - start);
    if (first) {
      const std::size_t n = subtag.size();
      if (n < 2 || n == 4 || n > 8 || !std::all_of(subtag.begin(), subtag.end(), is_letter))
        return false;
      first = false;
    } else if (subtag.empty() || subtag.size() > 8 ||
               !std::all_of(subtag.begin(), subtag.end(),
                            [](char c) { return is_letter(c) || is_digit(c); })) {
      return false;
    }
    if (dash == std::string_view::npos) return true;
    start = dash + 1;
  }
}

bool is_known_time_zone(std::string_view text) {
  // Empty and absolute names, and names containing "..", are refused before the set lookup.
  if (text.empty() || text.starts_with('/') || text.find("..") != std::string_view::npos)
    return false;
  return time_zone_names().contains(text);
}

std::optional<semver::Version> parse_loose_version(std::string_view text) {
  text = utf8::trim(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  if (auto version = semver::parse_version(text)) return std::move(*version);
  const std::size_t split = text.find_first_of("-+");
  const std::string_view core = text.substr(0, split);
  const std::string_view suffix = split == std::string_view::npos ? "" : text.substr(split);
  const auto dots = std::count(core.begin(), core.end(), '.');
  if (dots > 1) return std::nullopt;
  const std::string completed =
      std::string(core) + (dots == 0 ? ".0.0" : ".0") + std::string(suffix);
  if (auto version = semver::parse_version(completed)) return std::move(*version);
  return std::nullopt;
}

std::optional<std::string> check_file_name(std::string_view name) {
  // Only the first failure is reported, checked in this order: length, forbidden characters,
  // leading or trailing dot or space, then a dot anywhere. "notes" gets the extension message and
  // ".env" the dot-or-space one.
  const std::string q = ov::quoted(name);
  const std::size_t count = utf8::count_scalars(name);
  if (count < 1 || count > 128) return fmt::format("file name {} is not 1 to 128 characters", q);
  constexpr std::u32string_view refused = U"/\\:*?<>|\"";
  std::optional<char32_t> bad;
  utf8::for_each(name, [&](char32_t cp) {
    // Only the first offending code point is kept, so the message names one character.
    if (bad) return;
    if (utf8::is_control(cp) || refused.find(cp) != std::u32string_view::npos)
      bad = cp;
  });
  if (bad)
    return fmt::format("file name {} has {}, which a file name cannot have", q,
                       ov::quoted_char(*bad));
  if (name.starts_with('.') || name.starts_with(' ') || name.ends_with('.') || name.ends_with(' '))
    return fmt::format("file name {} starts or ends with a dot or space", q);
  if (name.find('.') == std::string_view::npos)
    return fmt::format("file name {} has no extension (orders.csv, logo.png)", q);
  return std::nullopt;
}

namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_value_char(char c) { return is_ascii_alnum(c) || c == '_' || c == '$'; }

}  // namespace

bool is_param_identifier(std::string_view text) {
  // Unlike is_value_name, this caps length at 63 bytes and refuses a leading digit.
  return !text.empty() && text.size() <= 63 && !(text[0] >= '0' && text[0] <= '9') &&
         std::all_of(text.begin(), text.end(), is_value_char);
}

bool is_value_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_value_char);
}

bool is_label_name(std::string_view text) {
  const auto word = [](char c) { return is_ascii_alnum(c) || c == '_'; };
  // "_x" passes, but "__x" and "9x" do not.
  return !text.empty() && !(text[0] >= '0' && text[0] <= '9') && !text.starts_with("__") &&
         std::all_of(text.begin(), text.end(), word);
}

std::optional<std::string_view> route_output_plugin(const spec::RouteSpec& route) {
  if (!route.output.is_object()) return std::nullopt;
  const auto plugin = route.output.find("plugin");
  if (plugin == route.output.end() || !plugin->is_string()) return std::nullopt;
  // The view points into route.output, so it is valid only while that route is alive and
  // unchanged.
  return std::string_view(plugin->get_ref<const std::string&>());
}

}  // namespace ov::objects

namespace ov::file {

namespace {

// A local overload that adds a field path to file::finding's result.
Diagnostic finding(std::string code, std::string message, std::string_view file,
                   std::string path) {
  return with_path(file::finding(std::move(code), std::move(message), file), std::move(path));
}

}  // namespace

void check_param_text(const TestCheck& check, std::string_view param, std::string_view path,
                      std::vector<Diagnostic>& list) {
  // Two exclusive findings, both with code "test.param_ref": the name is not a parameter, or it is
  // one whose type is not string.
  const auto found = check.test.params.find(std::string(param));
  if (found == check.test.params.end()) {
    push_diagnostic(list, finding("test.param_ref",
                                  fmt::format("{} is not a parameter of the test", param),
                                  check.file, std::string(path)));
  } else if (found->second.type != spec::ParamType::string) {
    push_diagnostic(list, finding("test.param_ref", fmt::format("{} is not a string parameter", param),
                                  check.file, std::string(path)));
  }
}

void check_browser_field(const TestCheck& check, std::string_view field,
                         const spec::ParamText& text, const LiteralCheck& literal,
                         std::string_view words, std::vector<Diagnostic>& list) {
  const std::string path = fmt::format("spec.browser.{}", field);
  // A literal is judged by the caller's predicate. The message joins the field, the quoted value
  // and the caller's words.
  if (const auto* written = std::get_if<std::string>(&text.value)) {
    if (!literal(*written))
      push_diagnostic(list, finding("test.browser",
                                    fmt::format("{}: {} {}", field, ov::quoted(*written), words),
                                    check.file, path));
    return;
  }
  const auto& ref = std::get<spec::ParamRef>(text.value);
  check_param_text(check, ref.param, path, list);
  // A format without "{}" has nowhere to put the value. In the message, "{{}}" prints a literal
  // "{}".
  if (ref.format && ref.format->find("{}") == std::string::npos)
    push_diagnostic(list, finding("test.browser",
                                  fmt::format("{}'s format places the value at {{}}", field),
                                  check.file, path));
}

void check_tap(std::vector<Diagnostic>& list, std::string_view kind,
               const std::optional<spec::Tap>& tap, std::string_view file) {
  if (!tap) return;
  // Bounds are inclusive: maxSeconds 1–300 and maxEvents 1–500, and an absent limit is not
  // checked. Each code is kind followed by ".tap_seconds", ".tap_events" or ".tap_redact".
  if (tap->max_seconds && (*tap->max_seconds < 1 || *tap->max_seconds > 300))
    push_diagnostic(list, finding(fmt::format("{}.tap_seconds", kind),
                                  "tap.maxSeconds must be 1 to 300", file, "spec.tap.maxSeconds"));
  if (tap->max_events && (*tap->max_events < 1 || *tap->max_events > 500))
    push_diagnostic(list, finding(fmt::format("{}.tap_events", kind),
                                  "tap.maxEvents must be 1 to 500", file, "spec.tap.maxEvents"));
  if (std::any_of(tap->redact.begin(), tap->redact.end(), [](const auto& k) { return k.empty(); }))
    push_diagnostic(list, finding(fmt::format("{}.tap_redact", kind),
                                  "tap.redact holds non-empty keys", file, "spec.tap.redact"));
}

}  // namespace ov::file
