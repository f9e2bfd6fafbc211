/*
 * Checks remotecfg_bearer_token on Alloy snippets. String literals in either quote style give the
 * token. Non-literal values, nested or differently named blocks, a syntax error and empty text
 * give none, and a later remotecfg block can supply the token when an earlier one does not.
 */
#include "ov/alloy/token.hpp"

#include <gtest/gtest.h>

namespace ov::alloy {
namespace {

TEST(AlloyToken, RemotecfgBearerToken) {
  const struct {
    std::string_view text;
    std::optional<std::string> token;
  } cases[] = {
      {"remotecfg {\n  url = \"https://x\"\n  bearer_token = \"t\\u00e9\"\n}\n", "t\u00e9"},
      {"remotecfg \"a\" {\n  bearer_token = `raw`\n}\n", "raw"},
      {"remotecfg {\n  bearer_token = env(\"T\")\n}\n", std::nullopt},
      {"remotecfg {\n  bearer_token = local.file.t.content\n}\n", std::nullopt},
      {"remotecfg {\n  bearer_token = sys.env(\"T\")\n}\nremotecfg {\n  bearer_token = \"second\"\n}\n",
       "second"},
      // The first attribute of that name decides for its block.
      {"remotecfg {\n  bearer_token = 1\n  bearer_token = \"x\"\n}\n", std::nullopt},
      {"declare \"m\" {\n  remotecfg {\n    bearer_token = \"hidden\"\n  }\n}\n", std::nullopt},
      {"remotecfg.x {\n  bearer_token = \"x\"\n}\n", std::nullopt},
      {"remotecfg {\n  basic_auth {\n    bearer_token = \"x\"\n  }\n}\n", std::nullopt},
      {"remotecfg {\n  bearer_token = \"x\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(remotecfg_bearer_token(c.text), c.token) << c.text;
}

}  // namespace
}  // namespace ov::alloy
