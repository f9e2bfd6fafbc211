/*
 * Checks that a selector reads and writes back as the same table, with output keys in sorted
 * order, so matchExpressions comes before matchLabels. It also checks that a string or an array is
 * refused with an error that carries the field path.
 */
#include <gtest/gtest.h>

#include "codec/read_helpers.hpp"

namespace ov::spec_codec::testing {
namespace {

// A selector field read from a spec value and written back.
std::string round_trip(std::string_view text) {
  auto read = read_as<spec::Selector>(json::parse(text));
  // A failed read becomes "error: " plus its message, so passing and failing cases share one
  // string comparison.
  if (!read) return "error: " + read.error().message;
  return detail::Codec<spec::Selector>::write(*read).dump();
}

TEST(SelectorField, ReadsTablesAndWritesThemBack) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"{}", "{}"},
      {R"({"matchLabels": {"env": "prod"}})", R"({"matchLabels":{"env":"prod"}})"},
      {R"({"matchExpressions": [{"key": "zone", "operator": "In", "values": ["a", "b"]}]})",
       R"({"matchExpressions":[{"key":"zone","operator":"In","values":["a","b"]}]})"},
      {R"({"matchLabels": {"a": "1"}, "matchExpressions": [{"key": "b", "operator": "NotIn", "values": ["x"]}]})",
       R"({"matchExpressions":[{"key":"b","operator":"NotIn","values":["x"]}],"matchLabels":{"a":"1"}})"},
      {R"("env=prod")", "error: selector must be a table"},
      {R"(["env"])", "error: selector must be a table"},
  };
  // Streaming the input names the failing case, since all six cases share this one assertion.
  for (const auto& c : cases) EXPECT_EQ(round_trip(c.in), c.out) << c.in;
  // A refusal names the field it came from.
  EXPECT_EQ(outcome<spec::Monitor>(R"({"test": "t", "interval": "1m", "selector": "env=prod"})"),
            (Outcome{"selector", "selector must be a table"}));
}

}  // namespace
}  // namespace ov::spec_codec::testing
