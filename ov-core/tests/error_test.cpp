#include "ov/core/error.hpp"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(Error, FullTextJoinsHeadAndCausesWithColons) {
  const Error e =
      Error::facility("No such file or directory", {"os error 2"}).context("reading /etc/x.toml");
  EXPECT_EQ(e.kind(), ErrorKind::context);
  EXPECT_EQ(e.full_text(), "reading /etc/x.toml: No such file or directory: os error 2");
  EXPECT_EQ(Error::plain("boom").full_text(), "boom");
}

TEST(Error, ContextIsOnlyPutOverFacilityErrors) {
  const Error e = Error::usage("bad flag").context("reading x");
  EXPECT_EQ(e.kind(), ErrorKind::usage);
  EXPECT_EQ(e.full_text(), "bad flag");
}

TEST(Error, ExitCodes) {
  struct Case {
    Error error;
    int code;
  };
  const Case cases[] = {
      {Error::usage("u"), 2},        {Error::plain("u"), 1},
      {Error::facility("io"), 1},    {Error::facility("io").context("c"), 1},
      {Error::api(409, "409 x"), 3}, {Error::api(412, "412 x"), 3},
      {Error::api(422, "422 x"), 3}, {Error::api(410, "410 x"), 1},
      {Error::api(500, "500 x"), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(exit_code(c.error), c.code) << c.error.full_text();
}

struct StatusPayload : ErrorPayload {
  int extra = 7;
};

TEST(Error, PayloadIsReachableByType) {
  const Error e = Error::api(404, "404 not found", std::make_shared<StatusPayload>());
  ASSERT_NE(e.payload<StatusPayload>(), nullptr);
  EXPECT_EQ(e.payload<StatusPayload>()->extra, 7);
  EXPECT_EQ(Error::plain("x").payload<StatusPayload>(), nullptr);
}

}  // namespace
}  // namespace ov
