/*
 * Tests how Beats configuration becomes layer instances, routes and secrets, at three levels:
 * single files through convert_file, the log-to-filestream rewrite through convert_log_input, and
 * whole layers through write_layer. The convert helper wraps one text as a BeatsConfigFile and
 * converts it under the route name that route_name derives from the kind and file name. It
 * collects the warnings next to the result. Most checks compare exact warning texts in their exact
 * order, so any change to a message's wording or position in the converter shows up here.
 */
#include "ov/elastic/convert.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ov/elastic/import_beats.hpp"

namespace ov::elastic {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;

// The outcome of one convert call: the file's result, which stays default-constructed when
// conversion fails, and the warnings in the order they were raised.
struct Converted {
  BeatsFileResult result;
  Strings warnings;
};

Converted convert(const std::string& text, BeatKind kind = BeatKind::filebeat, bool several = false,
                  const std::string& name = "filebeat.yml") {
  Converted c;
  BeatsConfigFile file{name, text, {}};
  auto result = convert_file(kind, file, several, route_name(kind, name), c.warnings);
  EXPECT_TRUE(result) << result.error().full_text();
  if (result) c.result = std::move(*result);
  return c;
}

// Collects an object's keys in iteration order. nlohmann::json keeps object keys sorted, which is
// why every expected instance list below is alphabetical rather than in input order.
Strings keys(const json& table) {
  Strings out;
  for (const auto& [k, v] : table.items()) out.push_back(k);
  return out;
}

// A single log input becomes one instance, named by its type and 1-based position (log-1). It is
// rewritten as a filestream that uses the output imported-filebeat. Each top-level setting that is
// not converted raises a warning, and the elasticsearch output becomes the route's output with its
// type added.
TEST(BeatsInputs, LogInputOutputAndLeftovers) {
  auto c = convert(
      "filebeat.inputs:\n- type: log\n  paths: [/var/log/*.log]\n"
      "output.elasticsearch.hosts: [es:9200]\nlogging.level: debug\nfields_under_root: true\n");
  EXPECT_EQ(keys(c.result.instances), Strings{"inputs.log-1"});
  EXPECT_EQ(c.result.instances["inputs.log-1"],
            (json{{"options",
                   {{"type", "filestream"},
                    {"use_output", "imported-filebeat"},
                    {"streams", json::array({{{"id", "filestream-log-1"}, {"paths", {"/var/log/*.log"}}}})}}}}));
  // The leftover top-level keys are reported first, in key order (fields_under_root before
  // logging.level), and the input's own warning comes after them.
  EXPECT_EQ(c.warnings,
            (Strings{"filebeat.yml: fields_under_root is not imported", "filebeat.yml: logging.level is not imported",
                     "filebeat.yml: input log-1: log converted to filestream; files are read again from the start "
                     "unless their state is migrated"}));
  ASSERT_TRUE(c.result.route);
  EXPECT_EQ(c.result.route->output, (json{{"hosts", {"es:9200"}}, {"type", "elasticsearch"}}));
}

// An instance name is the slug of id when id is given, else the type plus the position. "My
// Input!" at position 1, "my input" at 3 and the log input at 8 all slug to my-input, and the last
// of them is the one kept. A numeric id is not used (udp at position 4 is udp-4). A non-table
// entry is skipped with a warning. Only the boolean false disables an input: the string 'false' at
// position 5 stays as tcp-5, while position 6 is dropped.
TEST(BeatsInputs, NamesPositionsAndDisabling) {
  auto c = convert(
      "filebeat.inputs:\n"
      "- {type: tcp, id: My Input!}\n"
      "- just text\n"
      "- {type: tcp, id: my input}\n"
      "- {type: udp, id: 5, name: named}\n"
      "- {type: tcp, enabled: 'false'}\n"
      "- {type: tcp, enabled: false}\n"
      "- {type: redis, index: x}\n"
      "- {type: log, id: My Input!}\n");
  EXPECT_EQ(keys(c.result.instances), (Strings{"inputs.my-input", "inputs.redis-7", "inputs.tcp-5", "inputs.udp-4"}));
  // The surviving my-input is the log input from position 8, converted, so its stream id carries
  // the filestream- prefix.
  EXPECT_EQ(c.result.instances["inputs.my-input"]["options"]["streams"][0]["id"], "filestream-my-input");
  EXPECT_EQ(c.result.instances["inputs.udp-4"]["options"]["streams"][0]["name"], "named");
  // The missing-output warning comes first, then the per-input warnings in input order. The redis
  // input gets two: one because index is dropped, one because its type is kept unconverted.
  EXPECT_EQ(c.warnings,
            (Strings{"filebeat.yml: no output imported; attach a route to the layer",
                     "filebeat.yml: input 2 is not a table; skipped",
                     "filebeat.yml: input tcp-6 is disabled; not imported",
                     "filebeat.yml: input redis-7: index is not imported: Elastic Agent writes data streams",
                     "filebeat.yml: input redis-7: input type redis kept as is; Elastic Agent may not run it",
                     "filebeat.yml: input my-input: log converted to filestream; files are read again from the "
                     "start unless their state is migrated"}));
}

// Top-level fields and tags become an add_fields processor (target fields) and an add_tags
// processor, placed before the file's own processors on the input. Winlogbeat event logs become
// instances named by the slug of their name, with stream ids prefixed winlog- and the type key
// left out; filebeat.inputs in a winlogbeat file is reported as not imported. Modules and the
// config paths for modules and inputs are only reported.
TEST(BeatsInputs, ProcessorsWinlogbeatAndModules) {
  auto fields = convert("fields: {env: prod}\ntags: [a]\nprocessors: [{drop_fields: {fields: [x]}}]\n"
                        "filebeat.inputs: [{type: tcp}]\n");
  EXPECT_EQ(fields.result.instances["inputs.tcp-1"]["options"]["processors"],
            (json::array({{{"add_fields", {{"fields", {{"env", "prod"}}}, {"target", "fields"}}}},
                          {{"add_tags", {{"tags", {"a"}}}}},
                          {{"drop_fields", {{"fields", {"x"}}}}}})));
  auto win = convert("winlogbeat.event_logs: [{name: Application}, {name: Security, type: x}]\n"
                     "filebeat.inputs: [{type: tcp}]\n",
                     BeatKind::winlogbeat, false, "winlogbeat.yml");
  EXPECT_EQ(keys(win.result.instances), (Strings{"inputs.application", "inputs.security"}));
  EXPECT_EQ(win.result.instances["inputs.security"]["options"]["streams"][0],
            (json{{"id", "winlog-security"}, {"name", "Security"}}));
  EXPECT_EQ(win.warnings[1], "winlogbeat.yml: filebeat.inputs is not imported");
  auto modules = convert("filebeat.modules: [{module: system}, {module: nginx}]\n"
                         "filebeat.config.modules.path: ${path.config}/modules.d/*.yml\n"
                         "filebeat.config.inputs: {path: '${path.config}/in.d/*.yml'}\n"
                         "filebeat.inputs: [{type: tcp}]\n");
  // The config.inputs path keeps ${path.config} unexpanded. The config.modules path is reported
  // after the named modules, in the same words as a module.
  EXPECT_EQ(modules.warnings,
            (Strings{"filebeat.yml: no output imported; attach a route to the layer",
                     "filebeat.yml: filebeat.config.inputs (${path.config}/in.d/*.yml) are not imported; import "
                     "the directory",
                     "filebeat.yml: module system needs its Elastic integration package; not imported",
                     "filebeat.yml: module nginx needs its Elastic integration package; not imported",
                     "filebeat.yml: module ${path.config}/modules.d/*.yml needs its Elastic integration package; "
                     "not imported"}));
}

// Each case appends one tcp input to an output section, then checks the leading warnings, the
// secrets created and the route output. A password or passphrase, whether it is an environment
// reference or plain text, becomes a secretRef. The secret's name is imported_ plus the file stem
// plus the key path joined with underscores. Of several enabled outputs only elasticsearch is
// taken. A disabled elasticsearch lets kafka through, and an output that is not an Elastic Agent
// output leaves no route at all.
TEST(BeatsOutputs, RoutesAndCredentials) {
  struct Case {
    std::string output;
    std::string route;  // JSON text; null: no route
    Strings warnings;
    Strings secrets;
  } cases[] = {
      {"output.elasticsearch: {hosts: [h], username: u, index: i, password: '${ES_PWD}'}",
       R"({"hosts": ["h"], "password": {"secretRef": "imported_filebeat_password"}, "type": "elasticsearch",
           "username": "u"})",
       {"filebeat.yml: output.elasticsearch.index is not imported: Elastic Agent writes data streams",
        "filebeat.yml: output.elasticsearch.password (a keystore or environment reference) is now Secret "
        "imported_filebeat_password: set its value"},
       {"imported_filebeat_password"}},
      {"output.logstash: {hosts: [l], password: '$'}\noutput.elasticsearch: {hosts: [e], ilm: {enabled: true}}",
       R"({"hosts": ["e"], "type": "elasticsearch"})",
       {"filebeat.yml: 2 enabled outputs; only elasticsearch is imported",
        "filebeat.yml: output.elasticsearch.ilm is not imported: Elastic Agent writes data streams"},
       {}},
      {"output.elasticsearch: {enabled: false}\noutput.kafka: {ssl: {key_passphrase: clear}}",
       R"({"ssl": {"key_passphrase": {"secretRef": "imported_filebeat_ssl_key_passphrase"}}, "type": "kafka"})",
       {"filebeat.yml: output.kafka.ssl.key_passphrase (a value in the file) is now Secret "
        "imported_filebeat_ssl_key_passphrase: set its value"},
       {"imported_filebeat_ssl_key_passphrase"}},
      {"output.redis: {hosts: [r]}",
       "null",
       {"filebeat.yml: output.redis is not an Elastic Agent output; not imported",
        "filebeat.yml: no output imported; attach a route to the layer"},
       {}},
      {"x: 1", "null", {"filebeat.yml: no output imported; attach a route to the layer"}, {}},
  };
  for (const Case& c : cases) {
    auto converted = convert(c.output + "\nfilebeat.inputs: [{type: tcp}]\n");
    // Only the leading warnings are compared, as many as the case lists; any warnings from the tcp
    // input come after them.
    Strings warnings(converted.warnings.begin(),
                     converted.warnings.begin() + static_cast<std::ptrdiff_t>(c.warnings.size()));
    EXPECT_EQ(warnings, c.warnings) << c.output;
    EXPECT_EQ(converted.result.secrets, c.secrets) << c.output;
    const json route = json::parse(c.route);
    if (route.is_null()) {
      EXPECT_FALSE(converted.result.route) << c.output;
    } else {
      ASSERT_TRUE(converted.result.route) << c.output;
      EXPECT_EQ(converted.result.route->output, route) << c.output;
    }
    // The kafka case's plain-text passphrase "clear" must appear nowhere in the instances.
    EXPECT_EQ(converted.result.instances.dump().find("clear"), std::string::npos);
  }
}

