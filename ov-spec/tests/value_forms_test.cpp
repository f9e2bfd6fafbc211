// The value forms of test records: readers, writers, file bytes and secret references.

#include "ov/spec/value_forms.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ov::objects {
namespace {

using nlohmann::json;
using spec::Evidence;
using spec::ParamRef;
using spec::ParamText;
using spec::TestFile;
using spec::TestSecret;

// Each reader gives one fixed refusal text for every shape it does not accept, so every refused
// case below is checked against the same string.
constexpr std::string_view param_text_refusal =
    R"(expected a string or { param = "<name>", format = "…{}…" })";
constexpr std::string_view secret_refusal =
    R"(a secret is { secretRef = "<Secret>" } or { required = true })";
constexpr std::string_view file_refusal = R"(a file is { text = "…" } or { base64 = "…" })";

// A bare JSON string is a literal. An object needs a string "param" and may add a string "format".
// A missing param, an extra key, a wrong value type, an empty object, or a number, boolean or
// array is refused.
TEST(ParamTextForm, LiteralOrParameterReference) {
  EXPECT_EQ(read_param_text("x"), ParamText{"x"});
  EXPECT_EQ(read_param_text(json::parse(R"({"param": "p"})")),
            (ParamText{ParamRef{"p", std::nullopt}}));
  EXPECT_EQ(read_param_text(json::parse(R"({"param": "p", "format": "a{}"})")),
            (ParamText{ParamRef{"p", "a{}"}}));
  // The cases are: format without param, an unknown extra key, a non-string param, a non-string
  // format, an empty table, and three non-string, non-object values.
  for (const char* refused : {R"({"format": "x"})", R"({"param": "p", "x": 1})", R"({"param": 1})",
                              R"({"param": "p", "format": true})", "{}", "5", "true", "[]"}) {
    auto read = read_param_text(json::parse(refused));
    ASSERT_FALSE(read.has_value()) << refused;
    EXPECT_EQ(read.error(), param_text_refusal);
  }
}

// "required" counts only when it is true. The two keys together are refused, as are a non-string
// secretRef and a bare string.
TEST(TestSecretForm, ReferenceOrRequired) {
  EXPECT_EQ(read_test_secret(json::parse(R"({"secretRef": "S"})")), TestSecret{"S"});
  EXPECT_EQ(read_test_secret(json::parse(R"({"required": true})")), TestSecret{});
  for (const char* refused : {R"({"required": false})", R"({"secretRef": "S", "required": true})",
                              R"({"secretRef": 1})", R"("S")", "{}"}) {
    auto read = read_test_secret(json::parse(refused));
    ASSERT_FALSE(read.has_value()) << refused;
    EXPECT_EQ(read.error(), secret_refusal);
  }
}

// Base64 content is kept as written and is not checked when it is read. "not base64!" is accepted
// here, and decoding errors surface only in test_file_bytes.
TEST(TestFileForm, TextOrBase64AsWritten) {
  EXPECT_EQ(read_test_file(json::parse(R"({"text": "hi"})")),
            (TestFile{TestFile::Encoding::text, "hi"}));
  EXPECT_EQ(read_test_file(json::parse(R"({"base64": "not base64!"})")),
            (TestFile{TestFile::Encoding::base64, "not base64!"}));
  for (const char* refused :
       {R"({"text": "a", "base64": "b"})", R"({"text": 1})", R"({"name": "x"})", R"("hi")"}) {
    auto read = read_test_file(json::parse(refused));
    ASSERT_FALSE(read.has_value()) << refused;
    EXPECT_EQ(read.error(), file_refusal);
  }
}

// Matching is case-sensitive, so "Always" is refused with a message that quotes it. A value that
// is not a string gets a message without the value.
TEST(EvidenceForm, OneOfFourTexts) {
  EXPECT_EQ(read_evidence("trace"), Evidence::trace);
  EXPECT_EQ(read_evidence("off"), Evidence::off);
  EXPECT_EQ(read_evidence("Always").error(),
            R"(evidence "Always" is not "off", "failure", "trace" or "always")");
  EXPECT_EQ(read_evidence(3).error(), R"(evidence is "off", "failure", "trace" or "always")");
}

// The expected text comes from dump(). nlohmann's default object keeps keys sorted, which puts
// "format" before "param". Base64 blanks are written back unchanged.
TEST(ValueFormWriters, WriteTheFormsTheReadersAccept) {
  struct Case {
    json written;
    std::string_view want;
  };
  const Case cases[] = {
      {param_text_to_value(ParamText{"x"}), R"("x")"},
      {param_text_to_value(ParamText{ParamRef{"p", std::nullopt}}), R"({"param":"p"})"},
      {param_text_to_value(ParamText{ParamRef{"p", "{}"}}), R"({"format":"{}","param":"p"})"},
      {test_secret_to_value(TestSecret{"S"}), R"({"secretRef":"S"})"},
      {test_secret_to_value(TestSecret{}), R"({"required":true})"},
      {test_file_to_value(TestFile{TestFile::Encoding::base64, " aGk=\n"}),
       R"({"base64":" aGk=\n"})"},
      {test_file_to_value(TestFile{TestFile::Encoding::text, "t"}), R"({"text":"t"})"},
      {evidence_to_value(Evidence::always), R"("always")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written.dump(), c.want);
  // A literal that looks like a reference stays a literal.
  const ParamText literal{R"({"param":"p"})"};
  EXPECT_EQ(read_param_text(param_text_to_value(literal)), literal);
}

// Spaces, tabs, CR and LF are removed before decoding, but a vertical tab is not and counts as an
// invalid symbol. Positions are zero-based: "aG!=" fails at index 2, the '!'.
TEST(TestFileBytes, StrictBase64AfterBlanksAreRemoved) {
  struct Case {
    std::string_view base64;
    std::string_view bytes_or_error;
  };
  const Case cases[] = {
      {"aGk=", "hi"},
      {"  aG\n\tk=\r\n", "hi"},
      {"", ""},
      {"aGVsbG8=", "hello"},
      {"aGVsbA==", "hell"},
      {"QQ", "base64 does not decode: invalid length at 2"},
      {"aGk", "base64 does not decode: invalid length at 3"},
      {"aG!=", "base64 does not decode: invalid symbol at 2"},
      {"aGl=", "base64 does not decode: non-zero trailing bits at 2"},
      {"QR==", "base64 does not decode: non-zero trailing bits at 1"},
      {"Q===", "base64 does not decode: invalid padding length at 1"},
      {"aG=k", "base64 does not decode: invalid symbol at 2"},
      {"aGk=aGk=", "base64 does not decode: invalid symbol at 3"},
      {"aG\vk", "base64 does not decode: invalid symbol at 2"},
  };
  for (const auto& c : cases) {
    auto bytes = test_file_bytes(TestFile{TestFile::Encoding::base64, std::string(c.base64)});
    EXPECT_EQ(bytes ? *bytes : bytes.error(), c.bytes_or_error) << c.base64;
  }
  // Text content is returned byte for byte, including multi-byte UTF-8.
  EXPECT_EQ(test_file_bytes(TestFile{TestFile::Encoding::text, "é"}), "é");
}

// Only an object whose single key is "secretRef" with a string value yields the name. An extra
// key, a non-string value or a bare string gives nullopt.
TEST(SecretRefOf, OnlyTheOneKeyTable) {
  EXPECT_EQ(secret_ref_of(json::parse(R"({"secretRef": "S"})")), "S");
  EXPECT_EQ(secret_ref_of(json::parse(R"({"secretRef": "S", "x": 1})")), std::nullopt);
  EXPECT_EQ(secret_ref_of(json::parse(R"({"secretRef": 1})")), std::nullopt);
  EXPECT_EQ(secret_ref_of("S"), std::nullopt);
}

}  // namespace
}  // namespace ov::objects
