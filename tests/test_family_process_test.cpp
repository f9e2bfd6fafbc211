// `test` (lists, runs, history, evidence, trial runs and recording import) run as child
// processes against the fake platform over HTTPS.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "ov/core/quote.hpp"
#include "platform_process.hpp"
#include "scratch_files.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ov::testing::json_answer;

// Fixture layered on PlatformProcessTest. The tests here use the base's work(), run(), options(),
// platform_ and take_requests() for the scratch directory, the child launcher, the fake routes and
// the recorded requests.
class TestFamilyProcess : public ov::testing::PlatformProcessTest {
 protected:
  // Static wrappers so each test can call write(path, text) and read(path) without naming the
  // scratch-file helpers.
  static void write(const fs::path& path, const std::string& text) {
    ov::testing::write_scratch_file(path, text);
  }
  static std::string read(const fs::path& path) { return ov::testing::read_scratch_file(path); }
  // A working copy at work()/wc with a Test that imports a module, the module in a nested
  // directory, and an Environment.
  fs::path make_working_copy() {
    // Everything sits under wc rather than work() itself, so a test can first use loose files in
    // work() and then build a working copy beside them, as the import test does.
    const fs::path wc = work() / "wc";
    // The tests treat a tree with this file as a working copy; loose trees without it, like
    // work()/loose, take the outside-a-working-copy paths.
    write(wc / ".orvelle/base.json", "{\"revision\": 5}\n");
    // The Test imports only "util", yet the try request expects both modules, so every module
    // under test-modules is sent, not just the imported ones.
    write(wc / "tests/checkout.toml", test_file("imports = [\"util\"]\n"));
    write(wc / "test-modules/util.toml", module_file("util"));
    // Nested two levels down so the try request proves that module discovery recurses and reports
    // "test-modules/a/b.toml" with its full relative path.
    write(wc / "test-modules/a/b.toml", module_file("b"));
    // Has no .toml extension, and the try request lists only the two .toml modules, so such files
    // are skipped.
    write(wc / "test-modules/notes.txt", "not a module");
    // This is what "--env staging" resolves to; the try request expects environment_file.path to
    // be "environments/staging.toml".
    write(wc / "environments/staging.toml",
          "apiVersion = \"v1\"\nkind = \"Environment\"\n\n[metadata]\nname = \"staging\"\n"
          "owner = \"web\"\n\n[spec]\nvalues = {region = \"eu\"}\n");
    return wc;
  }
  // extra is spliced into [spec] between timeout and script, so callers can add keys such as
  // imports; "" yields a Test with no imports at all.
  static std::string test_file(const std::string& extra) {
    return "apiVersion = \"v1\"\nkind = \"Test\"\n\n[metadata]\nname = \"checkout\"\n"
           "owner = \"web\"\n\n[spec]\ntimeout = \"1m\"\n" +
           extra + "script = \"app.step('x');\"\nbrowser = {startUrl = \"https://a.example/\"}\n";
  }
  // name goes into metadata.name; the returned text is also compared verbatim with the content
  // sent in module_files.
  static std::string module_file(const std::string& name) {
    return "apiVersion = \"v1\"\nkind = \"TestModule\"\n\n[metadata]\nname = \"" + name +
           "\"\nowner = \"web\"\n\n[spec]\nscript = \"export const x = 1;\"\n";
  }
  // Starts from the base's options() and only overrides cwd, so relative arguments and
  // working-copy discovery begin at dir.
  ov::test::ProcessResult run_in(const fs::path& dir, std::vector<std::string> args) {
    auto o = options(std::move(args));
    o.cwd = dir.string();
    return ov::test::run_process(ORVELLECTL_BIN, o);
  }
};

