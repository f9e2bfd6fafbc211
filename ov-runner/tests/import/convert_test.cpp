// Chrome Recorder exports converted into Test and Monitor files: whole scripts, warnings in
// order, typed values, documents, and the failures.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ov/runner/check.hpp"
#include "ov/runner/import.hpp"

namespace {

using namespace ov::runner_import;
using nlohmann::json;

const std::filesystem::path recordings = OV_RECORDINGS_DIR;

// Binary mode keeps every byte, so a '\r' in a fixture still counts in the comparisons.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name "checkout" fixes the output paths tests/checkout.toml and monitors/checkout.toml.
RecordingImportOptions options(std::string name = "checkout") {
  RecordingImportOptions o;
  o.name = std::move(name);
  o.owner = "web-team";
  return o;
}

// The script of a produced Test file, read back from its TOML.
std::string script_of(const RecordingImport& result) {
  // A Test file with no spec.script gives an empty script.
  const toml::table table = toml::parse(result.test.text);
  return table["spec"]["script"].value_or(std::string());
}

json recording(const char* name) { return json::parse(read(recordings / (std::string(name) + ".json"))); }

// getline drops each '\n', so a trailing newline adds no empty last line, while a '\r' stays in
// the line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whole scripts and warnings of two recordings: one with every kind of step the export schema
// has, and a hostile one whose texts try to end a comment line and add live code.
TEST(ConvertRecording, GoldenConversions) {
  for (const char* name : {"everything", "hostile"}) {
    SCOPED_TRACE(name);
    auto result = convert_recording(options(), recording(name));
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(script_of(*result), read(recordings / (std::string(name) + ".script.js")));
    EXPECT_EQ(result->warnings, lines_of(read(recordings / (std::string(name) + ".warnings.txt"))));
  }
  auto everything = *convert_recording(options(), recording("everything"));
  // The "everything" recording yields one typed value for the #search selector. Its password is
  // dropped and counted, and its text ("hunter2") never reaches the script.
  EXPECT_EQ(everything.typed_values, (std::vector<TypedValue>{{R"({ css: "#search" })", 9, 6}}));
  EXPECT_EQ(everything.dropped_passwords, 1u);
  EXPECT_EQ(script_of(everything).find("hunter2"), std::string::npos);
  const toml::table test = toml::parse(everything.test.text);
  EXPECT_EQ(everything.test.path, "tests/checkout.toml");
  EXPECT_EQ(test["spec"]["browser"]["viewport"]["width"].value<std::int64_t>(), 1280);
  EXPECT_EQ(test["spec"]["browser"]["startUrl"].value<std::string>(), "https://shop.example/");
  EXPECT_EQ(test["metadata"]["description"].value<std::string>(), "Imported from Chrome Recorder: Checkout everything");
  // Without an interval no Monitor file is produced.
  EXPECT_FALSE(everything.monitor);
}

// No text of a hostile recording turns into live code: every comment stays one line for the
// engine too, and the check finds none of the planted calls.
TEST(ConvertRecording, HostileTextsStayInTheirComments) {
  auto result = convert_recording(options(), recording("hostile"));
  ASSERT_TRUE(result);
  const std::string script = script_of(*result);
  // '\r', U+2028 and U+2029 are JavaScript line terminators. Any of them inside a "//" line would
  // end the comment early and turn the rest into code.
  for (const std::string& line : lines_of(script)) {
    if (!line.starts_with("//")) continue;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_EQ(line.find("\u2028"), std::string::npos) << line;
    EXPECT_EQ(line.find("\u2029"), std::string::npos) << line;
  }
  // No warning comes from the script check, and no fetch token appears, because text inside
  // comments is not tokenized.
  for (const std::string& warning : result->warnings) EXPECT_FALSE(warning.starts_with("script check")) << warning;
  auto tokens = ov::runner_check::tokenize(script);
  ASSERT_TRUE(tokens);
  for (const auto& token : *tokens) EXPECT_NE(token.text, "fetch");
}

TEST(ConvertRecording, SmallestRecording) {
  const json input = json::parse(R"({"steps": [
    {"type": "setViewport", "width": 1280, "height": 720},
    {"type": "navigate", "url": "https://shop.example/start",
     "assertedEvents": [{"type": "navigation", "url": "https://shop.example/start", "title": "Start"}]}
  ]})");
  auto result = convert_recording(options(), input);
  ASSERT_TRUE(result);
  // setViewport adds no script line. The step is named after the navigation title, and an empty
  // recording title still gets a quoted header.
  EXPECT_EQ(script_of(*result),
            "// Imported from Chrome Recorder: \"\"\n\napp.step(\"Start\");\n"
            "// TODO(import): recordings contain no assertions; name the main heading and assert what this test proves\n"
            "app.waitFor({ role: \"heading\" });\n");
  EXPECT_EQ(result->warnings.size(), 2u);
  const toml::table test = toml::parse(result->test.text);
  // With no recording title there is no description. The timeout defaults to "30s", and allowHosts
  // holds the one navigate host.
  EXPECT_FALSE(test["metadata"]["description"]);
  EXPECT_EQ(test["spec"]["timeout"].value<std::string>(), "30s");
  EXPECT_EQ(test["spec"]["browser"]["allowHosts"][0].value<std::string>(), "shop.example");
  EXPECT_EQ(test["spec"]["browser"]["allowHosts"].as_array()->size(), 1u);
}

TEST(ConvertRecording, StepsBeforeTheFirstNavigation) {
  const json input = json::parse(R"({"steps": [
    {"type": "navigate"},
    {"type": "click", "selectors": ["#a"], "target": "https://popup.example/x"},
    {"type": "click", "selectors": ["#b"]},
    {"type": "navigate", "url": "https://shop.example/", "target": "https://other.example/"},
    {"type": "navigate", "url": "https://shop.example/b"},
    {"type": "navigate", "url": "https://shop.example/b"},
    {"type": "navigate", "url": "https://shop.example/b"}
  ]})");
  auto result = convert_recording(options(), input);
  ASSERT_TRUE(result);
  const std::vector<std::string> lines = lines_of(script_of(*result));
  EXPECT_EQ(lines[1], "// TODO(import): {\"type\":\"navigate\"}");
  // A step with a target first waits for that page. A step without one waits for page 0.
  EXPECT_EQ(lines[3], "app.waitFor({ page: \"https://popup.example/x\" });");
  EXPECT_EQ(lines[4], "app.click({ css: \"#a\" });");
  EXPECT_EQ(lines[5], "app.waitFor({ page: 0 });");
  EXPECT_EQ(result->warnings[0], "step 1: navigate without url");
  EXPECT_EQ(result->warnings[2], "step 2: input before the first navigation");
  EXPECT_EQ(result->warnings[3].substr(0, 7), "the rec");
  const std::string script = script_of(*result);
  // A repeated navigate to the same URL gets a counted name, here (3) for its third occurrence.
  EXPECT_NE(script.find("app.step(\"shop.example/b (3)\");\napp.navigate("), std::string::npos) << script;
}

// Every URL of a recording is read as the URL Standard reads it: the hosts allowed, the page a
// step runs in (its origin form and path) and the name of a step without a title.
TEST(ConvertRecording, UrlsAreReadAsTheUrlStandardReadsThem) {
  struct Case {
    std::string url;
    std::string page;  // the page wait's display text
    std::string step;  // the name of a navigate step without a title
  };
  const Case cases[] = {
      // Current IDNA tables: a capital sharp s kept, a Georgian capital mapped.
      {"https://FAẞ.de/", "https://xn--fa-hia.de/", "xn--fa-hia.de/"},
      {"https://Ა.example/x", "https://xn--lod.example/x", "xn--lod.example/x"},
      // An ASCII "xn--" label is lower-cased, not refused.
      {"https://XN--A.example/", "https://xn--a.example/", "xn--a.example/"},
      // A file URL's drive letter is its path, and a file URL has no port.
      {"file://C:/x", "file://C:/x", "/C:/x"},
      {"file://h.example:80/p", "file://h.example:80/p", "file://h.example:80/p"},
      // Paths: dot segments resolved for every scheme, the percent-encode sets applied.
      {"foo:/a/../b", "foo:/a/../b", "/b"},
      {"non-special:x/\x01y", "non-special:x/\x01y", "x/%01y"},
      {"https://h.example/a^b", "https://h.example/a%5Eb", "h.example/a%5Eb"},
      {"sc://:12/", "sc://:12/", "sc://:12/"},
  };
  // Each case adds a click targeting its URL, which gives the page wait, and a navigate to it,
  // which gives the step name, after a start page on start.example.
  json steps = json::array({{{"type", "navigate"}, {"url", "https://start.example/"}}});
  for (const Case& c : cases) {
    steps.push_back({{"type", "click"}, {"selectors", {"#a"}}, {"target", c.url}});
    steps.push_back({{"type", "navigate"}, {"url", c.url}});
  }
  auto result = convert_recording(options(), json{{"steps", steps}});
  ASSERT_TRUE(result) << result.error().display();
  const std::string script = script_of(*result);
  for (const Case& c : cases) {
    EXPECT_NE(script.find("app.waitFor({ page: " + json(c.page).dump() + " });"), std::string::npos)
        << c.url << "\n"
        << script;
    EXPECT_NE(script.find("app.step(" + json(c.step).dump() + ");"), std::string::npos)
        << c.url << "\n"
        << script;
  }
  const toml::table test = toml::parse(result->test.text);
  std::vector<std::string> hosts;
  for (const auto& host : *test["spec"]["browser"]["allowHosts"].as_array()) {
    hosts.push_back(host.value_or(std::string()));
  }
  // Hosts come out sorted rather than in recording order. The file, foo, non-special and sc URLs
  // add no host of their own.
  EXPECT_EQ(hosts, (std::vector<std::string>{"h.example", "start.example", "xn--a.example",
                                             "xn--fa-hia.de", "xn--lod.example"}));
}

// An interval adds a Monitor file that points at the test by name. The default-selector warning
// comes last.
TEST(ConvertRecording, Monitor) {
  const json input = json::parse(R"({"steps": [{"type": "navigate", "url": "https://shop.example/"}]})");
  RecordingImportOptions o = options();
  o.interval = "5m";
  auto result = convert_recording(o, input);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->monitor);
  EXPECT_EQ(result->monitor->path, "monitors/checkout.toml");
  EXPECT_EQ(result->warnings.back(),
            "the monitor's selector defaults to matchLabels role=synthetic-runner: adjust it to the runners "
            "that should run the test");
  const toml::table monitor = toml::parse(result->monitor->text);
  EXPECT_EQ(monitor["spec"]["test"].value<std::string>(), "checkout");
  EXPECT_EQ(monitor["spec"]["interval"].value<std::string>(), "5m");
  EXPECT_EQ(monitor["spec"]["selector"]["matchLabels"]["role"].value<std::string>(), "synthetic-runner");

  // A null has no TOML form, so the TOML writer fails. The number 5 below passes the writer but
  // fails the loader's check.
  o.selector = json::parse(R"({"matchLabels": {"site": null}})");
  auto with_null = convert_recording(o, input);
  ASSERT_FALSE(with_null);
  EXPECT_EQ(with_null.error().display(), "invalid test: null has no TOML form");

  // A Monitor file the loader refuses fails the whole import with the loader's message.
  o.selector = json::parse(R"({"matchLabels": {"site": 5}})");
  auto refused = convert_recording(o, input);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, RecordingImportError::Kind::InvalidTest);
  EXPECT_EQ(refused.error().display(), "invalid test: spec: selector: matchLabels.site must be a string");
}

