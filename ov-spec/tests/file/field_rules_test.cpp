/*
 * Tests the standalone field validators (host patterns, language tags, time zone names, loose
 * versions, file names, route plugins) and the file-level checks that append Diagnostic records
 * for browser fields, parameter references and tap limits. The validators return a bool, an
 * optional parsed value or an optional message. The file-level checks push into a vector the
 * caller owns, and the codes helper flattens that vector so that one string comparison covers
 * every record's code, message, path and file in order.
 */
#include "ov/spec/field_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace ov {
namespace {

TEST(FieldRules, HostPatterns) {
  // Patterns are trimmed, compared without case and lose a trailing dot, so this one acts as
  // *.example.com; a leading *. matches subdomains at any depth but not the bare domain.
  const std::vector<std::string> wildcard = {" *.Example.com. "};
  // The empty entry must not let an empty host match, as the last exact check below shows.
  const std::vector<std::string> exact = {"example.com", ""};
  // A wildcard with nothing after *. matches no host, whether it has one label or two.
  const std::vector<std::string> star_dot = {"*."};
  EXPECT_TRUE(objects::host_matches(wildcard, "shop.example.com"));
  EXPECT_TRUE(objects::host_matches(wildcard, "a.b.example.com"));
  EXPECT_FALSE(objects::host_matches(wildcard, "example.com"));
  // The host is normalised the same way, so upper case and a trailing dot still match the exact
  // pattern.
  EXPECT_TRUE(objects::host_matches(exact, "EXAMPLE.COM."));
  EXPECT_FALSE(objects::host_matches(exact, "shop.example.com"));
  EXPECT_FALSE(objects::host_matches(exact, ""));
  EXPECT_FALSE(objects::host_matches(star_dot, "a"));
  EXPECT_FALSE(objects::host_matches(star_dot, "a.b"));
}

TEST(FieldRules, LanguageTags) {
  // Accepted: a primary subtag of two or eight letters, followed by subtags of one to eight
  // letters or digits joined by single hyphens.
  for (std::string_view tag : {"en", "en-US", "de-DE-1996", "zh-Hant-TW", "abcdefgh", "ab-1"})
    EXPECT_TRUE(objects::is_language_tag(tag)) << tag;
  // Refused: a one- or four-letter primary subtag, a digit in the primary subtag, empty, leading,
  // trailing or doubled hyphens, an underscore separator, and any subtag over eight characters,
  // such as cccccccc1 in a tag still under the length cap.
  for (std::string_view tag : {"e", "engl", "en-", "en--US", "-en", "", "en-abcdefghi", "e1",
                               "en_US", "en-US-aaaaaaaa-bbbbbbbb-cccccccc1"})
    EXPECT_FALSE(objects::is_language_tag(tag)) << tag;
  // Counted as 2 + 1 + 8 + 1 + 8 + 1 + 8 + 1 + 5 = 35 bytes, the longest tag accepted; one more d
  // makes 36, which is refused.
  EXPECT_TRUE(objects::is_language_tag("en-aaaaaaaa-bbbbbbbb-cccccccc-ddddd"));    // 35 bytes
  EXPECT_FALSE(objects::is_language_tag("en-aaaaaaaa-bbbbbbbb-cccccccc-dddddd"));  // 36 bytes
}

TEST(FieldRules, TimeZones) {
  // The test needs this file on the host and is skipped where it is absent, so a host without it
  // shows a skip, not a failure.
  if (!std::filesystem::exists("/usr/share/zoneinfo/tzdata.zi")) GTEST_SKIP() << "no tzdata.zi";
  for (std::string_view zone : {"UTC", "Europe/Berlin", "America/Argentina/Buenos_Aires",
                                "Etc/GMT+5", "Arctic/Longyearbyen"})
    EXPECT_TRUE(objects::is_known_time_zone(zone)) << zone;
  // Names must match exactly. Wrong case, a trailing space, a leading slash, a .. segment, a bare
  // directory such as Europe, and names like zone.tab, posixrules or right/UTC are all refused.
  for (std::string_view zone : {"", "/UTC", "Europe/../UTC", "Mars/Base", "posixrules",
                                "utc", "Europe", "zone.tab", "right/UTC", "Factory "})
    EXPECT_FALSE(objects::is_known_time_zone(zone)) << zone;
}

TEST(FieldRules, LooseVersions) {
  struct Case {
    std::string_view text;
    std::optional<semver::Version> want;
  };
  // Version fields run major, minor, patch, prerelease, build. A missing minor or patch becomes 0,
  // leading lower-case v's are dropped (two in vv2.3), surrounding spaces are trimmed, and text
  // after - is the prerelease and after + the build. A fourth number, an upper-case V, empty text
  // or a non-numeric part gives nullopt.
  const Case cases[] = {
      {"v1", semver::Version{1, 0, 0, "", ""}},
      {"vv2.3", semver::Version{2, 3, 0, "", ""}},
      {" 1.2-rc.1 ", semver::Version{1, 2, 0, "rc.1", ""}},
      {"1+b", semver::Version{1, 0, 0, "", "b"}},
      {"0.40.1", semver::Version{0, 40, 1, "", ""}},
      {"1.2.3.4", std::nullopt},
      {"V1", std::nullopt},
      {"", std::nullopt},
      {"1.x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(objects::parse_loose_version(c.text), c.want) << c.text;
}

TEST(FieldRules, FileNames) {
  struct Case {
    std::string name;
    std::string want;
  };
  // 124 a's plus .csv is 128 characters, the top of the 1 to 128 range; 125 a's makes 129 and
  // fails. Messages quote the name with C-style escapes, so a tab and a double quote appear as \t
  // and \" inside the quotes. A leading or trailing dot or space is reported instead of the
  // missing-extension message, as .env and a. show.
  const Case cases[] = {
      {"orders.csv", ""},
      {"caf\xC3\xA9.png", ""},
      {std::string(124, 'a') + ".csv", ""},
      {std::string(125, 'a') + ".csv", "file name \"" + std::string(125, 'a') +
                                           ".csv\" is not 1 to 128 characters"},
      {"", "file name \"\" is not 1 to 128 characters"},
      {"a\tb.csv", R"(file name "a\tb.csv" has '\t', which a file name cannot have)"},
      {"a:b.csv", R"(file name "a:b.csv" has ':', which a file name cannot have)"},
      {"a\"b.csv", R"(file name "a\"b.csv" has '"', which a file name cannot have)"},
      {".env", R"(file name ".env" starts or ends with a dot or space)"},
      {"a.csv ", R"(file name "a.csv " starts or ends with a dot or space)"},
      {"a.", R"(file name "a." starts or ends with a dot or space)"},
      {"README", R"(file name "README" has no extension (orders.csv, logo.png))"},
  };
  // check_file_name returns nullopt for a good name, so value_or turns success into the empty
  // expected message.
  for (const auto& c : cases)
    EXPECT_EQ(objects::check_file_name(c.name).value_or(""), c.want) << c.name;
}

TEST(FieldRules, RouteOutputPlugin) {
  spec::RouteSpec route;
  route.output = nlohmann::json{{"plugin", "kafka"}};
  EXPECT_EQ(objects::route_output_plugin(route), "kafka");
  // Only a string plugin value is returned; a number under the same key yields nullopt.
  route.output = nlohmann::json{{"plugin", 1}};
  EXPECT_EQ(objects::route_output_plugin(route), std::nullopt);
}

// Writes each diagnostic as code|message|path|file on its own line, with an absent path or file
// left empty.
std::string codes(const std::vector<Diagnostic>& list) {
  std::string out;
  for (const auto& d : list)
    out += d.code + "|" + d.message + "|" + d.path.value_or("") + "|" + d.file.value_or("") + "\n";
  return out;
}

TEST(FieldRules, ParamReferencesAndBrowserFields) {
  spec::Test test;
  // num is a number parameter and loc a string one, so only loc may feed a string field such as
  // locale.
  test.params["num"].type = spec::ParamType::number;
  test.params["loc"].type = spec::ParamType::string;
  const file::TestCheck check{test, "tests/t.toml"};
  std::vector<Diagnostic> list;
  // Three calls on one field: a reference to a non-string parameter, a string parameter whose
  // format is {}, and a literal that fails the validator. Each appends one diagnostic at
  // spec.browser.locale, carrying the file from the TestCheck, and the literal's message quotes
  // the value before the given text.
  file::check_browser_field(check, "locale", {spec::ParamRef{"num", "x"}},
                            objects::is_language_tag, "is not a BCP 47 language tag", list);
  file::check_browser_field(check, "locale", {spec::ParamRef{"loc", "{}"}},
                            objects::is_language_tag, "is not a BCP 47 language tag", list);
  file::check_browser_field(check, "locale", {std::string("e")}, objects::is_language_tag,
                            "is not a BCP 47 language tag", list);
  // check_param_text reports an unknown parameter name as test.param_ref at whatever path it is
  // given.
  file::check_param_text(check, "nope", "spec.desktop.app", list);
  EXPECT_EQ(codes(list),
            "test.param_ref|num is not a string parameter|spec.browser.locale|tests/t.toml\n"
            "test.browser|locale's format places the value at {}|spec.browser.locale|tests/t.toml\n"
            "test.browser|locale: \"e\" is not a BCP 47 language tag|spec.browser.locale|tests/t.toml\n"
            "test.param_ref|nope is not a parameter of the test|spec.desktop.app|tests/t.toml\n");
  // These findings are syntax level and carry no line number.
  EXPECT_EQ(list.front().level, Level::syntax);
  EXPECT_FALSE(list.front().line);
}

TEST(FieldRules, TapLimits) {
  std::vector<Diagnostic> list;
  // Neither an absent tap nor a default Tap produces a finding.
  file::check_tap(list, "vector", std::nullopt, "f.toml");
  file::check_tap(list, "vector", spec::Tap{}, "f.toml");
  EXPECT_TRUE(list.empty());
  // maxSeconds 0 is below 1..300 and maxEvents 501 above 1..500. The redact list with two empty
  // keys gives one finding, not one per key. Codes take the agent name passed in as their prefix.
  file::check_tap(list, "vector", spec::Tap{true, 0, 501, {"", "a", ""}}, "f.toml");
  EXPECT_EQ(codes(list),
            "vector.tap_seconds|tap.maxSeconds must be 1 to 300|spec.tap.maxSeconds|f.toml\n"
            "vector.tap_events|tap.maxEvents must be 1 to 500|spec.tap.maxEvents|f.toml\n"
            "vector.tap_redact|tap.redact holds non-empty keys|spec.tap.redact|f.toml\n");
  list.clear();
  // Both bounds are inclusive: 300 seconds and 1 event pass, and an empty redact list is allowed.
  file::check_tap(list, "alloy", spec::Tap{true, 300, 1, {}}, "f.toml");
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace ov
