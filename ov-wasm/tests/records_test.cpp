// The plug-in records: requests as written, answers as read (both record forms, defaults,
// refusals with their messages), their JSON values, the default time, and the two run bodies.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ov/core/json_text.hpp"
#include "ov/wasm/run.hpp"
#include "test_modules.hpp"

namespace ov::wasm {
namespace {

using nlohmann::json;

// Members are written in a fixed order (abi, program, events), and the keys inside each event come
// out sorted: the event given as b then a is written with a first. default_time, timezone and
// enrichment_tables are left out until set.
TEST(VrlRecords, RequestMembersInOrderAndOptionalOnesLeftOut) {
  VrlRequest r;
  r.program = ".a = 1\n";
  // A null event stays a null in the events array rather than being dropped.
  r.events = {json{{"b", 1}, {"a", "x"}}, json(nullptr)};
  EXPECT_EQ(write_vrl_request(r), R"({"abi":1,"program":".a = 1\n","events":[{"a":"x","b":1},null]})");
  r.default_time = "2024-01-01T00:00:00Z";
  r.timezone = "Europe/Paris";
  // An empty enrichment table is still written, as an empty array under its name.
  r.enrichment_tables["geo"] = {};
  EXPECT_EQ(write_vrl_request(r),
            R"({"abi":1,"program":".a = 1\n","events":[{"a":"x","b":1},null],)"
            R"("default_time":"2024-01-01T00:00:00Z","timezone":"Europe/Paris","enrichment_tables":{"geo":[]}})");
}

// A response with only the required members reads with no diagnostics and an empty
// diagnostics_text; the full one below mixes the object and array forms of each record and carries
// an unknown member that is skipped however deeply it nests.
TEST(VrlRecords, ResponsesThatRead) {
  auto minimal = visit_vrl_response(
      R"({"abi":1,"vector_version":"0.40.0","vrl_version":"0.20.0","compiled":false})");
  ASSERT_TRUE(minimal.has_value()) << minimal.error().full_text();
  EXPECT_FALSE(minimal->compiled);
  EXPECT_TRUE(minimal->diagnostics.empty());
  EXPECT_EQ(minimal->diagnostics_text, "");

  auto full = visit_vrl_response(R"({"abi":2,"vector_version":"v","vrl_version":"w","compiled":true,
    "unknown":{"deep":[[[]]]},
    "diagnostics":[{"severity":"error","code":100,"message":"m","notes":["n"]},
                   ["warning",1,"w",[["l",true,0,4]]]],
    "results":[{"event":null,"output":null,"dropped":false},
               {"event":{"a":1},"output":{"b":2},"dropped":true,"error":"e"}]})");
  ASSERT_TRUE(full.has_value()) << full.error().full_text();
  // The reader takes abi 2 as given; it does not compare the abi with the one the host speaks.
  EXPECT_EQ(full->abi, 2u);
  ASSERT_EQ(full->diagnostics.size(), 2u);
  // The object-form diagnostic has no labels member, so labels default to empty; the array form
  // gives a label as message, primary, start, end, so end reads as 4.
  EXPECT_TRUE(full->diagnostics[0].labels.empty());
  EXPECT_EQ(full->diagnostics[1].labels[0].end, 4u);
  ASSERT_EQ(full->results.size(), 2u);
  EXPECT_TRUE(full->results[0].event.is_null());
  // A null output reads as no output, while a null event stays a JSON null.
  EXPECT_FALSE(full->results[0].output.has_value());