// An invalid name or a selector without an interval fails before the steps are read, so "{}" still
// reports the name. Recordings without a steps array report "no steps", and non-object steps are
// skipped when looking for a navigate.
TEST(ConvertRecording, Failures) {
  struct Case {
    RecordingImportOptions options;
    const char* recording;
    const char* error;
  };
  RecordingImportOptions selector_only = options();
  selector_only.selector = json::object();
  const Case cases[] = {
      {options("Login"), "{}", "invalid test: invalid test name \"Login\""},
      {options("a\tb"), "{}", "invalid test: invalid test name \"a\\tb\""},
      {selector_only, R"({"steps": [{"type": "navigate", "url": "https://a.example/"}]})",
       "invalid test: the selector is the monitor's; give an interval too"},
      {options(), "{}", "invalid recording: no steps"},
      {options(), "[]", "invalid recording: no steps"},
      {options(), R"({"steps": {}})", "invalid recording: no steps"},
      {options(), R"({"steps": []})", "invalid recording: the recording has no navigate step"},
      {options(), R"({"steps": [{"type": "click", "selectors": ["#a"]}, 7]})",
       "invalid recording: the recording has no navigate step"},
  };
  for (const Case& c : cases) {
    auto result = convert_recording(c.options, json::parse(c.recording));
    ASSERT_FALSE(result) << c.recording;
    EXPECT_EQ(result.error().display(), c.error);
  }
}

