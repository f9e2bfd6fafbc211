#include <fmt/format.h>

#include <map>
#include <set>

#include "ov/core/canonical_json.hpp"
#include "ov/core/json_text.hpp"
#include "ov/core/kinds.hpp"
#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/url.hpp"
#include "ov/core/utf8.hpp"
#include "ov/runner/check.hpp"
#include "ov/runner/import.hpp"

namespace ov::runner_import {

namespace {

using Json = nlohmann::json;

// A text as a JSON string literal, the form of every text value in the script.
std::string lit(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

// A member of a step, when the step is an object that has it.
const Json* member(const Json& step, const char* key) {
  if (!step.is_object()) return nullptr;
  const auto found = step.find(key);
  return found == step.end() ? nullptr : &*found;
}

// None when the member is missing or not a string; an empty string is returned as is.
std::optional<std::string> string_member(const Json& step, const char* key) {
  const Json* value = member(step, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A line of a "//" comment keeps to its line: the four JavaScript line terminators are written
// as escapes, so no text of the recording can end the comment and add live code.
std::string comment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// What the first navigation event of a step gives: a non-empty URL and a trimmed, non-blank title,
// each optional.
struct NavigationEvent {
  std::optional<std::string> url;
  std::optional<std::string> title;
};

// Only the first event of type "navigation" counts; it yields an event even with neither URL nor
// title, and that event still produces a step header.
std::optional<NavigationEvent> navigation_event(const Json& step) {
  const Json* events = member(step, "assertedEvents");
  if (events == nullptr || !events->is_array()) return std::nullopt;
  for (const Json& event : *events) {
    if (string_member(event, "type") != "navigation") continue;
    NavigationEvent result;
    if (auto url = string_member(event, "url"); url && !url->empty()) result.url = std::move(url);
    if (auto title = string_member(event, "title")) {
      const std::string_view trimmed = utf8::trim(*title);
      if (!trimmed.empty()) result.title = std::string(trimmed);
    }
    return result;
  }
  return std::nullopt;
}

// A title wins; otherwise the parsed URL's host and path are used, as example.com/login for host
// example.com and path /login; otherwise the URL as written.
std::string step_name(const std::optional<std::string>& title, const std::string& url) {
  if (title) return *title;
  if (auto parsed = url::parse(url)) return parsed->host.value_or("") + parsed->path;
  return url;
}

// Whether a step's element is a select element, judged by its selector texts.
bool is_select_element(const Json& step) {
  const Json* selectors = member(step, "selectors");
  if (selectors == nullptr || !selectors->is_array()) return false;
  // Each selector is a string or an array of parts; only the last part of an array is judged, and
  // empty arrays are skipped.
  for (const Json& element : *selectors) {
    const Json* last = &element;
    if (element.is_array()) {
      if (element.empty()) continue;
      last = &element.back();
    }
    if (!last->is_string()) continue;
    const std::string& s = last->get_ref<const std::string&>();
    // For XPath, the text after the last "/" must be select or start with "select[", as in
    // xpath///form/select.
    if (s.starts_with("xpath/")) {
      const std::string_view step_text = std::string_view(s).substr(s.rfind('/') + 1);
      if (step_text == "select" || step_text.starts_with("select[")) return true;
      continue;
    }
    // Other strings with "/" in them are skipped. For CSS, the last compound after a space, >, +
    // or ~ is judged: "form > select#country" gives select#country, a match since "#" follows
    // select, while "selection" is not.
    if (s.find('/') != std::string::npos) continue;
    const auto cut = s.find_last_of(" >+~");
    const std::string_view compound = cut == std::string::npos ? std::string_view(s) : std::string_view(s).substr(cut + 1);
    if (compound == "select") return true;
    if (compound.starts_with("select") && compound.size() > 6 &&
        std::string_view("#.:[").find(compound[6]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Searches the whole lower-cased selectors JSON, so any part naming one of the words, as
// "#user-pwd" does, makes the step a password field.
bool is_password_field(const Json& step) {
  const Json* selectors = member(step, "selectors");
  if (selectors == nullptr) return false;
  const std::string text = utf8::to_lower(json::to_compact(*selectors));
  for (std::string_view word : {"password", "passwort", "passwd", "pwd", "kennwort", "mot de passe", "contraseña"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

bool is_file_input(const Json& step, std::string_view value) {
  static constexpr std::string_view fakepath = "c:\\fakepath\\";
  if (value.size() >= fakepath.size()) {
    bool same = true;
    for (std::size_t i = 0; i < fakepath.size() && same; ++i) {
      const char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] + 32) : value[i];
      same = c == fakepath[i];
    }
    if (same) return true;
  }
  const Json* selectors = member(step, "selectors");
  if (selectors == nullptr) return false;
  std::string text = utf8::to_lower(json::to_compact(*selectors));
  // Compact JSON writes the selector's quotes as \", so backslashes before quotes are dropped:
  // input[type=\"file\"] becomes input[type="file"].
  std::string unescaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') continue;
    unescaped += text[i];
  }
  return unescaped.find("type=\"file\"") != std::string::npos || unescaped.find("type=file") != std::string::npos;
}

// Holds a reference to the steps, which must outlive it; run fills the public fields, which
// convert_recording then reads or moves from.
class Conversion {
 public:
  explicit Conversion(const Json& steps) : steps_(steps) {}

  void run(const std::string& title) {
    comment_line(fmt::format("// Imported from Chrome Recorder: {}", lit(title)));
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      const Json& step = steps_[i];
      // Warnings count steps from 1.
      const std::size_t number = i + 1;
      const std::string type = string_member(step, "type").value_or("");
      const std::optional<NavigationEvent> event = navigation_event(step);
      const std::optional<std::string> step_url = string_member(step, "url");
      add_host(step_url);
      if (event) add_host(event->url);
      // The page switch is skipped for setViewport and for a navigate that comes before any start
      // URL.
      if (type != "setViewport" && !(type == "navigate" && !start_url)) page_target(step, number);

      if (type == "click" || type == "doubleClick" || type == "hover" || type == "change" ||
          type == "waitForElement") {
        selector_step(step, number, type, event);
      } else if (type == "keyDown") {
        // A consumed keyUp is skipped here, so it is not reported as an unconverted step.
        if (key_press(step, i, number, event)) ++i;
      } else if (type == "navigate") {
        navigate(step, number, step_url, event);
      } else if (type == "setViewport") {
        set_viewport(step, number);
      } else {
        // Unknown types, a keyUp on its own and a step without a type all end here.
        unconverted(number, step, fmt::format("{} is not converted", type.empty() ? "this step" : type));
      }
    }
  }

  std::vector<std::string> lines;
  std::vector<std::string> warnings;
  std::vector<TypedValue> typed_values;
  std::uint32_t dropped_passwords = 0;
  std::vector<std::string> uploaded;
  std::optional<std::string> start_url;
  std::optional<std::pair<std::int64_t, std::int64_t>> viewport;
  std::set<std::string> hosts;

 private:
  void line(std::string text) { lines.push_back(std::move(text)); }
  void comment_line(std::string_view text) { lines.push_back(comment(text)); }

  void add_host(const std::optional<std::string>& text) {
    if (!text) return;
    if (auto parsed = url::parse(*text); parsed && parsed->host) hosts.insert(*parsed->host);
  }

  void page_target(const Json& step, std::size_t number) {
    std::string target = string_member(step, "target").value_or("");
    if (target.empty()) target = "main";
    if (target == current_target_.value_or("main")) return;
    current_target_ = target;
    if (target == "main") {
      line("app.waitFor({ page: 0 });");
      return;
    }
    std::string display = target;
    // A URL with a host is shown as origin and path, and its host is added; any other target is
    // shown as written.
    if (auto parsed = url::parse(target); parsed && parsed->host) {
      display = url::origin(*parsed) + parsed->path;
      hosts.insert(*parsed->host);
    }
    comment_line(fmt::format(
        "// TODO(import): the next steps ran in {}, taken as a popup or new tab; if it is a frame of "
        "the page, delete this line and the app.waitFor({{ page: 0 }}) after them",
        lit(display)));
    line(fmt::format("app.waitFor({{ page: {} }});", lit(display)));
    warnings.push_back(fmt::format(
        "step {}: runs in {}, imported as another page (a popup or tab); a cross-origin frame of the "
        "page is recorded alike and needs no page wait",
        number, display));
  }

  void unconverted(std::size_t number, const Json& step, const std::string& reason) {
    // The step is kept as canonical compact JSON in the comment, so the script still records it.
    comment_line("// TODO(import): " + json::to_compact(json::canonicalize(step)));
    warnings.push_back(fmt::format("step {}: {}", number, reason));
  }

  void step_header(const std::string& name) {
    // Counts earlier headers with the same name: the second "Login" becomes "Login (2)", the third
    // "Login (3)".
    const int earlier = step_names_[name]++;
    const std::string numbered = earlier >= 1 ? fmt::format("{} ({})", name, earlier + 1) : name;
    line("");
    line(fmt::format("app.step({});", lit(numbered)));
  }

  void navigation_wait(const std::optional<NavigationEvent>& event) {
    if (!event) return;
    // A title names the step, otherwise the URL, otherwise "page"; the URL wait is written only
    // when a URL is known.
    step_header(step_name(event->title, event->url.value_or("page")));
    if (event->url) line(fmt::format("app.waitFor({{ url: {} }});", lit(*event->url)));
  }

  void selector_step(const Json& step, std::size_t number, const std::string& type,
                     const std::optional<NavigationEvent>& event) {
    std::vector<SelectorCandidate> candidates;
    for (const auto& parts : recording_selectors(member(step, "selectors")))
      candidates.push_back(convert_selector(parts));
    // The first ranked candidate is used; the rest go into an alternatives comment, joined by " |
    // ".
    candidates = rank_candidates(std::move(candidates));
    if (candidates.empty()) {
      unconverted(number, step, "no selector");
      return;
    }
    const SelectorCandidate& chosen = candidates.front();
    const std::string selector = runner_api::selector_literal(chosen.selector);
    if (candidates.size() >= 2) {
      std::string others;
      for (std::size_t k = 1; k < candidates.size(); ++k) {
        if (k > 1) others += " | ";
        others += candidates[k].text;
      }
      comment_line("// alternatives: " + others);
    }
    if (chosen.rank >= 3) {
      warnings.push_back(fmt::format("step {}: only an XPath or pierce selector ({}); prefer a role and name",
                                     number, selector));
    }
    // Warned once per recording, for the first input before a navigate step sets the start URL.
    if (!start_url && !early_input_warned_) {
      warnings.push_back(fmt::format("step {}: input before the first navigation", number));
      early_input_warned_ = true;
    }
    const Json* frame = member(step, "frame");
    const bool narrow_form = std::holds_alternative<runner_api::CssSelector>(chosen.selector.form) ||
                             std::holds_alternative<runner_api::XPathSelector>(chosen.selector.form) ||
                             std::holds_alternative<runner_api::PierceSelector>(chosen.selector.form);
    // The frame note is written only for a non-empty frame array and a CSS, XPath or pierce
    // selector; other selector forms get none.
    if (frame != nullptr && frame->is_array() && !frame->empty() && narrow_form) {
      std::string frame_text;
      for (const Json& element : *frame) {
        if (!frame_text.empty()) frame_text += ", ";
        frame_text += json::to_compact(element);
      }
      comment_line(fmt::format(
          "// TODO(import): in frame [{}]; add frame: \"<its title, name or URL>\" to the selector "
          "when it also matches outside",
          frame_text));
      warnings.push_back(fmt::format(
          "step {}: in frame [{}] with a CSS, XPath or pierce selector: narrow it with frame", number,
          frame_text));
    }
    // A waitForElement step reaches the last branch; the navigation wait, if any, follows the
    // action.
    if (type == "click") {
      line(fmt::format("app.click({});", selector));
    } else if (type == "doubleClick") {
      line(fmt::format("app.click({}, {{ count: 2 }});", selector));
    } else if (type == "hover") {
      line(fmt::format("app.hover({});", selector));
    } else if (type == "change") {
      change(step, number, selector);
    } else {
      wait_for_element(step, number, selector);
    }
    navigation_wait(event);
  }

  void wait_for_element(const Json& step, std::size_t number, const std::string& selector) {
    std::string conditions;
    for (const char* name : {"operator", "count", "attributes", "properties"}) {
      if (member(step, name) == nullptr) continue;
      if (!conditions.empty()) conditions += ", ";
      conditions += name;
    }
    const Json* visible = member(step, "visible");
    // Only an explicit false waits for the hidden state; a missing or non-boolean visible waits as
    // usual.
    if (visible != nullptr && visible->is_boolean() && !visible->get<bool>()) {
      line(fmt::format("app.waitFor({}, {{ state: \"hidden\" }});", selector));
    } else {
      line(fmt::format("app.waitFor({});", selector));
    }
    if (!conditions.empty()) {
      comment_line("// TODO(import): conditions not converted: " + conditions);
      warnings.push_back(fmt::format("step {}: waitForElement conditions not converted ({})", number, conditions));
    }
  }

  void change(const Json& step, std::size_t number, const std::string& selector) {
    // A missing value is taken as empty. File inputs are tested first, then select elements, then
    // password fields, and anything else is filled with the value.
    const std::string value = string_member(step, "value").value_or("");
    if (is_file_input(step, value)) {
      const auto cut = value.find_last_of("\\/");
      const std::string name(utf8::trim(cut == std::string::npos ? std::string_view(value)
                                                                 : std::string_view(value).substr(cut + 1)));
      if (name.empty()) {
        unconverted(number, step, "a file input without a file name");
        return;
      }
      comment_line(fmt::format("// TODO(import): add {} to spec.files (as text or base64)", lit(name)));
      line(fmt::format("app.upload({}, {});", selector, lit(name)));
      warnings.push_back(fmt::format("step {}: uploads {}: add the file to spec.files", number, name));
      // Each name is kept once, in first-upload order; convert_recording passes the names to the
      // script check as the test's files.
      if (std::find(uploaded.begin(), uploaded.end(), name) == uploaded.end()) uploaded.push_back(name);
      return;
    }
    if (is_select_element(step)) {
      line(fmt::format("app.select({}, {});", selector, lit(value)));
      return;
    }
    if (is_password_field(step)) {
      ++dropped_passwords;
      comment_line(
          "// TODO(import): the recorded password was dropped; name its Secret in spec.secrets: "
          "password = { secretRef = \"…\" }");
      line(fmt::format("app.fill({}, app.secret(\"password\"));", selector));
      warnings.push_back(fmt::format("step {}: password value dropped; the script fills app.secret(\"password\")", number));
      return;
    }
    line(fmt::format("app.fill({}, {});", selector, lit(value)));
    typed_values.push_back(TypedValue{selector, utf8::count_scalars(value), static_cast<std::uint32_t>(lines.size())});
  }

  // A keyDown with the matching keyUp after it; true when that keyUp was consumed.
  bool key_press(const Json& step, std::size_t index, std::size_t number, const std::optional<NavigationEvent>& event) {
    // Needs a non-empty key and, as the very next step, a keyUp of the same key; keyDown Shift,
    // then a click, then keyUp Shift is not matched.
    const std::string key = string_member(step, "key").value_or("");
    const bool matched = !key.empty() && index + 1 < steps_.size() &&
                         string_member(steps_[index + 1], "type") == "keyUp" &&
                         string_member(steps_[index + 1], "key") == key;
    if (!matched) {
      unconverted(number, step, "keyDown without a matching keyUp");
      return false;
    }
    line(fmt::format("app.press({});", lit(key)));
    // The keyDown's own navigation event wins, otherwise the keyUp's; the keyUp's host is added
    // here since run adds only the keyDown step's hosts.
    const std::optional<NavigationEvent> wait = event ? event : navigation_event(steps_[index + 1]);
    if (wait) add_host(wait->url);
    navigation_wait(wait);
    return true;
  }

  void navigate(const Json& step, std::size_t number, const std::optional<std::string>& url,
                const std::optional<NavigationEvent>& event) {
    if (!url) {
      unconverted(number, step, "navigate without url");
      return;
    }
    const std::string name = step_name(event ? event->title : std::nullopt, *url);
    // The first navigate becomes the spec's startUrl and writes only a step header; later ones
    // also write app.navigate.
    if (!start_url) {
      start_url = *url;
      step_header(name);
      return;
    }
    step_header(name);
    line(fmt::format("app.navigate({});", lit(*url)));
  }

  void set_viewport(const Json& step, std::size_t number) {
    const Json* width = member(step, "width");
    const Json* height = member(step, "height");
    // Accepts only integers above zero that fit int64; a too-large unsigned value, a float or 0
    // gives none.
    auto positive = [](const Json* value) {
      if (value == nullptr || !value->is_number_integer()) return std::optional<std::int64_t>();
      if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n == 0 || n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::optional<std::int64_t>();
        return std::optional<std::int64_t>(static_cast<std::int64_t>(n));
      }
      const auto n = value->get<std::int64_t>();
      return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
    };
    const auto w = positive(width);
    const auto h = positive(height);
    if (!w || !h) {
      unconverted(number, step, "viewport without size");
      return;
    }
    // A later setViewport replaces an earlier one.
    viewport = std::pair{*w, *h};
  }

  const Json& steps_;
  std::optional<std::string> current_target_;
  std::map<std::string, int> step_names_;
  bool early_input_warned_ = false;
};

std::unexpected<RecordingImportError> failure(RecordingImportError::Kind kind, std::string message) {
  return std::unexpected(RecordingImportError{kind, std::move(message)});
}

}  // namespace

std::string RecordingImportError::display() const {
  return (kind == Kind::InvalidRecording ? "invalid recording: " : "invalid test: ") + message;
}

std::expected<RecordingImport, RecordingImportError> convert_recording(
    const RecordingImportOptions& options, const nlohmann::json& recording) {
  using Kind = RecordingImportError::Kind;
  // Options are checked before the recording: a bad name first, then a selector without an
  // interval.
  if (!types::is_valid_name(types::SpecKind::Test, options.name)) {
    return failure(Kind::InvalidTest, "invalid test name " + ov::quoted(options.name));
  }
  if (options.selector && !options.interval) {
    return failure(Kind::InvalidTest, "the selector is the monitor's; give an interval too");
  }
  const Json* steps = member(recording, "steps");
  if (steps == nullptr || !steps->is_array()) return failure(Kind::InvalidRecording, "no steps");
  const std::string title = string_member(recording, "title").value_or("");

  Conversion conversion(*steps);
  conversion.run(title);
  // A recording with no navigate step fails even when other steps converted.
  if (!conversion.start_url) return failure(Kind::InvalidRecording, "the recording has no navigate step");
  conversion.lines.emplace_back(
      "// TODO(import): recordings contain no assertions; name the main heading and assert what this test proves");
  conversion.lines.emplace_back("app.waitFor({ role: \"heading\" });");
  // hosts is a std::set, so this list and allowHosts are sorted and have no duplicates.
  std::string host_list;
  for (const std::string& host : conversion.hosts) {
    if (!host_list.empty()) host_list += ", ";
    host_list += host;
  }
  RecordingImport result;
  result.warnings = std::move(conversion.warnings);
  result.warnings.emplace_back(
      "the recording has no assertions: a waitFor on the last page's main heading was added; name it and add assertions");
  result.warnings.push_back(fmt::format(
      "allowHosts lists the recorded pages' hosts ({}): add the hosts their scripts, styles and APIs "
      "load from; a run lists the requests it blocked in its output",
      host_list));
  std::string script;
  // Each line, the last one too, ends with a newline.
  for (const std::string& line : conversion.lines) script += line + "\n";

  Json browser = {{"startUrl", *conversion.start_url},
                  {"allowHosts", Json::array()}};
  for (const std::string& host : conversion.hosts) browser["allowHosts"].push_back(host);
  if (conversion.viewport) {
    browser["viewport"] = {{"width", conversion.viewport->first}, {"height", conversion.viewport->second}};
  }
  Json metadata = {{"name", options.name}, {"owner", options.owner}};
  if (!title.empty()) metadata["description"] = "Imported from Chrome Recorder: " + title;
  const Json test = {{"apiVersion", "v1"},
                     {"kind", "Test"},
                     {"metadata", metadata},
                     {"spec", {{"timeout", "30s"}, {"browser", browser}, {"script", script}}}};
  auto test_text = render_spec_file("tests/" + options.name + ".toml", test);
  if (!test_text) return std::unexpected(std::move(test_text.error()));
  result.test = ProducedFile{"tests/" + options.name + ".toml", std::move(*test_text)};

  // A monitor is produced only with an interval; without a selector it falls back to matchLabels
  // role=synthetic-runner and adds a warning.
  if (options.interval) {
    Json selector;
    if (options.selector) {
      selector = *options.selector;
    } else {
      result.warnings.emplace_back(
          "the monitor's selector defaults to matchLabels role=synthetic-runner: adjust it to the "
          "runners that should run the test");
      selector = {{"matchLabels", {{"role", "synthetic-runner"}}}};
    }
    const Json monitor = {{"apiVersion", "v1"},
                          {"kind", "Monitor"},
                          {"metadata", {{"name", options.name}, {"owner", options.owner}}},
                          {"spec", {{"test", options.name}, {"interval", *options.interval}, {"selector", selector}}}};
    const std::string path = "monitors/" + options.name + ".toml";
    auto monitor_text = render_spec_file(path, monitor);
    if (!monitor_text) return std::unexpected(std::move(monitor_text.error()));
    result.monitor = ProducedFile{path, std::move(*monitor_text)};
  }

  // Passes empty params, the uploaded names as files and the browser target; each message is added
  // as a warning after all the others.
  const runner_check::RunCheckContext check{{}, conversion.uploaded, runner_check::ScriptTarget::Browser};
  for (const std::string& message : runner_check::run_check(script, check)) {
    result.warnings.push_back("script check: " + message);
  }
  result.typed_values = std::move(conversion.typed_values);
  result.dropped_passwords = conversion.dropped_passwords;
  return result;
}

}  // namespace ov::runner_import