  // Serializing writes every member, defaults included: a missing error becomes null and missing
  // notes an empty array, with keys in sorted order.
  const json value = serialize_vrl_response(*full);
  EXPECT_EQ(ov::json::to_compact(value["results"][0]),
            R"({"dropped":false,"error":null,"event":null,"output":null})");
  EXPECT_EQ(ov::json::to_compact(value["diagnostics"][1]),
            R"({"code":1,"labels":[{"end":4,"message":"l","primary":true,"start":0}],"message":"w","notes":[],"severity":"warning"})");
  EXPECT_EQ(value["abi"], 2);
}

// The refusals cover a duplicate member, a float or a negative where an unsigned is expected, an
// abi of 4294967296 (one past the largest u32), a missing member, an array form of the wrong
// length, null where a sequence is expected, and text after the value.
TEST(VrlRecords, ResponsesThatAreRefused) {
  const std::string head = R"({"abi":1,"vector_version":"v","vrl_version":"w","compiled":true,)";
  const std::pair<std::string, std::string> cases[] = {
      {head + R"("results":[],"results":[]})", "duplicate field `results`"},
      {head + R"("diagnostics":[{"severity":"e","code":1.0,"message":"m"}]})",
       "invalid type: floating point `1.0`, expected u64"},
      {head + R"("diagnostics":[{"severity":"e","code":-1,"message":"m"}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"abi":4294967296,"vector_version":"v","vrl_version":"w","compiled":true})",
       "invalid value: integer `4294967296`, expected u32"},
      {head + R"("results":[{"event":1}]})", "missing field `dropped`"},
      {head + R"("results":[[1, null]]})", "invalid length 2, expected struct VrlResult with 4 elements"},
      {head + R"("results":null})", "invalid type: null, expected a sequence"},
      {R"({"error":null})", "missing field `abi`"},
      {head + R"("results":[]} {})", "trailing characters"},
      {"5", "invalid type: integer `5`, expected struct VrlResponse"},
  };
  // Only the start of each message is compared, because the position appended after " at line "
  // depends on where the reader stopped.
  for (const auto& [text, message] : cases) {
    auto got = visit_vrl_response(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_TRUE(got.error().full_text().starts_with(message + " at line "))
        << text << "\n" << got.error().full_text();
  }
}

// The envelope looks only at error: a string is the module's rejection, null gives no rejection,
// and the array form takes error from its first element, which must then be a string.
TEST(VrlRecords, EnvelopeTellsARejectionApart) {
  EXPECT_EQ(visit_vrl_envelope(R"({"error":"no"})").value(), std::optional<std::string>("no"));
  EXPECT_EQ(visit_vrl_envelope(R"({"error":null,"abi":1})").value(), std::nullopt);
  EXPECT_EQ(visit_vrl_envelope(R"(["no"])").value(), std::optional<std::string>("no"));
  EXPECT_TRUE(visit_vrl_envelope("[1]").error().full_text().starts_with(
      "invalid type: integer `1`, expected a string"));
}

TEST(TelegrafRecords, RequestIsWrittenInOrderWithBase64Samples) {
  TelegrafParseRequest r;
  r.parser = "json_v2";
  r.config_toml = "a = \"\x01\"\n";
  // "{}\xff" is three bytes, so it encodes to four characters with no padding; the empty sample
  // encodes to an empty string, and the two bytes "ab" need one '='.
  r.samples = {{"s.json", base64_encode("{}\xff")}, {"e", base64_encode("")}};
  EXPECT_EQ(write_telegraf_request(r),
            R"({"abi":1,"parser":"json_v2","config_toml":"a = \"\u0001\"\n","samples":[)"
            R"({"name":"s.json","data_b64":"e33/"},{"name":"e","data_b64":""}]})");
  // Once set, metric_name and default_time go between config_toml and samples, and an empty
  // samples list is still written.
  r.metric_name = "m";
  r.default_time = "t";
  r.samples.clear();
  EXPECT_EQ(write_telegraf_request(r),
            R"({"abi":1,"parser":"json_v2","config_toml":"a = \"\u0001\"\n","metric_name":"m","default_time":"t","samples":[]})");
  EXPECT_EQ(base64_encode("ab"), "YWI=");
}

// telegraf_version defaults to empty when absent, a result may come as an array holding only its
// sample, unknown members are skipped, and a repeated tag key keeps its last value.
TEST(TelegrafRecords, ResponsesThatRead) {
  auto r = read_raw_response(R"({"abi":1,"results":[{"sample":"a"},["b"],
      {"sample":"c","error":null,"x":{},"metrics":[{"name":"m","time":"t","tags":{"k":"1","k":"2"},
       "fields":{"f":{"nested":[1]},"g":1.5}}]}]})");
  ASSERT_TRUE(r.has_value()) << r.error().full_text();
  EXPECT_EQ(r->telegraf_version, "");
  ASSERT_EQ(r->results->size(), 3u);
  EXPECT_EQ((*r->results)[1].sample, "b");
  const auto& metric = (*r->results)[2].metrics.at(0);
  EXPECT_EQ(metric.tags.at("k"), "2");
  // sample_result_json fills in what the response left out: error as null and empty line_protocol
  // and warnings.
  EXPECT_EQ(ov::json::to_compact(sample_result_json((*r->results)[2])),
            R"({"error":null,"line_protocol":"","metrics":[{"fields":{"f":{"nested":[1]},"g":1.5},"name":"m","tags":{"k":"2"},"time":"t"}],"sample":"c","warnings":[]})");
  // A null results reads as absent rather than empty, which the Telegraf run body later refuses as
  // "no results".
  auto no_results = read_raw_response(R"({"abi":1,"results":null})");
  ASSERT_TRUE(no_results.has_value());
  EXPECT_FALSE(no_results->results.has_value());
}