// Each command is a separate child; the requests of all of them are checked together at the end,
// in call order.
TEST_F(TestFamilyProcess, ListShowRunsAndHistoryRequests) {
  platform_.on("GET", "/api/v1/tests",
               json_answer(R"({"items":[{"name":"checkout",)"
                           R"("owner":"web"}]})"));
  // No limit is given, yet the target list shows the client always asks for limit=1000.
  auto list = run({"-o", "json", "test", "list"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(json::parse(list.out)["items"][0]["name"], "checkout");

  // Routes are registered with a raw space while the recorded targets carry %20, so the fake
  // platform matches on the decoded path.
  platform_.on("GET", "/api/v1/tests/check out", json_answer(R"({"name":"check out"})"));
  EXPECT_EQ(run({"test", "show", "check out"}).exit_code, 0);

  // Four runs: "passed", "failed", no result, and "Passed". The default view drops only r1, so the
  // filter removes an exact lowercase "passed" and keeps a missing result and other casing.
  platform_.on("GET", "/api/v1/tests/check out/runs",
               json_answer(R"({"items":[{"id":"r1","result":"passed"},{"id":"r2",)"
                           R"("result":"failed"},{"id":"r3"},{"id":"r4","result":"Passed"}]})"));
  auto runs = run({"-o", "json", "test", "runs", "check out"});
  EXPECT_EQ(runs.exit_code, 0) << runs.err;
  std::vector<std::string> ids;
  const auto kept = json::parse(runs.out);
  for (const auto& r : kept["items"]) ids.push_back(r["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"r2", "r3", "r4"}));
  // --all returns all four, and both runs commands send the same target, so the filtering happens
  // in the client, not on the server.
  auto all = run({"-o", "json", "test", "runs", "check out", "--all"});
  EXPECT_EQ(json::parse(all.out)["items"].size(), 4u);

  platform_.on("GET", "/api/v1/tests/check out/history", json_answer(R"({"items":[]})"));
  // Without --days the wording says 30 days and no query string is sent; with options, "stage 1"
  // is form-encoded as stage+1 and environment precedes days.
  auto history = run({"test", "history", "check out"});
  EXPECT_EQ(history.out, "check out: no kept runs in the last 30 days\n");
  auto week = run({"test", "history", "check out", "--env", "stage 1", "--days", "7"});
  EXPECT_EQ(week.out, "check out: no kept runs in the last 7 days\n");

  const auto requests = take_requests();
  std::vector<std::string> targets;
  for (const auto& r : requests) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "/api/v1/tests?limit=1000",
                         "/api/v1/tests/check%20out",
                         "/api/v1/tests/check%20out/runs?limit=1000",
                         "/api/v1/tests/check%20out/runs?limit=1000",
                         "/api/v1/tests/check%20out/history",
                         "/api/v1/tests/check%20out/history?environment=stage+1&days=7",
                     }));
}

// Evidence arrives out of idx order (7, 1, 3); requests and "wrote" lines follow this array order.
// Names come from kind and idx: frame 7 becomes frames/0007.jpg (four-digit padding), network
// becomes network.json, screenshot 3 becomes 3-screenshot.png, the extension following media_type.
constexpr const char* kRunWithEvidence =
    R"({"id":"run 7","test":"checkout","result":"failed","message":"boom","evidence":[)"
    R"({"idx":7,"kind":"frame","media_type":"image/jpeg"},)"
    R"({"idx":1,"kind":"network","media_type":"application/json"},)"
    R"({"idx":3,"kind":"screenshot","media_type":"image/png"}]})";

TEST_F(TestFamilyProcess, RunShowSavesEvidence) {
  platform_.on("GET", "/api/v1/test-runs/run 7", json_answer(kRunWithEvidence));
  platform_.on("GET", "/api/v1/test-runs/run 7/evidence/7", {200, {}, "JPEG"});
  platform_.on("GET", "/api/v1/test-runs/run 7/evidence/1", {200, {}, "[]"});
  platform_.on("GET", "/api/v1/test-runs/run 7/evidence/3", {200, {}, "PNG"});

  // The relative "ev" resolves against the child's working directory, which the assertions show to
  // be work().
  auto shown = run({"test", "run-show", "run 7", "--evidence", "ev"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  const fs::path ev = work() / "ev";
  EXPECT_EQ(read(ev / "frames/0007.jpg"), "JPEG");
  EXPECT_EQ(read(ev / "network.json"), "[]");
  EXPECT_EQ(read(ev / "3-screenshot.png"), "PNG");
  // The result line joins result and message as "failed: boom".
  EXPECT_NE(shown.out.find("result:      failed: boom\n"), std::string::npos) << shown.out;
  // The "wrote" lines close the human output, one per file in evidence-array order.
  EXPECT_TRUE(shown.out.ends_with("wrote " + (ev / "frames/0007.jpg").string() + "\nwrote " +
                                  (ev / "network.json").string() + "\nwrote " +
                                  (ev / "3-screenshot.png").string() + "\n"))
      << shown.out;
  std::vector<std::string> targets;
  for (const auto& r : take_requests()) targets.push_back(r.target);
  EXPECT_EQ(targets,
            (std::vector<std::string>{
                "/api/v1/test-runs/run%207", "/api/v1/test-runs/run%207/evidence/7",
                "/api/v1/test-runs/run%207/evidence/1", "/api/v1/test-runs/run%207/evidence/3"}));

  // A second download into the same folder keeps the first: its files take names of their own.
  auto as_json = run({"-o", "json", "test", "run-show", "run 7", "--evidence", "ev"});
  ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
  // In JSON the written paths appear under evidence_files; each clashing name gets "-2" before its
  // extension, e.g. frames/0007.jpg becomes frames/0007-2.jpg.
  EXPECT_EQ(json::parse(as_json.out)["evidence_files"],
            json::parse("[\"" + (ev / "frames/0007-2.jpg").string() + "\",\"" +
                        (ev / "network-2.json").string() + "\",\"" +
                        (ev / "3-screenshot-2.png").string() + "\"]"));

  // A run with no evidence key still creates the directory and reports an empty array, while
  // without --evidence the key is absent, so "asked, found none" differs from "not asked".
  platform_.on("GET", "/api/v1/test-runs/bare", json_answer(R"({"id":"bare"})"));
  auto bare = run({"-o", "json", "test", "run-show", "bare", "--evidence", "ev2"});
  EXPECT_EQ(json::parse(bare.out)["evidence_files"], json::array());
  EXPECT_TRUE(fs::is_directory(work() / "ev2"));
  auto plain = run({"-o", "json", "test", "run-show", "bare"});
  EXPECT_FALSE(json::parse(plain.out).contains("evidence_files"));
}

// Kinds shaped like paths ("../../x", "/etc/passwd", "..") never shape file names: each becomes
// IDX-evidence.EXT, with .txt from text/plain and .bin when media_type is missing.
TEST_F(TestFamilyProcess, HostileEvidenceStaysInsideTheDirectory) {
  platform_.on("GET", "/api/v1/test-runs/h",
               json_answer(R"({"id":"h","evidence":[{"idx":1,"kind":"../../x"},)"
                           R"({"idx":2,"kind":"/etc/passwd","media_type":"text/plain"},)"
                           R"({"idx":3,"kind":".."}]})"));
  for (int i = 1; i <= 3; ++i)
    platform_.on("GET", "/api/v1/test-runs/h/evidence/" + std::to_string(i),
                 {200, {}, "E" + std::to_string(i)});
  // "a/b" does not exist yet, so the command must create both levels.
  auto shown = run({"test", "run-show", "h", "--evidence", "a/b"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  std::vector<std::string> names;
  // Walks all of work() instead of a/b, so a file written anywhere outside the target directory
  // would also show up in names.
  for (const auto& entry : fs::recursive_directory_iterator(work()))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), work()).string());
  // Directory iteration order is unspecified; sorting makes the comparison stable.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a/b/1-evidence.bin", "a/b/2-evidence.txt",
                                             "a/b/3-evidence.bin"}));

  // A link planted at DIR/frames leads nowhere: the command fails and the outside stays empty.
  fs::create_directories(work() / "outside");
  fs::create_directories(work() / "planted");
  // The frame would be written under planted/frames, which now links to outside; following the
  // link would put it there.
  fs::create_directory_symlink(work() / "outside", work() / "planted/frames");
  platform_.on("GET", "/api/v1/test-runs/f",
               json_answer(R"({"id":"f","evidence":[{"idx":7,"kind":"frame"}]})"));
  platform_.on("GET", "/api/v1/test-runs/f/evidence/7", {200, {}, "F"});
  auto refused = run({"test", "run-show", "f", "--evidence", "planted"});
  // Standard output stays empty, so not even the run's details are printed when the link is
  // refused.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("is a symbolic link, not a directory"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(fs::is_empty(work() / "outside"));
}

