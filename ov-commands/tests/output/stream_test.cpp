/*
 * Pins down the output stream: pretty JSON printing, the done and created-id messages, and the
 * line writers for standard output and standard error. CapturedContext records the text and counts
 * the write calls. Its constructor flags select JSON mode and make standard output or standard
 * error fail. Writing to standard output returns a result that callers must check, while writing
 * to standard error returns nothing and ignores failures.
 */
#include "ov/commands/output/stream.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/capture.hpp"

namespace ov::output {
namespace {

using nlohmann::json;
using testing::CapturedContext;

TEST(OutputStream, PrintJsonSortsMembersAndEndsWithOneNewline) {
  CapturedContext c;
  json v = json::object();
  v["state"] = "ok";
  v["id"] = "op-1";
  v["created_at"] = "2024-05-01T00:00:00Z";
  v["n"] = {2, 2.0, -2, "\t\x01\xC3\xA9"};
  ASSERT_TRUE(print_json(c.ctx, v));
  EXPECT_EQ(c.out,
            "{\n"
            "  \"created_at\": \"2024-05-01T00:00:00Z\",\n"
            "  \"id\": \"op-1\",\n"
            "  \"n\": [\n"
            "    2,\n"
            "    2.0,\n"
            "    -2,\n"
            "    \"\\t\\u0001\xC3\xA9\"\n"
            "  ],\n"
            "  \"state\": \"ok\"\n"
            "}\n");
  // The whole document, trailing newline included, goes out in one write.
  EXPECT_EQ(c.out_writes(), 1);
}

TEST(OutputStream, PrintJsonRoundTripsThroughTheParser) {
  // These documents cover extreme integers, tiny and huge floats, escapes, an empty key, nested
  // empty containers and a top-level scalar.
  const char* docs[] = {
      R"({"a":[1,-7,1.5e-7,1e21,0.1,"x\"y\\z/\u007f"],"b":{"":null,"Z":{}},"c":[],"d":true})",
      R"([[],[[{}]],"\u0000\u001f",18446744073709551615,-9223372036854775808])",
      R"("scalar")",
  };
  for (const char* doc : docs) {
    CapturedContext c;
    const json v = json::parse(doc);
    ASSERT_TRUE(print_json(c.ctx, v));
    ASSERT_TRUE(c.out.ends_with("\n"));
    // Equality after parsing the output again shows that printing loses no value.
    EXPECT_EQ(json::parse(c.out), v) << doc;
  }
}

TEST(OutputStream, PrintDone) {
  CapturedContext table;
  // In table mode the message is printed and the answer ignored.
  ASSERT_TRUE(print_done(table.ctx, "Deleted user \"x\"", nullptr));
  EXPECT_EQ(table.out, "Deleted user \"x\"\n");

  CapturedContext null_answer(true);
  ASSERT_TRUE(print_done(null_answer.ctx, "ignored", nullptr));
  // In JSON mode a null answer is replaced by an object with ok true, and the message is not
  // printed.
  EXPECT_EQ(null_answer.out, "{\n  \"ok\": true\n}\n");

  CapturedContext answer(true);
  ASSERT_TRUE(print_done(answer.ctx, "ignored", json{{"id", 5}}));
  // A non-null answer is printed in place of the message.
  EXPECT_EQ(answer.out, "{\n  \"id\": 5\n}\n");
}

TEST(OutputStream, PrintCreatedId) {
  const struct {
    json answer;
    std::string want;
  } cases[] = {
      {json{{"id", "op-7"}, {"state", "queued"}}, "op-7\n"},
      {json{{"state", "queued"}}, "\n"},
      {json{{"id", 7}}, "\n"},
      {json(nullptr), "\n"},
  };
  for (const auto& k : cases) {
    CapturedContext c;
    ASSERT_TRUE(print_created_id(c.ctx, k.answer));
    EXPECT_EQ(c.out, k.want) << k.answer.dump();
  }
  CapturedContext j(true);
  ASSERT_TRUE(print_created_id(j.ctx, json{{"id", "op-7"}}));
  EXPECT_EQ(j.out, "{\n  \"id\": \"op-7\"\n}\n");
}

TEST(OutputStream, JsonDocumentIsTheSameInBothModes) {
  const json v = {{"b", 1}, {"a", {true, nullptr}}};
  CapturedContext table, js(true);
  ASSERT_TRUE(print_json_document(table.ctx, v));
  ASSERT_TRUE(print_json_document(js.ctx, v));
  // print_json_document ignores the mode and prints the same pretty JSON in both.
  EXPECT_EQ(table.out, js.out);
  EXPECT_EQ(table.out, "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}\n");
}

TEST(OutputStream, WriteErrorsOfStandardOutputFailTheCommand) {
  CapturedContext c(false, true);
  auto r = write_out_line(c.ctx, "x");
  ASSERT_FALSE(r);
  // The error text carries the operating system's message and error code.
  EXPECT_EQ(r.error().full_text(), "Broken pipe (os error 32)");
  EXPECT_EQ(c.out_writes(), 1);  // no newline after a failed write
  // Once standard output fails, each printer tried here returns failure as well.
  EXPECT_FALSE(print_json(c.ctx, json(1)));
  EXPECT_FALSE(print_done(c.ctx, "done", nullptr));
}

TEST(OutputStream, StandardErrorNeverFails) {
  CapturedContext broken(false, false, true);
  // write_err_line has no result to check, so a failing standard error cannot fail the command.
  write_err_line(broken.ctx, "progress");
  EXPECT_EQ(broken.err_writes(), 2);  // the newline is still tried

  CapturedContext ok;
  write_err_line(ok.ctx, "waiting for op-1: running");
  EXPECT_EQ(ok.err, "waiting for op-1: running\n");
  EXPECT_EQ(ok.out, "");
}

TEST(OutputStream, OutputFormatTexts) {
  EXPECT_EQ(parse_output_format("json"), OutputFormat::json);
  EXPECT_EQ(parse_output_format("table"), OutputFormat::table);
  // Parsing is case-sensitive, so upper-case text is rejected.
  EXPECT_EQ(parse_output_format("JSON"), std::nullopt);
  EXPECT_EQ(output_format_text(OutputFormat::json), "json");
}

}  // namespace
}  // namespace ov::output