TEST(TelegrafRecords, FieldNumbersKeepTheModulesText) {
  // Integers a 64-bit integer or a double would change are written back as the module wrote
  // them; every other number reads as usual.
  auto r = read_raw_response(R"({"abi":1,"results":[{"sample":"a","metrics":[{"name":"m",
      "time":"t","fields":{"a":-0,"b":18446744073709551616,"c":-9223372036854775809,
      "d":18446744073709551617,"e":-0.0,"f":1e2,"g":-7,"h":18446744073709551615}}]}]})");
  ASSERT_TRUE(r.has_value()) << r.error().full_text();
  const auto& fields = (*r->results)[0].metrics.at(0).fields;
  // -0 and the integers outside 64 bits (one past the unsigned maximum, one below the signed
  // minimum) keep their text, 1e2 is a double and comes back as 100.0, and 18446744073709551615
  // fits unsigned 64 bits and reads as usual.
  EXPECT_EQ(ov::json::to_compact(fields),
            R"({"a":-0,"b":18446744073709551616,"c":-9223372036854775809,)"
            R"("d":18446744073709551617,"e":-0.0,"f":100.0,"g":-7,"h":18446744073709551615})");
  // as_number_text gives the kept text only for numbers read that way; -7 is an ordinary integer,
  // so it has none.
  EXPECT_EQ(ov::json::as_number_text(fields["a"]), "-0");
  EXPECT_FALSE(ov::json::as_number_text(fields["g"]).has_value());
}

// The array forms count five members for RawResponse and SampleResult and four for Metric; an
// array of six members is refused as trailing characters, not as a length error.
TEST(TelegrafRecords, ResponsesThatAreRefused) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"abi":1.0,"results":[]})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"results":[]})", "missing field `abi`"},
      {R"({"abi":1,"telegraf_version":null})", "invalid type: null, expected a string"},
      {R"({"abi":1,"results":[{"sample":"a","metrics":[{"name":"m"}]}]})", "missing field `time`"},
      {R"({"abi":1,"results":[{"sample":"a","metrics":[{"name":"m","time":"t","tags":{"k":1}}]}]})",
       "invalid type: integer `1`, expected a string"},
      {"[]", "invalid length 0, expected struct RawResponse with 5 elements"},
      {R"({"abi":1,"results":[[]]})", "invalid length 0, expected struct SampleResult with 5 elements"},
      {R"({"abi":1,"results":[{"sample":"a","metrics":[["m",{}]]}]})",
       "invalid length 2, expected struct Metric with 4 elements"},
      {R"({"abi":1,"results":[1]})", "invalid type: integer `1`, expected struct SampleResult"},
      {"[1,\"\",null,null,null,6]", "trailing characters"},
  };
  for (const auto& [text, message] : cases) {
    auto got = read_raw_response(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_TRUE(got.error().full_text().starts_with(message + " at line "))
        << text << "\n" << got.error().full_text();
  }
  // Fields deeper than the limit are refused; skipped members may nest deeper.
  const std::string deep = std::string(130, '[') + std::string(130, ']');
  EXPECT_TRUE(read_raw_response(R"({"abi":1,"results":[],"x":)" + deep + "}").has_value());
  auto too_deep = read_raw_response(R"({"abi":1,"results":[{"sample":"a","metrics":[{"name":"m","time":"t","fields":{"f":)" + deep + "}}]}]}");
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_TRUE(too_deep.error().full_text().starts_with("recursion limit exceeded"));
}

// Parsing takes a lower-case t and z and a space as separator, applies the offset, and maps second
// 60 to second 59 of the same minute. A time with no zone, a date alone, an empty fraction,
// trailing text, an impossible day or a word is refused.
TEST(DefaultTime, ParsesAndWritesRfc3339) {
  const std::pair<std::string, Instant> good[] = {
      {"1970-01-01T00:00:00Z", {0, 0}},
      {"2024-02-29t12:30:45.5+02:00", {1709202645, 500'000'000}},
      {"1969-12-31 23:59:59.000000001z", {-1, 1}},
      {"2016-12-31T23:59:60Z", {1483228799, 0}},
  };
  for (const auto& [text, instant] : good) {
    auto got = parse_default_time(text);
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error().full_text();
    EXPECT_EQ(*got, instant) << text;
  }
  for (const std::string bad : {"2024-01-01T00:00:00", "2024-02-30T00:00:00Z", "2024-01-01",
                                "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00Zx", "now"}) {
    EXPECT_FALSE(parse_default_time(bad).has_value()) << bad;
  }
  // Formatting always ends in Z, drops trailing zeros of the fraction and leaves out a zero
  // fraction.
  EXPECT_EQ(format_rfc3339({1709202645, 500'000'000}), "2024-02-29T10:30:45.5Z");
  EXPECT_EQ(format_rfc3339({-1, 1}), "1969-12-31T23:59:59.000000001Z");
  EXPECT_EQ(format_rfc3339({0, 0}), "1970-01-01T00:00:00Z");
  // An instant before the epoch gives zero rather than wrapping the unsigned result.
  EXPECT_EQ(clock_since_epoch({-1, 5}), 0u);
}

