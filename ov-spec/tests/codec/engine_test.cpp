// The reading discipline shared by every record: paths, key matching, value naming, lists,
// tables, enumerations and the positional form.

#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

using spec::Alert;
using spec::ForEach;
using spec::Param;
using spec::Table;
using spec::TestBrowser;
using spec::TestCookie;
using spec::Use;
using spec::UseDefaults;
using spec::Viewport;
using spec::Workload;

// Keys are joined with dots and indexes are bracketed without a dot. Variant segments print like
// keys, unnamed ones as "?", and key text prints as written. So a dotted key looks like two keys,
// an empty key leaves "attrs." or "", and only an empty path prints ".".
TEST(ErrorPath, PrintsKeysIndexesAndUnnamedSegments) {
  using K = PathSegment::Kind;
  struct Case {
    ErrorPath path;
    std::string_view want;
  };
  const Case cases[] = {
      {{}, "."},
      {{{K::key, 0, "browser"}, {K::key, 0, "cookies"}, {K::index, 1, ""}, {K::key, 0, "name"}},
       "browser.cookies[1].name"},
      {{{K::index, 1, ""}}, "[1]"},
      {{{K::index, 0, ""}, {K::index, 1, ""}}, "[0][1]"},
      {{{K::key, 0, "hostTag"}, {K::variant, 0, "lowercase"}}, "hostTag.lowercase"},
      {{{K::key, 0, "attrs"}, {K::key, 0, "a.b"}}, "attrs.a.b"},
      {{{K::key, 0, "attrs"}, {K::key, 0, ""}}, "attrs."},
      {{{K::key, 0, ""}}, ""},
      {{{K::key, 0, "labels"}, {K::unnamed, 0, ""}}, "labels.?"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_error_path(c.path), c.want);
}

// text() prefixes "path: " unless the path prints as ".". This covers both the empty path and a
// single key named "."; an empty key prints "" and so gives ": m".
TEST(ErrorPath, TextDropsAPathThatPrintsAsADot) {
  EXPECT_EQ((SpecReadError{{}, "missing field `test`"}.text()), "missing field `test`");
  EXPECT_EQ((SpecReadError{{{PathSegment::Kind::key, 0, "."}}, "m"}.text()), "m");
  EXPECT_EQ((SpecReadError{{{PathSegment::Kind::key, 0, ""}}, "m"}.text()), ": m");
  EXPECT_EQ((SpecReadError{{{PathSegment::Kind::key, 0, "web"}}, "m"}.text()), "web: m");
}

// One name is backticked, two are joined with "or", and three or more become "one of" with commas.
TEST(ExpectedNames, OneTwoOrMany) {
  const std::string_view one[] = {"a"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(format_expected_names(one), "`a`");
  EXPECT_EQ(format_expected_names(two), "`a` or `b`");
  EXPECT_EQ(format_expected_names(three), "one of `a`, `b`, `c`");
}

// Only the first record call is kept, so the shorter stages path and the unrelated key recorded
// later do not replace stages[1].name.
TEST(PathTracker, TheFirstRecordedPathWins) {
  detail::PathTracker tracker;
  const detail::PathLink root;
  const auto stages = root.key("stages");
  const auto first = stages.index(1);
  // A transparent link adds no segment of its own, so name prints directly after first's index.
  const detail::PathLink optional{detail::PathLink::Kind::transparent, &first, {}, 0};
  const auto name = optional.key("name");
  tracker.record(name);
  tracker.record(stages);
  tracker.record(root.key("other"));
  EXPECT_EQ(format_error_path(tracker.take()), "stages[1].name");
}

// match_record_key returns the index of the exact match. A case difference fails, and the message
// lists the declared keys by the one/two/many rule, or says there are none. identify_variant works
// the same way with variant wording, and trailing spaces count.
TEST(Identifiers, KeysAndVariantsMatchExactly) {
  const std::string_view keys[] = {"startUrl", "timezone"};
  EXPECT_EQ(match_record_key(keys, "timezone"), 1u);
  EXPECT_EQ(match_record_key(keys, "timeZone").error(),
            "unknown field `timeZone`, expected `startUrl` or `timezone`");
  EXPECT_EQ(match_record_key({}, "x").error(), "unknown field `x`, there are no fields");
  // Keys and texts stand in the message as written: no quoting, no escaping.
  EXPECT_EQ(undeclared_key_error("a`b\n ", keys),
            "unknown field `a`b\n `, expected `startUrl` or `timezone`");
  const std::string_view kinds[] = {"webhook"};
  EXPECT_EQ(identify_variant(kinds, "webhook"), 0u);
  EXPECT_EQ(identify_variant(kinds, "Webhook ").error(),
            "unknown variant `Webhook `, expected `webhook`");
  EXPECT_EQ(identify_variant({}, "x").error(), "unknown variant `x`, there are no variants");

  // key_list gives Window's keys in declared order. Its "timeZone" is spelled differently from the
  // browser's "timezone".
  const auto window = key_list(std::type_identity<spec::Window>{});
  EXPECT_EQ(std::vector<std::string_view>(window.begin(), window.end()),
            (std::vector<std::string_view>{"days", "from", "to", "timeZone"}));
}

// Each kind is named with its value in backticks, and tables and arrays are named without content.
// Integral floats get ".0", and 1e16 and above print with a '+' exponent. From 1e-6 down they take
// exponent form while 0.00001 stays plain, unlike write_float, which writes 1e-5. Strings are
// double-quoted with backslash escapes.
TEST(ValueNames, NameEachKindAsMessagesShowIt) {
  struct Case {
    json value;
    std::string_view want;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {5, "integer `5`"},
      {json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {-7, "integer `-7`"},
      {0.5, "floating point `0.5`"},
      {100.0, "floating point `100.0`"},
      {1e16, "floating point `1e+16`"},
      {1.5e16, "floating point `1.5e+16`"},
      {1e15, "floating point `1000000000000000.0`"},
      {0.000001, "floating point `1e-6`"},
      {0.00001, "floating point `0.00001`"},
      {2.5e-7, "floating point `2.5e-7`"},
      {-2.5, "floating point `-2.5`"},
      {0.0, "floating point `0.0`"},
      {"a\"b\n", "string \"a\\\"b\\n\""},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::name_value(c.value), c.want) << c.value.dump();
}

// Field readers and values, reached through records that hold each field type.
TEST(FieldReaders, AcceptAndRefuseByKind) {
  // Required text refuses null, while optional text treats null as absent. An empty string is
  // accepted. u32 takes 0 to 4294967295 and u16 up to 65535, and both refuse floats, even 3.0.
  // Entries of a table are checked one by one and reported at their own key (tags.team), and list
  // entries at their index (values[2]).
  const FailRow rows[] = {
      // text
      {outcome<Use>, R"({"template": 5})", "template",
       "invalid type: integer `5`, expected a string"},
      {outcome<Use>, R"({"template": null})", "template", "invalid type: null, expected a string"},
      {outcome<Use>, R"({"template": ""})", "ok", ""},
      // optional text: null is absent
      {outcome<Use>, R"({"template": "t", "notes": null})", "ok", ""},
      {outcome<Use>, R"({"template": "t", "notes": true})", "notes",
       "invalid type: boolean `true`, expected a string"},
      // boolean
      {outcome<Viewport>, R"({"width": 1, "height": 1, "mobile": 1})", "mobile",
       "invalid type: integer `1`, expected a boolean"},
      // u32
      {outcome<Workload>, R"({"connector":"c","agentKind":"vector","version":"1","replicas":-1})",
       "replicas", "invalid value: integer `-1`, expected u32"},
      {outcome<Workload>,
       R"({"connector":"c","agentKind":"vector","version":"1","replicas":4294967296})", "replicas",
       "invalid value: integer `4294967296`, expected u32"},
      {outcome<Workload>,
       R"({"connector":"c","agentKind":"vector","version":"1","replicas":4294967295})", "ok", ""},
      {outcome<Workload>, R"({"connector":"c","agentKind":"vector","version":"1","replicas":3.0})",
       "replicas", "invalid type: floating point `3.0`, expected u32"},
      {outcome<Workload>, R"({"connector":"c","agentKind":"vector","version":"1","replicas":true})",
       "replicas", "invalid type: boolean `true`, expected u32"},
      {outcome<Workload>,
       R"({"connector":"c","agentKind":"vector","version":"1","maxUnavailable":"25%"})",
       "maxUnavailable", "invalid type: string \"25%\", expected u32"},
      // u16
      {outcome<Workload>,
       R"({"connector":"c","agentKind":"vector","version":"1","ports":[{"name":"p","port":70000}]})",
       "ports[0].port", "invalid value: integer `70000`, expected u16"},
      {outcome<Workload>,
       R"({"connector":"c","agentKind":"vector","version":"1","ports":[{"name":"p","port":65535}]})",
       "ok", ""},
      {outcome<Workload>,
       R"({"connector":"c","agentKind":"vector","version":"1","ports":[{"name":"p","port":1.5}]})",
       "ports[0].port", "invalid type: floating point `1.5`, expected u16"},
      // f64
      {outcome<spec::Geolocation>, R"({"latitude": "n", "longitude": 1})", "latitude",
       "invalid type: string \"n\", expected f64"},
      // table of free values
      {outcome<Use>, R"({"template": "t", "with": "x"})", "with",
       "invalid type: string \"x\", expected a map"},
      // a table value of the wrong kind is reported at its key
      {outcome<Use>, R"({"template": "t", "tags": {"team": 5}})", "tags.team",
       "invalid type: integer `5`, expected a string"},
      // list
      {outcome<Param>, R"({"type": "string", "values": "a"})", "values",
       "invalid type: string \"a\", expected a sequence"},
      {outcome<Param>, R"({"type": "string", "values": {}})", "values",
       "invalid type: map, expected a sequence"},
      {outcome<Param>, R"({"type": "string", "values": ["a", "b", 1, 2]})", "values[2]",
       "invalid type: integer `1`, expected a string"},
      {outcome<UseDefaults>, R"({"tags": ["a"]})", "tags",
       "invalid type: sequence, expected a map"},
      // ParamText
      {outcome<TestCookie>, R"({"name": "n", "value": 5})", "value",
       R"(expected a string or { param = "<name>", format = "…{}…" })"},
  };
  run_fail_rows(rows);
}

// Integers are accepted for f64 fields. Free values under with keep their json kinds: 5 unsigned,
// -5 signed, 5.0 float, and nested arrays and tables as given. A null default reads as absent.
TEST(FieldReaders, IntegersReadAsFloatsAndFreeValuesKeepTheirKinds) {
  const auto geo = read_ok<spec::Geolocation>(R"({"latitude": 52, "longitude": -7})");
  EXPECT_EQ(geo.latitude, 52.0);
  EXPECT_EQ(geo.longitude, -7.0);

  const auto use = read_ok<Use>(
      R"({"template": "t", "with": {"i": 5, "f": 5.0, "n": -5, "s": "x", "l": [[1, [2]], {"a": 1.5}]}})");
  EXPECT_TRUE(use.with.at("i").is_number_unsigned());
  EXPECT_TRUE(use.with.at("f").is_number_float());
  EXPECT_TRUE(use.with.at("n").is_number_integer());
  EXPECT_EQ(use.with.at("l").dump(), R"([[1,[2]],{"a":1.5}])");

  const auto param = read_ok<Param>(R"({"type": "list", "default": null})");
  EXPECT_FALSE(param.default_value.has_value());
}

// The path ends at the undeclared key, the message lists every declared field, and matching is
// exact, so "" and "user " fail. Members are taken in byte order: "Zone" (0x5A) comes before
// "startUrl" and is reported, while "zone" comes after "timezone", whose bad value is reported
// first. An undeclared key is reported before a missing required one, and a bad value that sorts
// earlier wins over it.
TEST(RecordKeys, UndeclaredKeysEndThePathAndListTheFields) {
  const FailRow rows[] = {
      {outcome<TestBrowser>, R"({"StartUrl": "x"})", "StartUrl",
       "unknown field `StartUrl`, expected one of `startUrl`, `allowHosts`, `viewport`, `locale`, "
       "`timezone`, `colorScheme`, `permissions`, `geolocation`, `cookies`, `httpAuth`"},
      {outcome<spec::TestHttpAuth>, R"({"": 1})", "",
       "unknown field ``, expected one of `user`, `password`, `hosts`"},
      {outcome<spec::TestHttpAuth>, R"({"user ": 1})", "user ",
       "unknown field `user `, expected one of `user`, `password`, `hosts`"},
      {outcome<spec::WorkloadFieldRef>, R"({"path": "x"})", "path",
       "unknown field `path`, expected `fieldPath`"},
      {outcome<spec::WorkloadResourceFieldRef>, R"({"path": "x"})", "path",
       "unknown field `path`, expected `resource` or `divisor`"},
      {outcome<UseDefaults>, R"({"Tags": {}})", "Tags",
       "unknown field `Tags`, expected `tags` or `alertLabels`"},
      // Members are taken in byte order: "Zone" sorts before "timezone", "zone" after.
      {outcome<TestBrowser>, R"({"startUrl": "u", "timezone": 5, "Zone": 1})", "Zone",
       "unknown field `Zone`, expected one of `startUrl`, `allowHosts`, `viewport`, `locale`, "
       "`timezone`, `colorScheme`, `permissions`, `geolocation`, `cookies`, `httpAuth`"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "timezone": 5, "zone": 1})", "timezone",
       R"(expected a string or { param = "<name>", format = "…{}…" })"},
      // An undeclared key wins over a missing required key.
      {outcome<ForEach>, R"({"zz": "x"})", "zz", "unknown field `zz`, expected `param` or `tag`"},
      // A bad value that sorts first wins over an undeclared key.
      {outcome<Param>, R"({"type": "string", "alert": 1, "zz": 1})", "alert",
       "invalid type: integer `1`, expected a boolean"},
  };
  run_fail_rows(rows);
}

// A missing field is reported at the record's own path, the first one in declaration order. A
// non-table names the expected struct, and null for an optional record is absent. Members are read
// before required keys are looked for, so viewport's missing width, or the earlier-sorting bad
// cookies, are reported rather than the missing startUrl.
TEST(RecordReads, MissingFieldsAndWrongKindsAtTheRecordsPath) {
  const FailRow rows[] = {
      {outcome<ForEach>, R"({"tag": "x"})", ".", "missing field `param`"},
      {outcome<Alert>, R"({"expr": "x"})", ".", "missing field `window`"},
      {outcome<Alert>, R"({"expr": "x", "window": "5m"})", ".", "missing field `for`"},
      {outcome<ForEach>, R"("x")", ".", "invalid type: string \"x\", expected struct ForEach"},
      {outcome<UseDefaults>, "5", ".", "invalid type: integer `5`, expected struct UseDefaults"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "viewport": null})", "ok", ""},
      {outcome<TestBrowser>, R"({"startUrl": "u", "viewport": 5})", "viewport",
       "invalid type: integer `5`, expected struct Viewport"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "viewport": {"width": 1}})", "viewport",
       "missing field `height`"},
      // Members are read before required keys are looked for.
      {outcome<TestBrowser>, R"({"viewport": {}})", "viewport", "missing field `width`"},
      {outcome<TestBrowser>, R"({"viewport": "a", "cookies": "b"})", "cookies",
       "invalid type: string \"b\", expected a sequence"},
      {outcome<TestBrowser>,
       R"({"startUrl": "u", "cookies": [{"name": "a", "value": "v"}, {"name": 5}]})",
       "cookies[1].name", "invalid type: integer `5`, expected a string"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "cookies": [{"name": "a", "expires": 1}]})",
       "cookies[0].expires",
       "unknown field `expires`, expected one of `name`, `value`, `domain`, `path`, `secure`, "
       "`httpOnly`, `sameSite`"},
  };
  run_fail_rows(rows);
}