TEST_F(TestFamilyProcess, TryInsideAWorkingCopySendsModulesEnvironmentAndParams) {
  const fs::path wc = make_working_copy();
  // Two parts with inline data. The second part's name carries backslashes and "..", yet it lands
  // as out/shot.png, so only the last component is kept. The first part also has text, written
  // beside it as step-2.txt.
  platform_.on("POST", "/api/v1/tools/tests/try",
               json_answer(R"({"test":"checkout","result":"failed","duration_ms":1200,)"
                           R"("runner":{"name":"lab 1"},"steps":[{"result":"passed","name":"open",)"
                           R"("line":2},{"result":"failed","name":"pay","error":"declined"}],)"
                           R"("message":"1 step failed","output":"log line  \n\n",)"
                           R"("evidence":[{"part":"steps/step-2.json","data":"eyJ4IjoxfQ==",)"
                           R"("text":"x is 1"},{"part":"..\\..\\shot.png","data":"UE5H"}]})"));
  // Run from wc/tests, so "checkout.toml" and "../out" are relative to that directory.
  auto tried = run_in(wc / "tests",
                      {"test", "try", "checkout.toml", "--env", "staging", "--runner", "lab 1",
                       "--param", "a=1", "--param", "a=2", "--param", "x=", "--out", "../out"});
  // A failed test result maps to exit code 3, distinct from the 1 and 2 of refusals below.
  EXPECT_EQ(tried.exit_code, 3) << tried.err;
  // Built unnormalised because the command prints the path as given (tests/../out); the reads
  // below use wc/out, the same directory.
  const fs::path out = wc / "tests/../out";
  // Header with duration and runner name; steps numbered with two digits, "(line N)" only when
  // present, error after a colon; then the message; then output with trailing whitespace trimmed
  // ("log line  \n\n" prints as "log line"); then result.json and each written part.
  EXPECT_EQ(tried.out,
            "checkout: failed in 1200 ms on lab 1\n"
            "  01 passed open (line 2)\n"
            "  02 failed pay: declined\n"
            "1 step failed\n"
            "--- output\n"
            "log line\n"
            "wrote " +
                (out / "result.json").string() +
                "\n"
                // The parts bear the answer's names: quoted.
                "wrote " +
                ov::quoted((out / "step-2.json").string()) +
                "\n"
                "wrote " +
                ov::quoted((out / "step-2.txt").string()) +
                "\n"
                "wrote " +
                ov::quoted((out / "shot.png").string()) + "\n");
  EXPECT_EQ(read(wc / "out/shot.png"), "PNG");
  EXPECT_EQ(read(wc / "out/step-2.txt"), "x is 1");
  // result.json keeps the evidence entries but without data and text, which went into their own
  // files.
  const auto saved = json::parse(read(wc / "out/result.json"));
  EXPECT_FALSE(saved["evidence"][0].contains("data"));
  EXPECT_FALSE(saved["evidence"][0].contains("text"));

  const auto requests = take_requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto body = json::parse(requests[0].body);
  // The argument was "checkout.toml" from wc/tests, but the path is sent relative to the
  // working-copy root.
  EXPECT_EQ(body["path"], "tests/checkout.toml");
  EXPECT_EQ(body["content"], read(wc / "tests/checkout.toml"));
  // Sorted by path (a/b before util), notes.txt excluded, and b included although only util is
  // imported.
  EXPECT_EQ(
      body["module_files"],
      json::parse(
          json::array({{{"path", "test-modules/a/b.toml"}, {"content", module_file("b")}},
                       {{"path", "test-modules/util.toml"}, {"content", module_file("util")}}})
              .dump()));
  EXPECT_EQ(body["runner"], "lab 1");
  EXPECT_EQ(body["environment"], "staging");
  EXPECT_EQ(body["environment_file"]["path"], "environments/staging.toml");
  // A repeated --param keeps the last value (a=2), "x=" gives an empty string, and all values are
  // sent as strings.
  EXPECT_EQ(body["params"], json::parse(R"({"a":"2","x":""})"));
}