// A host with no cache for the run bodies.
class RunBodies : public ::testing::Test {
 protected:
  PluginHost host_ = std::move(host_new({}).value());
};

// The first answer ends in a newline and still decodes, so trailing whitespace is allowed, unlike
// the trailing {} below.
TEST_F(RunBodies, VrlRunDecodesTheAnswerOrItsRejection) {
  VrlRequest request;
  request.default_time = "2024-01-01T00:00:00Z";
  auto ok = run_vrl_program(
      host_, test::answer_module(R"({"abi":1,"vector_version":"v","vrl_version":"w","compiled":true})" "\n"),
      request);
  ASSERT_TRUE(ok.has_value()) << ok.error().full_text();
  EXPECT_TRUE(ok->compiled);

  // A string error is the module's rejection and becomes the whole error text; the other faults
  // shown get the "invalid module response: " prefix, and an empty answer fails at column 0.
  const std::pair<std::string, std::string> failures[] = {
      {R"({"error":"bad program"})", "bad program"},
      {R"({"error":null})", "invalid module response: missing field `abi` at line 1 column 14"},
      {"", "invalid module response: EOF while parsing a value at line 1 column 0"},
      {R"({"abi":1,"vector_version":"v","vrl_version":"w","compiled":true} {})",
       "invalid module response: trailing characters at line 1 column 66"},
  };
  for (const auto& [answer, text] : failures) {
    auto got = run_vrl_program(host_, test::answer_module(answer), request);
    ASSERT_FALSE(got.has_value()) << answer;
    EXPECT_EQ(got.error().full_text(), text);
  }
  // A default_time with no zone is refused before the module runs, with the bad text named in the
  // message.
  request.default_time = "2024-01-01T00:00:00";
  EXPECT_TRUE(run_vrl_program(host_, test::answer_module("{}"), request)
                  .error()
                  .full_text()
                  .starts_with("invalid request: default_time 2024-01-01T00:00:00: "));
  // The request's abi must be the one the host speaks, 1.
  request.abi = 2;
  EXPECT_EQ(run_vrl_program(host_, test::answer_module("{}"), request).error().full_text(),
            "invalid request: abi 2 is not supported, this host speaks 1");
}

// The Telegraf body refuses a missing or null results as "no results", passes a module error
// through as it is, and refuses an answer whose abi is not 1; extra members such as parsers are
// ignored.
TEST_F(RunBodies, TelegrafRunChecksTheAnswer) {
  TelegrafParseRequest request;
  const std::pair<std::string, std::string> failures[] = {
      {R"({"abi":1})", "invalid module response: no results"},
      {R"({"abi":1,"results":null})", "invalid module response: no results"},
      {R"({"abi":1,"results":[],"error":"unknown parser"})", "unknown parser"},
      {R"({"abi":2,"results":[]})", "invalid module response: module answered with abi 2"},
  };
  for (const auto& [answer, text] : failures) {
    auto got = run_telegraf_parser(host_, test::answer_module(answer), request);
    ASSERT_FALSE(got.has_value()) << answer;
    EXPECT_EQ(got.error().full_text(), text);
  }
  auto ok = run_telegraf_parser(host_, test::answer_module(R"({"abi":1,"results":[],"parsers":["csv"]})"), request);
  ASSERT_TRUE(ok.has_value()) << ok.error().full_text();
  EXPECT_EQ(ok->telegraf_version, "");
}

// With no default_time set, the body fills in the current time; copy_module(2, 1) writes the
// request to standard error and exits with 1, so the time sent is read from the error text and
// must lie between two readings of now().
TEST_F(RunBodies, AMissingDefaultTimeIsTheCurrentTimeOnTheWireAndTheClock) {
  // The module echoes its request to standard error and fails, so the request can be read back.
  TelegrafParseRequest request;
  const Instant before = now();
  auto got = run_telegraf_parser(host_, test::copy_module(2, 1), request);
  const Instant after = now();
  ASSERT_FALSE(got.has_value());
  const std::string text = got.error().full_text();
  const std::string prefix = "the module exited with code 1: ";
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  const json sent = json::parse(text.substr(prefix.size()));
  const Instant at = parse_default_time(sent["default_time"].get<std::string>()).value();
  // Instants are compared as total nanoseconds, seconds times 1'000'000'000 plus nanos, so a later
  // second with smaller nanos still counts as later.
  EXPECT_LE(before.seconds * 1'000'000'000LL + before.nanos, at.seconds * 1'000'000'000LL + at.nanos);
  EXPECT_LE(at.seconds * 1'000'000'000LL + at.nanos, after.seconds * 1'000'000'000LL + after.nanos);
}

}  // namespace
}  // namespace ov::wasm
