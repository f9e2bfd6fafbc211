// The texts of an enrolment and the readers of a kept credential: what a rerun with --reuse finds
// in the files an earlier run wrote, the property list byte for byte, and the result line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/commands/cmds/fleet/enroll.hpp"

namespace ov::enroll {
namespace {

// One reader case: the text of a kept file and the token a reader should find in it, where
// std::nullopt means the text holds no usable credential.
struct TokenCase {
  const char* kept;
  std::optional<std::string> token;
};

// The environment-file line is read first, and the property list is read only when no assignment
// gives a non-blank value. In the seventh case the assignment is blank, so the plist string "p"
// wins. Blanks around an env value are trimmed, a leading blank before the name is accepted,
// "TOKENX" is not the name, and the last assignment wins. A plist string is entity-decoded once,
// so "&amp;lt;" becomes "&lt;". A blank or empty string, text between key and string, or an
// unclosed string gives nothing.
TEST(KeptCredential, TelegrafEnvLineDecidesThenThePropertyList) {
  const TokenCase cases[] = {
      {"TELEGRAF_CONTROLLER_TOKEN= tok \n", "tok"},
      {"X=1\r\nTELEGRAF_CONTROLLER_TOKEN=a\r\nY=2", "a"},
      {" TELEGRAF_CONTROLLER_TOKEN=a\n", "a"},
      {"TELEGRAF_CONTROLLER_TOKENX=a\n", std::nullopt},
      // systemd gives the agent the last assignment, an empty one before it or not.
      {"TELEGRAF_CONTROLLER_TOKEN=\nTELEGRAF_CONTROLLER_TOKEN=late\n", "late"},
      {"TELEGRAF_CONTROLLER_TOKEN=first\nTELEGRAF_CONTROLLER_TOKEN=late\n", "late"},
      {"TELEGRAF_CONTROLLER_TOKEN=  \n<key>TELEGRAF_CONTROLLER_TOKEN</key>\n <string>p</string>",
       "p"},
      // launchd reads a property list's string exactly, blanks and all.
      {"<key>TELEGRAF_CONTROLLER_TOKEN</key>\n    <string> a&amp;lt;b&lt;&quot;&apos;&gt; "
       "</string>",
       " a&lt;b<\"'> "},
      {"<key>TELEGRAF_CONTROLLER_TOKEN</key><string>  </string>", std::nullopt},
      {"<key>TELEGRAF_CONTROLLER_TOKEN</key><string></string>", std::nullopt},
      {"<key>TELEGRAF_CONTROLLER_TOKEN</key> x <string>t</string>", std::nullopt},
      {"<key>TELEGRAF_CONTROLLER_TOKEN</key><string>t", std::nullopt},
      {"", std::nullopt},
  };
  // EXPECT rather than ASSERT lets every case run, and the kept text in the message tells which
  // one failed.
  for (const auto& c : cases) EXPECT_EQ(existing_telegraf_token(c.kept), c.token) << c.kept;
}

// Env values follow systemd's quoting. Quotes are removed and escapes inside double quotes are
// resolved, so \" gives " and \$ gives $. Text after a closing quote is appended without the blank
// between, so "'tok 1' # the platform's" gives "tok 1# the platform's". A trailing backslash joins
// the next line, and $(id) stays literal. A quoted value spanning a line feed, a value that is
// only blanks, and the case with raw non-ASCII bytes on another line all give nothing.
TEST(KeptCredential, ATelegrafEnvValueIsTheOneSystemdGivesTheAgent) {
  const TokenCase cases[] = {
      {"TELEGRAF_CONTROLLER_TOKEN=\"tok-1\"\n", "tok-1"},
      // After a quoted piece systemd takes the rest of the line as more of the value.
      {"TELEGRAF_CONTROLLER_TOKEN='tok 1' # the platform's\n", "tok 1# the platform's"},
      {"TELEGRAF_CONTROLLER_TOKEN=\"a\\\"b\\$c\"\n", "a\"b$c"},
      // A backslash at the end joins the next line: that is the token the agent presents.
      {"TELEGRAF_CONTROLLER_TOKEN=tok\\\nORVELLE_INSTANCE_ID=i1\n", "tokORVELLE_INSTANCE_ID=i1"},
      {"TELEGRAF_CONTROLLER_TOKEN=a$(id) b\n", "a$(id) b"},
      // The environment's value decides before the property list.
      {"TELEGRAF_CONTROLLER_TOKEN=a;b\n<key>TELEGRAF_CONTROLLER_TOKEN</key><string>p</string>",
       "a;b"},
      {"TELEGRAF_CONTROLLER_TOKEN= tok-1 \r\n", "tok-1"},
      // What no header holds, and what never reaches the agent, is no credential.
      {"TELEGRAF_CONTROLLER_TOKEN=\"a\nb\"\n", std::nullopt},
      {"TELEGRAF_CONTROLLER_TOKEN=\"\t \"\n", std::nullopt},
      {"TELEGRAF_CONTROLLER_TOKEN=tok\nX=\xEF\xB7\x90\n", std::nullopt},
      // A property list is read exactly by launchd: its backslash is the token's own.
      {"<key>TELEGRAF_CONTROLLER_TOKEN</key><string>tok\\</string>", "tok\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(existing_telegraf_token(c.kept), c.token) << c.kept;
}

// Vector reads its bootstrap as TOML: the header's value in whichever form the document holds
// it, and nothing from a text that is no TOML document.
TEST(KeptCredential, VectorTakesTheHeaderAsTheTomlDocumentHoldsIt) {
  const TokenCase cases[] = {
      {"[sources.x]\n  Authorization = \"Bearer abc\"\n", "abc"},
      {"[sources.x]\nAuthorization=\"Bearer abc\"", "abc"},
      {"[sources.x]\n\"Authorization\" = \"Bearer abc\"\n", "abc"},
      {"[provider.request]\nheaders.Authorization = \"Bearer abc\"\n", "abc"},
      {"[provider.request]\nheaders.\"Authorization\" = \"Bearer abc\"\n", "abc"},
      {"[provider]\nrequest = { headers = { Authorization = \"Bearer abc\" } }\n", "abc"},
      {"[sources.x]\nAuthorization = 'Bearer a\\b'\n", "a\\b"},
      {"[sources.x]\nAuthorization = \"Bearer abc\" # the platform's\n", "abc"},
      {"[sources.x]\nAuthorization = \"Bearer a\\\"b\"\n", "a\"b"},
      {"[sources.x]\nAuthorization = \"Bearer a\\\\b\"\n", "a\\b"},
      {"[sources.x]\nAuthorization = \"Bearer \\u00e9\\U0001F600\"\n", "é😀"},
      {"[sources.x]\nAuthorization = \"\"\"Bearer abc\"\"\"\n", "abc"},
      {"[[sinks.x]]\nAuthorization = \"Bearer arr\"\n", "arr"},
      {"[sources.x]\nAuthorization = \"Bearer abc\"\n[b]\nt = 1979-05-27T07:32:00Z\n", "abc"},
      {"Authorization = \"Bearer abc\"\"\"\r\n", std::nullopt},
      {"x Authorization = \"Bearer abc\"\nAuthorization = \"Bearer def\"", std::nullopt},
      {"[sources.x]\nAuthorization = \"Bearer \"\n", std::nullopt},
      {"[sources.x]\nAuthorization = \"bearer abc\"", std::nullopt},
      {"[sources.x]\nAuthorization = \"Bearer a\\nb\"\n", std::nullopt},
      {"[sources.x]\nAuthorization = \"Bearer  \"\n", std::nullopt},
      {"[sources.x]\nAuthorization = 5\n", std::nullopt},
      {"[sources.x]\n# Einstellungen f\xfcr\nAuthorization = \"Bearer abc\"\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(existing_vector_token(c.kept), c.token) << c.kept;
}

// header_fault returns nullopt for a usable value and otherwise the reason text. A tab inside a
// value is accepted, but a value of only blanks is refused. A control character is reported with
// its code point and a position counted in characters: in "é\nb" the é takes two bytes, yet the
// line feed is character 2.
TEST(KeptCredential, WhyNoHeaderCarriesAToken) {
  EXPECT_EQ(header_fault("tok"), std::nullopt);
  EXPECT_EQ(header_fault("a\tb"), std::nullopt);
  EXPECT_EQ(header_fault(" \t"), "is only blanks, which a request header loses");
  EXPECT_EQ(header_fault("é\nb"),
            "holds a control character (U+000A) at character 2, which would end the request "
            "header");
}

// Names match whole, so AB is not A, and the last assignment wins with its quotes removed. An
// empty last assignment gives nothing even after A=1. "export A=1" is not an assignment of A, and
// trailing \r and blanks are trimmed.
TEST(EnvFileValue, TheValueSystemdGivesTheName) {
  EXPECT_EQ(env_file_value("A=1\nB= 2 \r\n", "B"), "2");
  EXPECT_EQ(env_file_value("AB=1\nA=2", "A"), "2");
  EXPECT_EQ(env_file_value("A=1\nA=\"2\"", "A"), "2");
  EXPECT_EQ(env_file_value("A=1\nA=", "A"), std::nullopt);
  EXPECT_EQ(env_file_value("export A=1", "A"), std::nullopt);
  EXPECT_EQ(env_file_value("", "A"), std::nullopt);
}

// An explicit format decides, so env beats an out of "agent.plist". Without one, out must end in
// ".plist" in any case and have a non-empty stem: ".plist" alone fails and "a..plist" passes.
// ".plist" not at the end, or followed by more letters, fails, and neither flag set means env.
TEST(TelegrafUsesPlist, FormatFirstThenTheOutExtension) {
  const auto args = [](std::optional<cli::EnrollFormat> format, std::optional<std::string> out) {
    cli::EnrollArgs a;
    a.format = format;
    if (out) a.out = *out;
    return a;
  };
  using cli::EnrollFormat;
  EXPECT_TRUE(telegraf_uses_plist(args(EnrollFormat::plist, std::nullopt)));
  EXPECT_TRUE(telegraf_uses_plist(args(std::nullopt, "dir/agent.PList")));
  EXPECT_TRUE(telegraf_uses_plist(args(std::nullopt, "a..plist")));
  EXPECT_FALSE(telegraf_uses_plist(args(EnrollFormat::env, "agent.plist")));
  EXPECT_FALSE(telegraf_uses_plist(args(std::nullopt, ".plist")));
  EXPECT_FALSE(telegraf_uses_plist(args(std::nullopt, "x.plist.env")));
  EXPECT_FALSE(telegraf_uses_plist(args(std::nullopt, "x.plists")));
  EXPECT_FALSE(telegraf_uses_plist(args(std::nullopt, std::nullopt)));
}

// The response token is "", so the token comes from the env text. Each env line becomes a key and
// string pair in its order, with & < > " ' escaped; the binary path is escaped as well. The config
// URL drops the server's trailing slashes before /agent/v1/telegraf/config, and a watch_interval
// of 30 is expected as "1m".
TEST(TelegrafPlist, WholeTextWithEnvFallbacksAndEscapes) {
  const nlohmann::json response = {
      {"token", ""},
      {"watch_interval", 30},
      {"env",
       "TELEGRAF_CONTROLLER_TOKEN=t&<1>\nORVELLE_INSTANCE_ID=i-'1'\nORVELLE_TLS_KEY=/k \"x\"\n"}};
  EXPECT_EQ(telegraf_plist(response, "https://l:8444//", "/opt/t&b"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "  <key>Label</key>\n"
            "  <string>com.orvelle.telegraf</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array>\n"
            "    <string>/opt/t&amp;b</string>\n"
            "    <string>--config</string>\n"
            "    <string>https://l:8444/agent/v1/telegraf/config</string>\n"
            "    <string>--config-url-watch-interval</string>\n"
            "    <string>1m</string>\n"
            "    <string>--config-url-retry-attempts</string>\n"
            "    <string>-1</string>\n"
            "  </array>\n"
            "  <key>EnvironmentVariables</key>\n"
            "  <dict>\n"
            "    <key>TELEGRAF_CONTROLLER_TOKEN</key>\n"
            "    <string>t&amp;&lt;1&gt;</string>\n"
            "    <key>ORVELLE_INSTANCE_ID</key>\n"
            "    <string>i-&apos;1&apos;</string>\n"
            "    <key>ORVELLE_TLS_KEY</key>\n"
            "    <string>/k &quot;x&quot;</string>\n"
            "  </dict>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "  <key>KeepAlive</key>\n"
            "  <true/>\n"
            "  <key>ThrottleInterval</key>\n"
            "  <integer>10</integer>\n"
            "  <key>StandardOutPath</key>\n"
            "  <string>/Library/Logs/orvelle-telegraf.log</string>\n"
            "  <key>StandardErrorPath</key>\n"
            "  <string>/Library/Logs/orvelle-telegraf.log</string>\n"
            "</dict>\n"
            "</plist>\n");
}

// Plist escaping and existing_telegraf_token's single decoding pass undo each other, so a token
// "&amp;" reads back as "&amp;" and not as "&".
TEST(TelegrafPlist, EscapedTokenReadsBackUnchanged) {
  for (const std::string token : {"a&b", "<&lt;>", "\"'", "&amp;", "plain"}) {
    const std::string plist =
        telegraf_plist({{"token", token}, {"instance_id", "i"}}, "https://l", default_telegraf_bin);
    EXPECT_EQ(existing_telegraf_token(plist), token) << plist;
  }
}

// The server URL is written unchanged, trailing slash included, and an instance_id that is not a
// string (5) is written empty.
TEST(EnrollTexts, AgentEnvKeepsTheUrlAsHeld) {
  EXPECT_EQ(agent_env_text({{"token", "t"}, {"instance_id", 5}}, "https://l:8444/"),
            "ORVELLE_SERVER_URL=https://l:8444/\nORVELLE_AGENT_TOKEN=t\nORVELLE_INSTANCE_ID=\n");
}

// "(pending approval)" appears only for the boolean true; the string "true" does not count. A
// missing instance_id leaves nothing after "as ". Paths are joined with ", " unquoted even when
// they hold a blank. A JSON array response is read as having no fields.
TEST(EnrollTexts, ResultLine) {
  const std::vector<std::filesystem::path> one = {"/etc/a"};
  const std::vector<std::filesystem::path> two = {"/etc/a", "/etc/b c"};
  EXPECT_EQ(result_line({{"instance_id", "i-1"}, {"pending_approval", true}}, "h", one),
            "enrolled h as i-1 (pending approval); wrote /etc/a");
  EXPECT_EQ(result_line({{"pending_approval", "true"}}, "h", two),
            "enrolled h as ; wrote /etc/a, /etc/b c");
  EXPECT_EQ(result_line(nlohmann::json::array(), "h", one), "enrolled h as ; wrote /etc/a");
}

// Whole occurrences are replaced left to right. In "a&lt;&lt;b&lt" both complete entities become
// '<', and the trailing "&lt" without ';' stays.
TEST(EnrollTexts, ReplaceWithChar) {
  EXPECT_EQ(replace_with_char("a&lt;&lt;b&lt", "&lt;", '<'), "a<<b&lt");
  EXPECT_EQ(replace_with_char("", "x", 'y'), "");
}

}  // namespace
}  // namespace ov::enroll