TEST_F(TestFamilyProcess, TryRefusesFilesThatDoNotLoadAsTests) {
  const fs::path wc = make_working_copy();
  // util.toml loads as a TestModule, so try refuses it and names the kind it found.
  auto module = run_in(wc, {"test", "try", "test-modules/util.toml"});
  EXPECT_EQ(module.exit_code, 1);
  EXPECT_EQ(module.err, "error: test-modules/util.toml is a TestModule, not a Test\n");
  // A ".." stays in the working-copy path, which the path rule refuses.
  auto dotted = run_in(wc / "tests", {"test", "try", "../tests/checkout.toml"});
  EXPECT_EQ(dotted.exit_code, 1);
  // Only the prefix is checked; the rest comes from the path rule.
  EXPECT_TRUE(dotted.err.starts_with("error: ../tests/checkout.toml: ")) << dotted.err;
  auto missing = run_in(wc, {"test", "try", "tests/none.toml"});
  EXPECT_EQ(missing.exit_code, 1);
  // A missing file is reported by the absolute path joined from the working directory, unlike the
  // other refusals, which echo the argument.
  EXPECT_EQ(missing.err, "error: " + (wc / "tests/none.toml").string() +
                             ": No such file or directory (os error 2)\n");
  // All three refusals happen before any request is sent.
  EXPECT_TRUE(take_requests().empty());
}