// A variant is either its exact name as text or a table with a single key whose value must be null
// (unit). Other types fail with "expected string or map", and a non-null value is reported at
// type.<name>. The last expectation confirms that {"list": null} reads as ParamType::list.
TEST(Enumerations, TextOrOneMemberTable) {
  const FailRow rows[] = {
      {outcome<Param>, R"({"type": "integer"})", "ok", ""},
      {outcome<Param>, R"({"type": "Integer"})", "type",
       "unknown variant `Integer`, expected one of `string`, `integer`, `number`, `boolean`, "
       "`duration`, `list`, `table`, `secret`"},
      {outcome<Param>, R"({"type": 3})", "type",
       "invalid type: integer `3`, expected string or map"},
      {outcome<Param>, R"({"type": ["string"]})", "type",
       "invalid type: sequence, expected string or map"},
      {outcome<Param>, R"({"type": {"string": true}})", "type.string",
       "invalid type: boolean `true`, expected unit"},
      {outcome<Param>, R"({"type": {}})", "type",
       "invalid value: map, expected map with a single key"},
      {outcome<Param>, R"({"type": {"string": 1, "list": 2}})", "type",
       "invalid value: map, expected map with a single key"},
      {outcome<Param>, R"({"type": {"medium": 1}})", "type",
       "unknown variant `medium`, expected one of `string`, `integer`, `number`, `boolean`, "
       "`duration`, `list`, `table`, `secret`"},
      {outcome<Param>, R"({"type": {"list": null}})", "ok", ""},
      {outcome<Param>, "{\"type\": \"a`\\nb\"}", "type",
       "unknown variant `a`\nb`, expected one of `string`, `integer`, `number`, `boolean`, "
       "`duration`, `list`, `table`, `secret`"},
      {outcome<Workload>, R"({"connector":"c","agentKind":"Telegraf","version":"1"})", "agentKind",
       "unknown variant `Telegraf`, expected one of `telegraf`, `elastic-agent`, `orvelle-agent`, "
       "`vector`, `logstash`, `alloy`"},
  };
  run_fail_rows(rows);
  EXPECT_EQ(read_ok<Param>(R"({"type": {"list": null}})").type, spec::ParamType::list);
}

