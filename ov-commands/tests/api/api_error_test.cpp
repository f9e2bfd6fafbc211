/*
 * Checks how HTTP answers turn into errors. `is_success` accepts statuses 200 to 299.
 * `error_from_response` builds an `Error` whose full text is the status followed by the detail or
 * the title, with a string code added in parentheses. `exit_code` maps errors to process exit
 * codes, and `as_api_error` recovers the structured `ApiError` from an `Error`. The diagnostics
 * list is kept only if every entry parses.
 */
#include "ov/commands/api_error.hpp"

#include <gtest/gtest.h>

namespace ov::api {
namespace {

// Builds the response with empty headers, so only the status and the body shape the error.
Error from(std::uint16_t status, std::string body) {
  return error_from_response(ApiResponse{{}, std::move(body), status});
}

TEST(ApiError, IsSuccess) {
  // 199 and 300 sit just outside the success range on either side.
  for (auto [status, ok] : std::vector<std::pair<std::uint16_t, bool>>{
           {199, false}, {200, true}, {204, true}, {299, true}, {300, false}, {404, false}}) {
    EXPECT_EQ(is_success(ApiResponse{{}, "", status}), ok) << status;
  }
}

TEST(ApiError, TextAndExitCodeFromBodies) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string text;
    int exit;
  };
  const std::string conflict =
      R"({"code":"conflict","title":"Conflict","detail":"revision moved"})";
  // A non-JSON body becomes the detail under the title "HTTP <status>". A detail wins over the
  // title, even when it is empty (hence two spaces). A non-string code is dropped. A JSON string
  // is used as the text. An array falls back to "HTTP <status>". With the same conflict body, 409,
  // 412 and 422 give exit code 3 but 410 gives 1.
  const Case cases[] = {
      {502, "Bad Gateway", "502 Bad Gateway", 1},
      {503, "", "503 HTTP 503", 1},
      {409, conflict, "409 revision moved (conflict)", 3},
      {410, conflict, "410 revision moved (conflict)", 1},
      {412, conflict, "412 revision moved (conflict)", 3},
      {422, conflict, "422 revision moved (conflict)", 3},
      {404, R"({"title":"not found"})", "404 not found", 1},
      {400, R"({"code":7,"title":"bad"})", "400 bad", 1},
      {400, R"({"code":"x","detail":""})", "400  (x)", 1},
      {400, R"({"title":""})", "400 ", 1},
      {400, R"("quoted text")", "400 quoted text", 1},
      {400, R"([1,2])", "400 HTTP 400", 1},
  };
  for (const auto& c : cases) {
    const Error e = from(c.status, c.body);
    EXPECT_EQ(e.full_text(), c.text) << c.body;
    EXPECT_EQ(exit_code(e), c.exit) << c.status;
    // Every error built from a response, whatever its body, keeps its `ApiError` form.
    ASSERT_NE(as_api_error(e), nullptr);
  }
}

TEST(ApiError, FieldsOfTheError) {
  const Error e = from(502, "Bad Gateway");
  const ApiError* a = as_api_error(e);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->code, "");
  EXPECT_EQ(a->title, "HTTP 502");
  EXPECT_EQ(a->detail, "Bad Gateway");
  EXPECT_EQ(a->body, nlohmann::json("Bad Gateway"));

  const ApiError arr = api_error_from_response(ApiResponse{{}, "[1]", 400});
  EXPECT_EQ(arr.detail, std::nullopt);
  EXPECT_EQ(arr.body, nlohmann::json::array({1}));

  // An empty body is kept as an empty JSON string, not as null.
  const ApiError empty = api_error_from_response(ApiResponse{{}, "", 503});
  EXPECT_EQ(empty.detail, std::nullopt);
  EXPECT_EQ(empty.body, nlohmann::json(""));
}

TEST(ApiError, DiagnosticsAreTakenWholeOrNotAtAll) {
  const std::string good1 =
      R"({"level":"spec","severity":"error","code":"spec.name","message":"bad name","file":"layers/a.toml","line":3})";
  const std::string good2 = R"(["schema","warning","x.y","careful"])";
  const std::string bad = R"({"level":"spec","severity":"error","code":"c"})";

  // Wraps the given list as the "diagnostics" member of a 422 body and returns only the parsed
  // diagnostics.
  auto diags = [](const std::string& list) {
    return api_error_from_response(
               ApiResponse{{}, R"({"title":"Unprocessable","diagnostics":)" + list + "}", 422})
        .diagnostics;
  };
  const auto two = diags("[" + good1 + "," + good2 + "]");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].code, "spec.name");
  EXPECT_EQ(two[0].line, 3u);
  EXPECT_EQ(two[1].severity, Severity::warning);
  // The third entry lacks a message, so the two good entries are dropped with it. This shows both
  // the object form and the four-element array form.
  EXPECT_TRUE(diags("[" + good1 + "," + good2 + "," + bad + "]").empty());
  EXPECT_TRUE(diags("{}").empty());
  EXPECT_TRUE(diags("null").empty());
}

// Usage errors exit with 2, while plain and facility errors exit with 1. A non-API error has no
// `ApiError` view.
TEST(Errors, UsageAndPlainErrorsMapToTheirCodes) {
  EXPECT_EQ(exit_code(errors::usage_literal("give --kind")), 2);
  EXPECT_EQ(exit_code(errors::usage("give --kind")), 2);
  EXPECT_EQ(exit_code(Error::plain("give --kind")), 1);
  EXPECT_EQ(exit_code(Error::facility("disk").context("reading x")), 1);
  EXPECT_EQ(as_api_error(Error::plain("x")), nullptr);
}

}  // namespace
}  // namespace ov::api