// convert_log_input moves log settings to their filestream places. json becomes an ndjson parser,
// with target "" when keys_under_root is true. multiline becomes a pattern-type parser placed
// after it. close_inactive and close_eof go under close, recursive_glob.enabled and scan_frequency
// go under prospector.scanner, and backoff and max_backoff go under backoff. Options with no
// equivalent raise a warning and are dropped, while unknown ones are kept with a warning. The
// log-to-filestream notice comes first.
TEST(BeatsLogInput, SettingsMoveIntoFilestreamForm) {
  Strings warnings;
  const json stream = convert_log_input(
      "L",
      json{{"paths", {"/p"}},
           {"json", {{"keys_under_root", true}, {"add_error_key", true}, {"message_key", "log"}, {"extra", 1}}},
           {"multiline", {{"pattern", "^a"}, {"negate", true}, {"match", "after"}, {"odd", 1}}},
           {"close_inactive", "5m"},
           {"close_eof", true},
           {"recursive_glob", {{"enabled", false}}},
           {"backoff", "1s"},
           {"max_backoff", "10s"},
           {"backoff_factor", 2},
           {"tail_files", false},
           {"scan_frequency", "10s"},
           {"harvester_limit", 3},
           {"name", "n"}},
      warnings);
  EXPECT_EQ(stream, json::parse(R"({
    "paths": ["/p"],
    "parsers": [{"ndjson": {"add_error_key": true, "message_key": "log", "target": ""}},
                {"multiline": {"match": "after", "negate": true, "pattern": "^a", "type": "pattern"}}],
    "close": {"on_state_change": {"inactive": "5m"}, "reader": {"on_eof": true}},
    "prospector": {"scanner": {"recursive_glob": false, "check_interval": "10s"}},
    "backoff": {"init": "1s", "max": "10s"},
    "harvester_limit": 3,
    "name": "n"})"));
  EXPECT_EQ(warnings,
            (Strings{"L: log converted to filestream; files are read again from the start unless their state is migrated",
                     "L: json.extra has no ndjson parser equivalent; not imported",
                     "L: multiline.odd has no multiline parser equivalent; not imported",
                     "L: backoff_factor has no filestream equivalent; not imported",
                     "L: name is not a known log option; kept as is, check it"}));
  // The string "true" for keys_under_root is not the boolean, so the parser gets target json.
  // tail_files true raises a warning, whereas tail_files false above did not.
  Strings quoted;
  EXPECT_EQ(convert_log_input("L", json{{"json", {{"keys_under_root", "true"}}}, {"tail_files", true}}, quoted)["parsers"][0],
            (json{{"ndjson", {{"target", "json"}}}}));
  EXPECT_EQ(quoted.back(), "L: tail_files has no filestream equivalent (ignore_inactive comes closest); not imported");
}