// Table entries come out in byte order: "B", then "a", then "b". The first bad entry in that order
// is reported, so tags.a comes before b even though b was written first. A dotted key prints as
// written in the path (tags.a.b).
TEST(ListsAndTables, KeepOrderAndReportTheFirstBadEntry) {
  const auto tags = read_ok<UseDefaults>(R"({"tags": {"b": "1", "B": "2", "a": "3"}})").tags;
  std::vector<std::string> keys;
  for (const auto& [k, v] : tags) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b"}));

  const FailRow rows[] = {
      {outcome<UseDefaults>, R"({"tags": {"b": 1, "a": 2}})", "tags.a",
       "invalid type: integer `2`, expected a string"},
      {outcome<UseDefaults>, R"({"tags": {"a.b": 1}})", "tags.a.b",
       "invalid type: integer `1`, expected a string"},
      {outcome<Table<Use>>, R"({"web": {"template": 5}})", "web.template",
       "invalid type: integer `5`, expected a string"},
      {outcome<std::vector<std::string>>, R"(["a", 5])", "[1]",
       "invalid type: integer `5`, expected a string"},
      {outcome<UseDefaults>, R"({"tags": {}, "alertLabels": {}})", "ok", ""},
  };
  run_fail_rows(rows);
}

// An array fills fields in declaration order, and trailing optional fields may be left out. A
// short array reports the record's full field count, while a long one asks for fewer elements.
// Errors inside an element get its index (cookies[0][1]), and null at an optional position is
// absent.
TEST(PositionalForm, ReadsFieldsByPosition) {
  const auto viewport = read_ok<Viewport>("[1280, 720]");
  EXPECT_EQ(viewport, (Viewport{1280, 720, std::nullopt, false}));
  EXPECT_EQ(read_ok<Viewport>(R"({"width": 1280, "height": 720})"), viewport);
  EXPECT_EQ(read_ok<ForEach>(R"(["p"])"), (ForEach{"p", std::nullopt}));
  EXPECT_EQ(read_ok<UseDefaults>("[]"), UseDefaults{});
  // With only its first field given, WorkloadSpread's max_skew takes the default 1.
  EXPECT_EQ(read_ok<spec::WorkloadSpread>(R"(["zone"])").max_skew, 1u);

  const FailRow rows[] = {
      {outcome<Viewport>, "[1280]", ".",
       "invalid length 1, expected struct Viewport with 4 elements"},
      {outcome<Viewport>, "[]", ".", "invalid length 0, expected struct Viewport with 4 elements"},
      {outcome<Viewport>, R"([1, 2, 1.5, false, "x"])", ".",
       "invalid length 5, expected fewer elements in array"},
      {outcome<Viewport>, R"(["a", 2, 1.5, false, "x"])", "[0]",
       "invalid type: string \"a\", expected u32"},
      {outcome<Alert>, "[]", ".", "invalid length 2, expected struct Alert with 7 elements"},
      {outcome<Alert>, R"(["a", "b"])", ".",
       "invalid length 2, expected struct Alert with 7 elements"},
      {outcome<Alert>, R"(["a", "b", "5m"])", ".",
       "invalid length 3, expected struct Alert with 7 elements"},
      {outcome<ForEach>, "[]", ".", "invalid length 0, expected struct ForEach with 2 elements"},
      {outcome<ForEach>, R"(["a", "b", "c"])", ".",
       "invalid length 3, expected fewer elements in array"},
      {outcome<spec::WorkloadFieldRef>, "[]", ".",
       "invalid length 0, expected struct WorkloadFieldRef with 1 element"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "cookies": [["n", 5]]})", "cookies[0][1]",
       R"(expected a string or { param = "<name>", format = "…{}…" })"},
      {outcome<TestBrowser>, R"({"startUrl": "u", "cookies": [["n"]]})", "cookies[0]",
       "invalid length 1, expected struct TestCookie with 7 elements"},
      // null at an optional position is absent; at a required one it fails as in a table.
      {outcome<spec::TestCookie>, R"(["n", "v", null])", "ok", ""},
      {outcome<spec::TestCookie>, R"([null, "v"])", "[0]", "invalid type: null, expected a string"},
  };
  run_fail_rows(rows);
}

}  // namespace
}  // namespace ov::spec_codec::testing