TEST(ConvertRecording, ChangeSteps) {
  struct Case {
    const char* step;
    const char* line;  // the line after the selector step's own comments
  };
  const Case cases[] = {
      {R"({"type": "change", "selectors": ["div > select#country"], "value": "NL"})",
       R"(app.select({ css: "div > select#country" }, "NL");)"},
      {R"({"type": "change", "selectors": [["xpath//html/body/select[2]"]], "value": "NL"})",
       R"(app.select({ xpath: "/html/body/select[2]" }, "NL");)"},
      {R"({"type": "change", "selectors": ["select option"], "value": "NL"})",
       R"(app.fill({ css: "select option" }, "NL");)"},
      {R"({"type": "change", "selectors": ["#pwd"], "value": "x"})",
       R"(app.fill({ css: "#pwd" }, app.secret("password"));)"},
      {R"({"type": "change", "selectors": ["#CONTRASEÑA"], "value": "x"})",
       R"(app.fill({ css: "#CONTRASEÑA" }, app.secret("password"));)"},
      {R"({"type": "change", "selectors": ["input[type=file]"], "value": "/home/u/ a.txt "})",
       R"(app.upload({ css: "input[type=file]" }, "a.txt");)"},
      {R"({"type": "change", "selectors": ["#f"], "value": "c:\\FAKEPATH\\b.png"})",
       R"(app.upload({ css: "#f" }, "b.png");)"},
      {R"({"type": "change", "selectors": ["#f"], "value": "C:\\fakepath\\"})",
       R"(// TODO(import): {"selectors":["#f"],"type":"change","value":"C:\\fakepath\\"})"},
      {R"({"type": "change", "selectors": ["#plain"]})", R"(app.fill({ css: "#plain" }, "");)"},
  };
  // Each step follows a navigate so the recording converts. The trailing "\n" makes the match
  // cover the whole line.
  for (const Case& c : cases) {
    const json input = json::parse(std::string(R"({"steps": [{"type": "navigate", "url": "https://a.example/"}, )") +
                                   c.step + "]}");
    auto result = convert_recording(options(), input);
    ASSERT_TRUE(result) << c.step;
    const std::string script = script_of(*result);
    EXPECT_NE(script.find(std::string(c.line) + "\n"), std::string::npos) << c.step << "\n" << script;
  }
}

}  // namespace
