// The local plug-in tools end to end: `vector-vrl` and `telegraf-parse` fetch a module from the
// fake platform's catalog (or their caches), run it in the sandbox and print its answer;
// `catalog` browses the bundles. The modules are small scripted ones built from WebAssembly text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_platform.hpp"
#include "ov/core/file_io.hpp"
#include "process_runner.hpp"
#include "test_modules.hpp"

namespace {

namespace fs = std::filesystem;
using ov::test::ProcessOptions;
using ov::test::ProcessResult;
using ov::testing::Answer;
using ov::testing::FakePlatform;
using ov::testing::json_answer;
namespace modules = ov::wasm::test;

// Catalog modules live at /api/v1/catalog/KIND/VERSION/wasm/NAME; these two versions are the ones
// the tests pass with --version.
constexpr const char* vrl_path = "/api/v1/catalog/vector/0.40.0/wasm/vrl";
constexpr const char* parsers_path = "/api/v1/catalog/telegraf/1.30.0/wasm/parsers";

// Serves module bytes with status 200 and the application/wasm content type.
Answer module_answer(std::string bytes) {
  return Answer{200, {{"content-type", "application/wasm"}}, std::move(bytes)};
}

// Each test gets its own HOME under the temp directory, named by process id and test name, so
// caches and config never leak between tests.
class ToolsProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("ov-tools-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run under the same name before the directories are
    // recreated.
    fs::remove_all(home_);
    fs::create_directories(home_ / "work");
    // The CA certificate written here is handed to the child through ORVELLECTL_CA_CERT.
    files_ = ov::testing::write_pki(platform_.pki(), home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // server defaults to the fake platform's URL; the offline case passes another address.
  ProcessResult run(std::vector<std::string> args, std::string server = {}) const {
    ProcessOptions o;
    o.args = std::move(args);
    // Config and cache homes under home_ keep the module cache inside the test's directory;
    // wasm_dir() depends on the cache one.
    o.env = {{"HOME", home_.string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"XDG_CACHE_HOME", (home_ / "cache").string()},
             {"ORVELLECTL_SERVER", server.empty() ? platform_.url() : server},
             {"ORVELLECTL_TOKEN", "ovt_process_test"},
             {"ORVELLECTL_CA_CERT", files_.ca_cert.string()}};
    // Relative paths are taken from the working directory of the child.
    const auto old = fs::current_path();
    // The child inherits this process's working directory, which is restored right after, so
    // relative file arguments resolve against home_/work.
    fs::current_path(home_ / "work");
    auto result = ov::test::run_process(ORVELLECTL_BIN, o);
    fs::current_path(old);
    return result;
  }

  void write(const std::string& name, const std::string& text) const {
    // Binary mode so bytes such as \xff and line endings are written exactly as given.
    std::ofstream(home_ / "work" / name, std::ios::binary) << text;
  }

  // The cache layout the tests inspect: XDG_CACHE_HOME/orvellectl/wasm.
  fs::path wasm_dir() const { return home_ / "cache" / "orvellectl" / "wasm"; }

  FakePlatform platform_;
  fs::path home_;
  ov::testing::PkiFiles files_;
};

// Three results: one with output, one dropped, one with an error; answer_module builds a module
// that answers with this JSON.
constexpr const char* vrl_answer =
    R"({"abi":1,"vector_version":"0.40.0","vrl_version":"0.19.0","compiled":true,)"
    R"("diagnostics_text":"","results":[{"event":{"a":1},"output":{"b":1,"a":2},"dropped":false},)"
    R"({"event":2,"dropped":true},{"event":3,"dropped":false,"error":"failed"}]})";

TEST_F(ToolsProcessTest, VectorVrlPrintsEachResultAndFailsWithThreeOnAnEventError) {
  platform_.on("GET", vrl_path, module_answer(modules::answer_module(vrl_answer)));
  write("p.vrl", ".a = 2\n");
  write("e.json", "[1, 2, 3]");
  ProcessResult r = run({"vector-vrl", "--version", "0.40.0", "--program", "p.vrl", "e.json"});
  // An event error gives exit code 3 while standard error stays empty.
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.err, "");
  // Output keys print sorted ("a" before "b" though the answer has b first), a dropped event
  // prints "# dropped (abort)", and the summary counts 3 events and 1 error.
  EXPECT_EQ(r.out,
            "{\"a\":2,\"b\":1}\n# dropped (abort)\n# error: failed\n"
            "# vector 0.40.0 (vrl 0.19.0): 3 event(s), 1 error(s)\n");

  r = run({"-o", "json", "vector-vrl", "--version", "0.40.0", "--program", "p.vrl", "e.json"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  // In JSON every result carries all four keys, with null for the missing ones.
  EXPECT_EQ(doc["results"][1], (nlohmann::json{{"dropped", true}, {"error", nullptr},
                                                {"event", 2}, {"output", nullptr}}));
  // Pretty-printed with a two-space indent and keys sorted, so abi comes before compiled.
  EXPECT_TRUE(r.out.starts_with("{\n  \"abi\": 1,\n  \"compiled\": true,\n"));

  // The compiled module was cached after the first run, private to the user.
  int cwasm = 0;
  // Exactly one .cwasm file, and its folder grants permissions to the owner only.
  for (const auto& entry : fs::directory_iterator(wasm_dir() / "compiled")) {
    cwasm += entry.path().extension() == ".cwasm";
  }
  EXPECT_EQ(cwasm, 1);
  EXPECT_EQ(fs::status(wasm_dir() / "compiled").permissions() & fs::perms::all,
            fs::perms::owner_all);
}

// A cache that cannot be written ends the run with exit code 1 and one line naming the path it
// concerns, its cause once: a file where the cache folder or the compiled-module folder must
// be, or a folder where the compiled module must be.
TEST_F(ToolsProcessTest, CacheFailuresNameTheirPath) {
  // The first run fills the cache, so the .cwasm path exists for the first case to replace.
  platform_.on("GET", vrl_path, module_answer(modules::answer_module(vrl_answer)));
  write("p.vrl", ".a = 2\n");
  write("e.json", "[1]");
  const std::vector<std::string> args = {"vector-vrl", "--version", "0.40.0", "--program",
                                         "p.vrl", "e.json"};
  ASSERT_EQ(run(args).exit_code, 3);
  fs::path cwasm;
  for (const auto& entry : fs::directory_iterator(wasm_dir() / "compiled")) {
    if (entry.path().extension() == ".cwasm") cwasm = entry.path();
  }
  ASSERT_FALSE(cwasm.empty());

  const fs::path cache_root = wasm_dir().parent_path();
  struct Case {
    fs::path obstacle;
    bool folder;
    fs::path named;
    std::string cause;
  };
  // obstacle is replaced by a folder or a file, named is the path the error must cite. In the last
  // case a file replaces cache_root, yet the error names wasm_dir(), the folder that cannot be
  // made under it.
  const Case cases[] = {
      {cwasm, true, cwasm, "Is a directory (os error 21)"},
      {wasm_dir() / "compiled", false, wasm_dir() / "compiled", "Not a directory (os error 20)"},
      {cache_root, false, wasm_dir(), "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obstacle);
    // Cases run in this order: each removal also clears the previous obstacle, since compiled
    // contains the .cwasm and cache_root contains compiled.
    fs::remove_all(c.obstacle);
    if (c.folder) {
      fs::create_directory(c.obstacle);
    } else {
      // Writing a file at cache_root works because its parent, the cache home, still exists.
      std::ofstream(c.obstacle) << "x";
    }
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "error: module cache " + c.named.string() + ": " + c.cause + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ToolsProcessTest, VectorVrlExitCodes) {
  // Version 1 fails to compile with diagnostics, 2 compiles with no results, 3 answers with an
  // error field.
  platform_.on("GET", "/api/v1/catalog/vector/1/wasm/vrl",
               module_answer(modules::answer_module(
                   R"({"abi":1,"vector_version":"1","vrl_version":"2","compiled":false,)"
                   R"("diagnostics_text":"error[E100]: bad\n"})")));
  platform_.on("GET", "/api/v1/catalog/vector/2/wasm/vrl",
               module_answer(modules::answer_module(
                   R"({"abi":1,"vector_version":"1","vrl_version":"2","compiled":true})")));
  platform_.on("GET", "/api/v1/catalog/vector/3/wasm/vrl",
               module_answer(modules::answer_module(R"({"error":"unsupported request"})")));
  write("p.vrl", ".");
  // An empty events file means zero events, as the "0 event(s)" lines show.
  write("e.json", "");
  // Row 2 has one cell for two columns, which the table case rejects.
  write("t.csv", "a,b\nx\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  // Diagnostics go to standard output with exit 3; a module error goes to standard error with exit
  // 1; a malformed --table exits 2; a time without UTC offset is an invalid request with exit 1.
  const Case cases[] = {
      {{"--version", "1"}, 3, "error[E100]: bad\n# vector 1 (vrl 2): 0 event(s), 0 error(s)\n", ""},
      {{"--version", "2"}, 0, "# vector 1 (vrl 2): 0 event(s), 0 error(s)\n", ""},
      {{"--version", "3"}, 1, "", "error: unsupported request\n"},
      {{"--version", "2", "--table", "geo"}, 2, "", "error: --table geo: expected NAME=FILE\n"},
      {{"--version", "2", "--table", "t=t.csv"}, 2, "",
       "error: --table t=t.csv: row 2: 1 cells for 2 columns\n"},
      {{"--version", "2", "--time", "2024-01-01T00:00:00"}, 1, "",
       "error: invalid request: default_time 2024-01-01T00:00:00: the time has no UTC offset "
       "(add \"Z\" or \"+00:00\")\n"},
  };
  for (const auto& c : cases) {
    // The base arguments lack --version; each case supplies it.
    std::vector<std::string> args = {"vector-vrl", "--program", "p.vrl", "e.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, c.code) << testing::PrintToString(c.args) << r.err;
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
  }
}

TEST_F(ToolsProcessTest, VectorVrlRequestAsTheModuleReadsIt) {
  // The module copies its standard input to standard error and exits with 1, so the error
  // message holds the request byte for byte.
  platform_.on("GET", vrl_path, module_answer(modules::copy_module(2, 1)));
  // Without --version the version comes from the agents summary; its single group, 0.40.0, selects
  // vrl_path.
  platform_.on("GET", "/api/v1/agents/summary",
               json_answer(R"({"groups":[{"key":{"version":"0.40.0"},"count":2}]})"));
  write("p.vrl", ".x = \"é\"\n");
  write("a.json", "{\"b\":1,\"a\":[1,2]}\n");
  // The blank line in b.jsonl is skipped; events from a.json and b.jsonl are joined in argument
  // order.
  write("b.jsonl", "1\n\n\"two\"\n");
  write("geo.csv", "code,name\n1,x\n");
  write("u.json", "[]");
  const auto before = std::chrono::system_clock::now();
  // geo is given twice but the request holds one geo table; u.json's empty array becomes an empty
  // table and CSV cells become strings ("1").
  ProcessResult r = run({"vector-vrl", "--program", "p.vrl", "--timezone", "Europe/Paris",
                         "--table", "geo=geo.csv", "--table", "u=u.json", "--table", "geo=geo.csv",
                         "a.json", "b.jsonl"});
  const auto after = std::chrono::system_clock::now();
  EXPECT_EQ(r.exit_code, 1);
  const std::string prefix = "error: the module exited with code 1: ";
  ASSERT_TRUE(r.err.starts_with(prefix)) << r.err;
  // Strips the prefix and the trailing newline, leaving the request the module read.
  const std::string request = r.err.substr(prefix.size(), r.err.size() - prefix.size() - 1);
  // 16 is the length of the literal "default_time":" that precedes the value.
  const auto time_at = request.find("\"default_time\":\"") + 16;
  const std::string time = request.substr(time_at, request.find('"', time_at) - time_at);
  // Keys inside events come out sorted (a before b although the input had b first) and é stays raw
  // UTF-8.
  EXPECT_EQ(request,
            R"({"abi":1,"program":".x = \"é\"\n","events":[{"a":[1,2],"b":1},1,"two"],"default_time":")" +
                time +
                R"(","timezone":"Europe/Paris","enrichment_tables":{"geo":[{"code":"1","name":"x"}],"u":[]}})");
  // The default time is the current time in UTC.
  std::tm tm{};
  // Only whole seconds are parsed, so before is floored to seconds; the "Z" suffix is checked
  // separately.
  ASSERT_NE(strptime(time.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << time;
  const auto at = std::chrono::system_clock::from_time_t(timegm(&tm));
  EXPECT_LE(std::chrono::floor<std::chrono::seconds>(before), at);
  EXPECT_LE(at, after);
  EXPECT_TRUE(time.ends_with("Z"));

  const auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The summary is asked for vector agents grouped by version before the module is fetched.
  EXPECT_EQ(requests[0].target, "/api/v1/agents/summary?kind=vector&group_by=version");
  EXPECT_EQ(requests[1].target, vrl_path);
}

TEST_F(ToolsProcessTest, TelegrafParseRequestAndOutputs) {
  platform_.queue("GET", parsers_path, {module_answer(modules::copy_module(2, 1))});
  write("p.toml", "data_format = \"json\"\n");
  fs::create_directories(home_ / "work" / "d");
  // The length is given explicitly because the literal holds the byte \xff; the sample is sent
  // base64-encoded.
  write("d/s.json", std::string("{\"v\":1}\xff", 8));
  write("s.json", "");
  // Sample names are base names, so d/s.json and s.json both appear as "s.json"; an empty file
  // gives an empty data_b64, and a --time with offset passes through unchanged.
  ProcessResult r = run({"telegraf-parse", "--version", "1.30.0", "--parser", "json",
                         "--config", "p.toml", "--metric-name", "m", "--time",
                         "2024-05-01T12:00:00+02:00", "d/s.json", "s.json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "error: the module exited with code 1: "
            R"({"abi":1,"parser":"json","config_toml":"data_format = \"json\"\n","metric_name":"m",)"
            R"("default_time":"2024-05-01T12:00:00+02:00","samples":[{"name":"s.json","data_b64":"eyJ2Ijoxff8="},)"
            R"({"name":"s.json","data_b64":""}]})" "\n");

  const std::string answer =
      R"({"abi":1,"telegraf_version":"1.30.2","results":[)"
      R"({"sample":"s.json","line_protocol":"m,host=a v=1i","warnings":["w"],)"
      R"("metrics":[{"name":"m","tags":{"host":"a"},"fields":{"v":1},"time":"t"}]},)"
      R"({"sample":"s.json","error":"bad input","metrics":[{"name":"m","fields":{"v":1.5},"time":"t"}]}]})";
  platform_.on("GET", "/api/v1/catalog/telegraf/1.31.0/wasm/parsers",
               module_answer(modules::answer_module(answer)));
  r = run({"telegraf-parse", "--version", "1.31.0", "--parser", "json", "--config", "p.toml",
           "s.json"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  // The summary uses the answer's telegraf_version (1.30.2), not the requested 1.31.0, and reports
  // a type conflict because v is an integer in one metric and a float in the other, listed
  // alphabetically.
  EXPECT_EQ(r.out,
            "# s.json\nm,host=a v=1i\n# warning: w\n# s.json\n# error: bad input\n"
            "# telegraf 1.30.2: 2 metric(s); tags: host; fields: v\n"
            "# type conflict: v is float,integer\n");
  r = run({"-o", "json", "telegraf-parse", "--version", "1.31.0", "--parser", "json", "--config",
           "p.toml", "s.json"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["summary"], nlohmann::json::parse(
                                R"({"errors":1,"field_keys":["v"],"metrics":2,"tag_keys":["host"],
                                    "type_conflicts":{"v":["float","integer"]}})"));
  // Missing tags in a metric come back as an empty object.
  EXPECT_EQ(doc["results"][1]["metrics"][0]["tags"], nlohmann::json::object());

  // "parquet" takes its own module.
  platform_.on("GET", "/api/v1/catalog/telegraf/1.31.0/wasm/parsers-parquet",
               module_answer(modules::answer_module(R"({"abi":1,"results":[]})")));
  // parquet fetches parsers-parquet; the answer lacks telegraf_version, so the summary prints an
  // empty version and "-" for no tags or fields.
  r = run({"telegraf-parse", "--version", "1.31.0", "--parser", "parquet", "--config", "p.toml",
           "s.json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "# telegraf : 0 metric(s); tags: -; fields: -\n");

  // No Telegraf agent to take the version from.
  platform_.on("GET", "/api/v1/agents/summary", json_answer(R"({"groups":[]})"));
  // Neither --version nor any agent group gives a usage error with exit code 2.
  r = run({"telegraf-parse", "--parser", "json", "--config", "p.toml", "s.json"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: no telegraf agents to take the version from; give --version\n");
}

TEST_F(ToolsProcessTest, ModuleFetchRoads) {
  const std::string module = modules::answer_module(R"({"abi":1,"results":[]})");
  // A cached module file is named by its digest plus this suffix.
  const std::string digest_file_suffix = ".wasm";
  write("p.toml", "");
  write("s", "x");
  const std::vector<std::string> args = {"telegraf-parse", "--version", "1.30.0", "--parser",
                                         "csv", "--config", "p.toml", "s"};
  // 200, then 304 with the entity tag of the cached copy.
  platform_.queue("GET", parsers_path, {module_answer(module), Answer{304, {}, ""}});
  EXPECT_EQ(run(args).exit_code, 0);
  ProcessResult r = run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The first fetch has no cached copy, so no entity tag is sent.
  EXPECT_EQ(requests[0].header("if-none-match"), std::nullopt);
  const std::string pointer =
      ov::lib::read_file(wasm_dir() / "telegraf-1.30.0-parsers.sha256").value_or("");
  // The pointer file holds the 64-character digest and one more character; the next request sends
  // the digest in quotes as If-None-Match.
  ASSERT_EQ(pointer.size(), 65u);
  EXPECT_EQ(requests[1].header("if-none-match"), "\"" + pointer.substr(0, 64) + "\"");

  // 304 while the cached file was changed: fetched again without the entity tag.
  std::ofstream(wasm_dir() / (pointer.substr(0, 64) + digest_file_suffix), std::ios::trunc) << "x";
  platform_.clear_requests();
  platform_.queue("GET", parsers_path, {Answer{304, {}, ""}, module_answer(module)});
  r = run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("if-none-match"), std::nullopt);

  // Offline on a closed port: the cached copy serves, with one line on standard error.
  r = run(args, "http://127.0.0.1:9");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("offline (")) << r.err;
  EXPECT_TRUE(r.err.ends_with("); using the cached module\n")) << r.err;
  // Exactly one line of standard error.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

  // 404: the error of the repeated request.
  platform_.on("GET", "/api/v1/catalog/telegraf/9.9.9/wasm/parsers",
               json_answer(R"({"code":"not_found","title":"Not Found","detail":"no such bundle"})", 404));
  r = run({"telegraf-parse", "--version", "9.9.9", "--parser", "csv", "--config", "p.toml", "s"});
  EXPECT_EQ(r.exit_code, 1);
  // The problem body is rendered as "404 DETAIL (CODE)".
  EXPECT_EQ(r.err, "error: 404 no such bundle (not_found)\n");

  // A version with "/" goes encoded; its pointer file has "_" in its place.
  platform_.clear_requests();
  platform_.on("GET", "/api/v1/catalog/telegraf/1.30/rc1/wasm/parsers", module_answer(module));
  r = run({"telegraf-parse", "--version", "1.30/rc1", "--parser", "csv", "--config", "p.toml", "s"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The route is registered with a raw slash, yet the request carries %2F.
  EXPECT_EQ(platform_.requests().at(0).target, "/api/v1/catalog/telegraf/1.30%2Frc1/wasm/parsers");
  EXPECT_TRUE(fs::exists(wasm_dir() / "telegraf-1.30_rc1-parsers.sha256"));
}

TEST_F(ToolsProcessTest, CatalogSearchAndShow) {
  // 1.30 < 1.4.0 < 1.10.0 < 1.30 is a cycle: the valid versions rank above the other text.
  platform_.on("GET", "/api/v1/catalog/bundles",
               json_answer(R"({"items":[{"agent_kind":"telegraf","version":"1.4.0"},
                                        {"agent_kind":"telegraf","version":"1.30"},
                                        {"agent_kind":"vector","version":"9.0.0"},
                                        {"agent_kind":"telegraf","version":"1.10.0"}]})"));
  platform_.on("GET", "/api/v1/catalog/telegraf/1.10.0/plugins",
               json_answer(R"({"items":[{"section":"inputs","plugin":"cpu","since":"1.0",
                                         "deprecated":null,"description":"CPU"}]})"));
  // Without --kind the search used telegraf and the highest valid version 1.10.0, skipping vector
  // 9.0.0; "cpu time" is sent as q=cpu+time.
  ProcessResult r = run({"catalog", "search", "cpu time"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Columns are padded to align, and a null deprecated prints as "-".
  EXPECT_EQ(r.out,
            "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\n"
            "inputs   cpu     1.0    -           CPU\n");
  auto requests = platform_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, "/api/v1/catalog/telegraf/1.10.0/plugins?q=cpu+time");

  platform_.clear_requests();
  platform_.on("GET", "/api/v1/catalog/telegraf/1.29.0/plugins/inputs/cpu",
               json_answer(R"({"section":"inputs","plugin":"cpu","description":"CPU","since":"1.0",
                               "deprecated":null,"sample":"[[inputs.cpu]]"})"));
  // With --version given no bundle list is fetched, so only one request is made.
  r = run({"catalog", "show", "telegraf", "inputs.cpu", "--version", "1.29.0"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "plugin:      inputs.cpu (telegraf 1.29.0)\n"
            "description: CPU\nsince:       1.0\ndeprecated:  -\n\nsample:\n[[inputs.cpu]]\n");
  EXPECT_EQ(platform_.requests().size(), 1u);

  r = run({"-o", "json", "catalog", "show", "telegraf", "inputs.cpu", "--version", "1.29.0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(nlohmann::json::parse(r.out)["sample"], "[[inputs.cpu]]");

  // "inputs" has no dot, a usage error with exit code 2.
  r = run({"catalog", "show", "vector", "inputs"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "error: expected SECTION.PLUGIN, e.g. inputs.cpu\n");
  // No bundle of kind alloy is listed, which is exit code 1.
  r = run({"catalog", "search", "x", "--kind", "alloy"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: no catalog bundle for alloy\n");
}

}  // namespace
