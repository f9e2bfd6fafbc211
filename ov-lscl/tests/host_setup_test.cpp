#include "ov/lscl/host_setup.hpp"

#include <gtest/gtest.h>

namespace ov::logstash {
namespace {

// The new environment file, or why it is refused.
std::string rewritten(std::string_view current, std::string_view block) {
  const auto r = rewrite_env_file(current, block);
  return r ? r->text : r.error().full_text();
}

TEST(LogstashHostSetup, StripManagedBlock) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"a\n# BEGIN orvelle\nb\n# END orvelle\nc\n", "a\nc\n"},
      {"a\r\n# BEGIN orvelle x\r\nb\r\n# END orvelle\r\nc", "a\nc\n"},
      {"a\n# BEGIN orvelle\nb\n# END orvelle\n# END orvelle\nc\n# BEGIN orvelle\n# END orvelle",
       "a\n# END orvelle\nc\n"},
      {"a\n  # BEGIN orvelle\nb\n", "a\n  # BEGIN orvelle\nb\n"},
      {"a\n# BEGIN orvelle\nb\n# BEGIN orvelle\nc\n# END orvelle\nd\n", "a\nd\n"},
      {"", ""},
      {"x\n\n", "x\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_managed_block(c.in), c.out) << c.in;
}

// A block whose closing line was removed or indented by hand would take the user's lines after it
// with it: the settings file and the environment file alike are refused, naming the line of the
// opening marker.
TEST(LogstashHostSetup, AnOpeningMarkerWithoutItsClosingLineIsRefusedNamingItsLine) {
  const std::string unclosed =
      ": the managed block that begins there with \"# BEGIN orvelle\" has no line beginning \"# "
      "END orvelle\" after it, so replacing it would drop every line after it";
  const struct {
    std::string_view text;
    std::string error;
  } cases[] = {
      {"LS_JAVA_OPTS=-Xmx2g\n# BEGIN orvelle\nORVELLE_CONFIG_URL=https://l/p\n"
       "HTTPS_PROXY=http://proxy:3128\n",
       "line 2" + unclosed},
      {"# BEGIN orvelle\nA=1\n  # END orvelle\nB=2\n", "line 1" + unclosed},
      {"A=1\r\n# BEGIN orvelle\r\nB=2\r\n#END orvelle\r\n", "line 2" + unclosed},
      {"# BEGIN orvelle\n# END orvelle\nA=1\n# BEGIN orvelle", "line 4" + unclosed},
  };
  const std::string_view block = "# BEGIN orvelle\nORVELLE_CONFIG_URL=u\n# END orvelle\n";
  for (const auto& c : cases) {
    const auto blocks = managed_blocks(c.text);
    ASSERT_FALSE(blocks) << c.text;
    EXPECT_EQ(blocks.error().full_text(), c.error) << c.text;
    const auto env = rewrite_env_file(c.text, block);
    ASSERT_FALSE(env) << c.text;
    EXPECT_EQ(env.error().full_text(), c.error) << c.text;
    const auto yml = check_settings_yml(c.text, block);
    ASSERT_FALSE(yml) << c.text;
    EXPECT_EQ(yml.error().full_text(), c.error) << c.text;
  }
}

TEST(LogstashHostSetup, ABlockToInstallIsExactlyOneManagedBlock) {
  const struct {
    std::string_view block;
    const char* fault;  // nullptr: one managed block
  } cases[] = {
      {"# BEGIN orvelle\nA=1\n# END orvelle\n", nullptr},
      {"# BEGIN orvelle v2\r\nA=1\r\n\r\n# END orvelle v2\r\n", nullptr},
      {"# BEGIN orvelle\n# END orvelle", nullptr},
      {"# BEGIN orvelle\r\nA=1\r\n# END orvelle", nullptr},
      {"", "its first line does not begin with \"# BEGIN orvelle\""},
      {"\n# BEGIN orvelle\nA=1\n# END orvelle\n",
       "its first line does not begin with \"# BEGIN orvelle\""},
      {"A=1\n", "its first line does not begin with \"# BEGIN orvelle\""},
      {"  # BEGIN orvelle\n# END orvelle\n",
       "its first line does not begin with \"# BEGIN orvelle\""},
      {"# BEGIN orvelle\nA=1\n", "its last line does not begin with \"# END orvelle\""},
      {"# BEGIN orvelle # END orvelle\n", "its last line does not begin with \"# END orvelle\""},
      {"# BEGIN orvelle\n# END orvelle\nB=2\n",
       "its last line does not begin with \"# END orvelle\""},
      {"# BEGIN orvelle\nA=1\n# END orvelle\n\n",
       "its last line does not begin with \"# END orvelle\""},
      {"# BEGIN orvelle\nA=1\n# END orvelle\nB=2\n# END orvelle\n",
       "its line 3 begins with \"# END orvelle\" inside the block"},
      {"# BEGIN orvelle\n# BEGIN orvelle\n# END orvelle\n",
       "its line 2 begins with \"# BEGIN orvelle\" inside the block"},
  };
  for (const auto& c : cases) {
    const auto fault = managed_block_fault(c.block);
    EXPECT_EQ(fault, c.fault ? std::optional<std::string>(c.fault) : std::nullopt) << c.block;
    if (fault) continue;
    // Such a block, installed, is removed whole again, and a line appended after it stays.
    const std::string installed = "A=0\n" + with_final_line_end(c.block) + "USER_ADDED=1\n";
    EXPECT_EQ(strip_managed_block(installed), "A=0\nUSER_ADDED=1\n") << c.block;
    EXPECT_EQ(rewritten(installed, c.block), "A=0\nUSER_ADDED=1\n" + std::string(c.block))
        << c.block;
  }
}

TEST(LogstashHostSetup, AnInstalledBlockEndsWithTheLineEndOfItsLines) {
  EXPECT_EQ(with_final_line_end("# BEGIN orvelle\n# END orvelle"),
            "# BEGIN orvelle\n# END orvelle\n");
  EXPECT_EQ(with_final_line_end("# BEGIN orvelle\r\n# END orvelle"),
            "# BEGIN orvelle\r\n# END orvelle\r\n");
  EXPECT_EQ(with_final_line_end("# BEGIN orvelle\n# END orvelle\n"),
            "# BEGIN orvelle\n# END orvelle\n");
  EXPECT_EQ(with_final_line_end("# BEGIN orvelle\r\n# END orvelle\r\n"),
            "# BEGIN orvelle\r\n# END orvelle\r\n");
  EXPECT_EQ(with_final_line_end(""), "");
}

TEST(LogstashHostSetup, SettingsYml) {
  const std::string_view block = "# BEGIN orvelle\npath.config: x\n# END orvelle\n";
  const std::string nested_config =
      "logstash.yml has a nested config: map; write its settings flat (config.…) so Orvelle can "
      "own path.config, config.string, config.reload.automatic, config.reload.interval, "
      "config.support_escapes";
  const struct {
    std::string_view current;
    std::string_view result;  // the new text, or the message
  } cases[] = {
      {"path.config: /etc/pipelines\n", "path.config is set in logstash.yml; remove it, Orvelle sets it"},
      {"config:\n  reload.automatic: true\n", nested_config},
      {"'config.string': x\n", "config.string is set in logstash.yml; remove it, Orvelle sets it"},
      {" \"path\" : {}\n", "(ok)"},
      {"# path.config: x\nx:\n  path.config: y\n# BEGIN orvelle\nconfig.string: z\n# END orvelle\n",
       "# path.config: x\nx:\n  path.config: y\n\n# BEGIN orvelle\npath.config: x\n# END "
       "orvelle\n"},
      {"pipeline.workers: 2",
       "pipeline.workers: 2\n\n# BEGIN orvelle\npath.config: x\n# END orvelle\n"},
      {"a: 1\n\n", "a: 1\n\n# BEGIN orvelle\npath.config: x\n# END orvelle\n"},
      {"", block},
  };
  for (const auto& c : cases) {
    auto r = check_settings_yml(c.current, block);
    if (c.result == "(ok)") {
      EXPECT_TRUE(r) << c.current;
    } else {
      EXPECT_EQ(r ? *r : r.error().full_text(), c.result) << c.current;
    }
  }
  // An indented "path" line is not a top-level key.
  EXPECT_TRUE(check_settings_yml("\tpath: x\n", block));
  EXPECT_FALSE(check_settings_yml("path: x # and a comment\n", block));
}

TEST(LogstashHostSetup, EnvFile) {
  const std::string_view block = "# BEGIN orvelle\nORVELLE_CONFIG_URL=u\n# END orvelle\n";
  EXPECT_EQ(rewritten("export RUBYOPT=x\nTZ=UTC\nSSL_CERT_FILE=/x\n", block),
            "TZ=UTC\n" + std::string(block));
  EXPECT_EQ(rewritten("A=1\n# BEGIN orvelle\nold\n# END orvelle\n\n  export export "
                      "ORVELLE_CONFIG_URL=o\nRUBYOPTX=1\n",
                      block),
            "A=1\n\nRUBYOPTX=1\n" + std::string(block));
  EXPECT_EQ(rewritten("", block), block);
  // A managed variable set where only systemd 254 and later read it, after a comment that ends in
  // a backslash, goes too: the first rewrite is the last.
  EXPECT_EQ(rewritten("# c\\\nSSL_CERT_FILE=/x\nRUBYOPT=-W0\nTZ=UTC\n", block),
            "# c\\\n\nTZ=UTC\n" + std::string(block));
  EXPECT_EQ(rewritten("# c\\\n\nTZ=UTC\n" + std::string(block), block),
            "# c\\\n\nTZ=UTC\n" + std::string(block));
  // An assignment goes whole, as systemd reads it; every other byte stays the user's.
  EXPECT_EQ(rewritten("# f\xfcr\r\nRUBYOPT=\"-W0 \\\n  -Eutf-8\"\nTZ=UTC", block),
            "# f\xfcr\r\nTZ=UTC\n" + std::string(block));
  EXPECT_EQ(rewritten("TZ=\"UTC\n", block),
            "line 1: the value of TZ opens a quote that is not closed, so systemd would read the "
            "lines added after it as part of the value");
  // The user's variables are judged as systemd read them with the old block in place: a comment
  // that continued over its first line up to systemd 253 would take in the user's line after it,
  // so a blank line ends it there.
  EXPECT_EQ(rewritten("# C:\\logs\\\n" + std::string(block) + "A=1\n", block),
            "# C:\\logs\\\n\nA=1\n" + std::string(block));

  const struct {
    std::string_view text;
    std::optional<std::string> url;
  } cases[] = {
      {"  ORVELLE_CONFIG_URL=abc  \n", "abc"},
      {"ORVELLE_CONFIG_URL=\n", ""},
      {"export ORVELLE_CONFIG_URL=abc\n", std::nullopt},
      // As systemd gives it to Logstash: the last assignment, quotes removed.
      {"X=1\nORVELLE_CONFIG_URL=\"q\"\nORVELLE_CONFIG_URL=second\n", "second"},
      {"ORVELLE_CONFIG_URL=\"https://l/p/ovl_web/pipeline.conf\" \n",
       "https://l/p/ovl_web/pipeline.conf"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(env_config_url(c.text), c.url) << c.text;
}

TEST(LogstashHostSetup, ManagedPipelineDir) {
  const struct {
    std::string_view path;
    std::optional<std::string> dir;
  } cases[] = {
      {"/var/lib/x/ovl_web/pipeline.conf", "ovl_web"},
      {"/x/ovl_/pipeline.conf", "ovl_"},
      {"ovl_a/pipeline.conf", "ovl_a"},
      {"https://h/p/ovl_b/pipeline.conf", "ovl_b"},
      {"/x/web/pipeline.conf", std::nullopt},
      {"/pipeline.conf", std::nullopt},
      {"/x/ovl_web/Pipeline.conf", std::nullopt},
      {"/x/ovl_web/pipeline.conf/", std::nullopt},
      {"C:\\x\\ovl_a/pipeline.conf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(managed_pipeline_dir(c.path), c.dir) << c.path;
}

}  // namespace
}  // namespace ov::logstash