TEST_F(TestFamilyProcess, TryOutsideAWorkingCopyAndInJson) {
  // No .orvelle marker above loose/, so this run takes the outside-a-working-copy path.
  write(work() / "loose/checkout.toml", test_file(""));
  write(work() / "test-modules/util.toml", module_file("util"));
  platform_.on("POST", "/api/v1/tools/tests/try",
               json_answer(R"({"test":"checkout","result":"passed","evidence":[)"
                           R"({"part":"a.png","data":"UE5H","text":"t"}]})"));
  auto tried = run({"-o", "json", "test", "try", "loose/checkout.toml", "--env", "prod"});
  EXPECT_EQ(tried.exit_code, 0) << tried.err;
  // JSON output also strips data and text from evidence, and "files" is empty since no --out was
  // given.
  EXPECT_EQ(json::parse(tried.out), json::parse(R"({"test":"checkout","result":"passed",)"
                                                R"("evidence":[{"part":"a.png"}],"files":[]})"));
  const auto body = json::parse(take_requests().at(0).body);
  // No imports and no import statement: no modules, though a test-modules directory exists.
  EXPECT_EQ(body, json::parse(json{
                      {"path", "tests/checkout.toml"},
                      {"content", test_file("")},
                      {"environment",
                       "prod"}}.dump()));

  // A file that does not load as a Test, and a malformed --param, fail before any request.
  write(work() / "loose/util.toml", module_file("util"));
  auto not_test = run({"test", "try", "loose/util.toml"});
  EXPECT_EQ(not_test.exit_code, 1);
  // Outside a working copy the refusal is about where a TestModule must live, not the kind message
  // seen inside one.
  EXPECT_EQ(not_test.err, "error: loose/util.toml: a TestModule must live under test-modules/\n");
  auto bad_param = run({"test", "try", "loose/checkout.toml", "--param", "novalue"});
  // "novalue" lacks "=", which is a usage error with exit code 2.
  EXPECT_EQ(bad_param.exit_code, 2);
  EXPECT_EQ(take_requests().size(), 0u);
}

TEST_F(TestFamilyProcess, ImportChromeInsideAndOutsideAWorkingCopy) {
  // A navigate step, a value typed into #search and a value typed into a password input.
  const std::string recording =
      R"({"title":"Shop","steps":[{"type":"navigate","url":"https://shop.example/"},)"
      R"({"type":"change","value":"red shoes","selectors":[["#search"]]},)"
      R"({"type":"change","value":"hunter2","selectors":[["input[type=password]"]]}]})";
  write(work() / "rec.json", recording);
  // Outside a working copy the files go under work()/tests and work()/monitors; --interval also
  // asks for a monitor.
  auto outside = run({"test", "import-chrome", "shop", "rec.json", "--interval", "5m"});
  ASSERT_EQ(outside.exit_code, 0) << outside.err;
  // Order: the written files, the count of dropped password values, the owner warning (no --owner,
  // so the owner is "unowned"), then typed-value warnings last.
  EXPECT_TRUE(outside.out.starts_with("wrote " + (work() / "tests/shop.toml").string() +
                                      "\nwrote " + (work() / "monitors/shop.toml").string() +
                                      "\ndropped 1 password value(s): use secret references\n"
                                      "warning: metadata.owner is unowned: set the owning team\n"))
      << outside.out;
  // The literal is reported by its length, 9 for "red shoes", and its line in the generated spec,
  // never by its value.
  EXPECT_TRUE(outside.out.ends_with(
      "warning: line 4: typed value (9 characters) for { css: \"#search\" } is a literal in the "
      "spec\n"))
      << outside.out;
  EXPECT_NE(read(work() / "tests/shop.toml").find("owner = \"unowned\""), std::string::npos);

  const fs::path wc = make_working_copy();
  write(wc / "sub/rec.json", recording);
  // Run from wc/sub, yet the file goes to wc/tests, so output paths are taken from the
  // working-copy root.
  auto inside = run_in(
      wc / "sub", {"-o", "json", "test", "import-chrome", "shop", "rec.json", "--owner", "web"});
  ASSERT_EQ(inside.exit_code, 0) << inside.err;
  const auto result = json::parse(inside.out);
  EXPECT_EQ(result["path"], "tests/shop.toml");
  EXPECT_EQ(result["file"], (wc / "tests/shop.toml").string());
  // No --interval here, so no monitor is written and the key is null.
  EXPECT_EQ(result["monitor"], nullptr);
  EXPECT_EQ(result["dropped_passwords"], 1);
  EXPECT_EQ(result["typed_values"],
            json::parse(R"([{"line":4,"selector":"{ css: \"#search\" }","length":9}])"));
  EXPECT_NE(read(wc / "tests/shop.toml").find("owner = \"web\""), std::string::npos);

  // "{" is malformed JSON; the error starts with the file argument as given.
  write(work() / "bad.json", "{");
  auto bad = run({"test", "import-chrome", "x", "bad.json"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(bad.err.starts_with("error: bad.json: ")) << bad.err;
}

}  // namespace