// A long key or input id above many values: every warning shows it cut as a literal in a message,
// so the warnings grow with the values, not with the values times the key (a 28 KB file printed
// 16 MB of them).
TEST(BeatsWarnings, ALongKeyOrInputIdAboveManyValuesIsCutInEachWarning) {
  // Two shapes. wide is an explicit 20,000-character key over 2000 child settings, each reported
  // as not imported. long_id is a log input with that key as its id over 2000 unknown options.
  const std::string key(20'000, 'k');
  std::string wide = "? " + key + "\n:\n";
  for (int i = 0; i < 2000; ++i) wide += "  s" + std::to_string(i) + ": 1\n";
  std::string long_id = "filebeat.inputs:\n- type: log\n  id: " + key + "\n";
  for (int i = 0; i < 2000; ++i) long_id += "  o" + std::to_string(i) + ": 1\n";
  for (const std::string& text : {wide, long_id}) {
    const Converted c = convert(text);
    ASSERT_GE(c.warnings.size(), 2000u);
    std::size_t size = 0;
    for (const std::string& warning : c.warnings) {
      size += warning.size();
      ASSERT_LE(warning.size(), 300u) << warning.substr(0, 300);
    }
    // Without cutting, 2000 warnings each carrying the 20,000-byte key would come to about
    // 40,000,000 bytes; the bound here is 20 times the input's size, with at most 300 bytes per
    // warning.
    EXPECT_LE(size, 20 * text.size()) << size << " bytes of warnings for " << text.size();
  }
  // Each path key.sN is cut to its first 100 characters plus an ellipsis. That leaves only k's, so
  // all 2000 warnings for wide are the very same text.
  const Strings warnings = convert(wide).warnings;
  EXPECT_EQ(std::ranges::count(warnings, "filebeat.yml: " + std::string(100, 'k') + "\u2026 is not imported"),
            2000);
}

// write_layer prefixes each instance with its file's stem, so a.yaml and a.yml both yield
// inputs.a-tcp-1, and the later file's instance is kept with a warning. Their routes and secrets
// are told apart by the suffixes -2 and _2, and the kept instance uses imported-a-2. The layer
// path is named by the host, and source lists the file names joined by ", ".
TEST(BeatsLayer, RoutesSecretsAndClashingFiles) {
  const std::vector<BeatsConfigFile> files = {
      {"a.yaml", "filebeat.inputs: [{type: tcp}]\noutput.logstash: {hosts: [l], password: p}\n", {}},
      {"a.yml", "filebeat.inputs: [{type: tcp}]\noutput.logstash: {hosts: [m], password: q}\n", {}},
      {"b.yml", "filebeat.inputs: [{type: udp}]\n", {}},
  };
  import::ImportOptions options;
  options.selector = json{{"matchLabels", {{"env", "prod"}}}};
  auto layer = write_layer(BeatKind::filebeat, "host1", files, options);
  ASSERT_TRUE(layer) << layer.error().full_text();
  EXPECT_EQ(layer->path, "layers/imported/host1.toml");
  EXPECT_EQ(layer->source, "a.yaml, a.yml, b.yml");
  EXPECT_EQ(layer->instances, (Strings{"inputs.a-tcp-1", "inputs.b-udp-1"}));
  Strings extra;
  for (const auto& [path, text] : layer->files) extra.push_back(path);
  EXPECT_EQ(extra, (Strings{"routes/imported-a.toml", "routes/imported-a-2.toml",
                            "secrets/imported_a_password.toml", "secrets/imported_a_2_password.toml"}));
  EXPECT_EQ(layer->secrets, (Strings{"imported_a_password", "imported_a_2_password"}));
  EXPECT_NE(std::find(layer->warnings.begin(), layer->warnings.end(),
                      "a.yml: inputs.a-tcp-1 appears twice; the later one is kept"),
            layer->warnings.end());
  EXPECT_NE(layer->text.find("use_output = \"imported-a-2\""), std::string::npos) << layer->text;
  // files[2] is secrets/imported_a_password.toml in the order checked above; it carries the
  // selector from options.
  EXPECT_NE(layer->files[2].second.find("env = \"prod\""), std::string::npos) << layer->files[2].second;
  // The plain password p from a.yaml must appear in none of the extra files.
  for (const auto& [path, text] : layer->files) EXPECT_EQ(text.find("= \"p\""), std::string::npos);
  // A file whose only input is disabled leaves nothing to import, so write_layer fails, naming the
  // host, rather than writing an empty layer.
  const std::vector<BeatsConfigFile> disabled = {{"f.yml", "filebeat.inputs: [{type: tcp, enabled: false}]\n", {}}};
  auto none = write_layer(BeatKind::filebeat, "h", disabled, import::ImportOptions{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_text(), "h: no inputs to import");
}

// A number no layer holds as written ends the import at its place, in a configuration file or an
// input file it names, whatever part of the file it stands in.
TEST(BeatsLayer, NumbersALayerCannotHoldAreRefusedWhereTheyStand) {
  // The expected errors end with these texts from import, so only the place, the path and the
  // literal are spelled out in each case.
  const std::string range(import::kOutsideI64), overflow(import::kFloatOverflow),
      non_finite(import::kNonFinite);
  // Each case puts an unholdable number in a different place: an input, an output, an event log,
  // an input file named by config.inputs, or a tagged float. The error names the file and the line
  // and column, quotes dotted keys in the path and repeats the literal as written, such as -.INF
  // or the underscored integer. For the input file, the path starts at its root list as [0].
  struct Case {
    BeatKind kind;
    BeatsConfigFile file;
    std::string want;
  } cases[] = {
      {BeatKind::filebeat, {"filebeat.yml", "filebeat.inputs:\n- type: tcp\n  max_message_size: 18446744073709551616\n", {}},
       "filebeat.yml: line 3, column 21: \"filebeat.inputs\"[0].max_message_size = 18446744073709551616 cannot be "
       "imported: " + range},
      {BeatKind::filebeat,
       {"filebeat.yml", "output.elasticsearch:\n  bulk_max_size: 9223372036854775808\nfilebeat.inputs: [{type: tcp}]\n", {}},
       "filebeat.yml: line 2, column 18: \"output.elasticsearch\".bulk_max_size = 9223372036854775808 cannot be "
       "imported: " + range},
      {BeatKind::filebeat, {"filebeat.yml", "filebeat.inputs:\n- {type: tcp, timeout: -1.0e400}\n", {}},
       "filebeat.yml: line 2, column 24: \"filebeat.inputs\"[0].timeout = -1.0e400 cannot be imported: " + overflow},
      {BeatKind::winlogbeat,
       {"winlogbeat.yml", "winlogbeat.event_logs:\n  - name: Application\n    ignore_older: .inf\n", {}},
       "winlogbeat.yml: line 3, column 19: \"winlogbeat.event_logs\"[0].ignore_older = .inf cannot be imported: " +
           non_finite},
      {BeatKind::filebeat,
       {"filebeat.yml", "filebeat.config.inputs: {path: inputs.d/*.yml}\n", {{"inputs.d/a.yml", "- type: tcp\n  port: -.INF\n"}}},
       "inputs.d/a.yml: line 2, column 9: [0].port = -.INF cannot be imported: " + non_finite},
      {BeatKind::filebeat, {"filebeat.yml", "filebeat.inputs:\n- {type: tcp, timeout: !!float 1e400}\n", {}},
       "filebeat.yml: line 2, column 24: \"filebeat.inputs\"[0].timeout = 1e400 cannot be imported: " + overflow},
      {BeatKind::winlogbeat,
       {"winlogbeat.yml", "\xEF\xBB\xBF" "winlogbeat.event_logs:\n  - name: Application\n    batch_read_size: 99_999_999_999_999_999_999\n", {}},
       "winlogbeat.yml: line 3, column 22: \"winlogbeat.event_logs\"[0].batch_read_size = 99_999_999_999_999_999_999 "
       "cannot be imported: " + range},
  };
  for (const Case& c : cases) {
    // std::span(&c.file, 1) passes the case's single file as a one-element range.
    auto layer = write_layer(c.kind, "host", std::span(&c.file, 1), import::ImportOptions{});
    ASSERT_FALSE(layer) << c.file.text;
    EXPECT_EQ(layer.error().full_text(), c.want);
  }
  // Edge values that do fit: the int64 limits, negative zero, very large and very small floats, a
  // tagged float and an underscored integer. They come out in TOML as 5.0, 1e300, 5e-324, -0.0 and
  // 1000, and the keys are written sorted.
  const BeatsConfigFile exact{"filebeat.yml",
                              "filebeat.inputs:\n- {type: tcp, big: 9223372036854775807, small: -9223372036854775808, "
                              "zero: -0.0, huge: 1.0e300, tiny: 5.0e-324, float: !!float 5, thousand: 1_000}\n",
                              {}};
  auto layer = write_layer(BeatKind::filebeat, "host", std::span(&exact, 1), import::ImportOptions{});
  ASSERT_TRUE(layer) << layer.error().full_text();
  EXPECT_TRUE(layer->text.ends_with("big = 9223372036854775807\nfloat = 5.0\nhuge = 1e300\nid = \"tcp-tcp-1\"\n"
                                     "small = -9223372036854775808\nthousand = 1000\ntiny = 5e-324\nzero = -0.0\n"))
      << layer->text;
}

}  // namespace
}  // namespace ov::elastic
