/*
 * Tests the Logstash config importer: how plugin_id names plugin instances, how join_conditions
 * builds "when" texts, and how convert_file and import_pipeline turn .conf texts into layer files
 * with instances, warnings and placed errors. Two helpers give the ids of a run of plugins in two
 * ways. One is a plain suffix search; the other is plugin_id driven by a PipelineState's counters.
 * The tests require both to agree. A PipelineState passed to convert_file collects the ids taken
 * so far. The fixture gives each test its own empty temporary directory for import_pipeline to
 * read.
 */
#include "ov/lscl/importer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "ov/spec/import/naming.hpp"

namespace ov::logstash {
namespace {

namespace fs = std::filesystem;

// Ids come from the written id when it slugs to something non-empty, else from the plugin name. A
// result starting with the reserved "orvelle" gets "c_" in front. A taken result gets the first
// free "-N" suffix from 2: "grok" meets grok and grok-2, so it becomes grok-3. "!!!" slugs to
// nothing and falls back to "mutate".
TEST(LogstashPluginId, Table) {
  // The three-argument plugin_id only reads this set; nothing is inserted between cases, so each
  // case stands alone.
  const std::set<std::string> taken = {"grok", "grok-2", "main"};
  const struct {
    std::string_view name;
    std::optional<std::string> id;
    std::string_view out;
  } cases[] = {
      {"grok", std::nullopt, "grok-3"},
      {"mutate", std::nullopt, "mutate"},
      {"mutate", "Main Filter", "main-filter"},
      {"mutate", "main_filter", "main_filter"},
      {"mutate", "orvelle_in", "c_orvelle_in"},
      {"mutate", "!!!", "mutate"},
      {"orvelle_x", std::nullopt, "c_orvelle_x"},
      {"mutate", "main", "main-2"},
      {"mutate", "5", "5"},
      {"mutate", "İd", "i-d"},
  };
  // Streaming the name labels the failing row, since several rows share "mutate".
  for (const auto& c : cases) EXPECT_EQ(plugin_id(c.name, c.id, taken), c.out) << c.name;
}

// The ids of a run of plugins as the plain search finds them: "-2", "-3", … tried in turn
// from 2 for every plugin. The importer's counters must give exactly these.
std::vector<std::string> ids_by_plain_search(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& plugins) {
  std::set<std::string> taken;
  std::vector<std::string> out;
  for (const auto& [name, id_text] : plugins) {
    // Slugging happens before the reserved-prefix check, so a written "orvelle_in" still gets the
    // "c_" prefix.
    std::string candidate = id_text ? import::slug(*id_text, "_") : std::string();
    if (candidate.empty()) candidate = name;
    if (candidate.starts_with("orvelle")) candidate = "c_" + candidate;
    std::string id = candidate;
    // This restarts at 2 for each plugin, so n plugins of one name cost on the order of n squared
    // lookups. It serves only as the reference the counters must match.
    for (std::uint64_t n = 2; taken.contains(id); ++n) id = candidate + "-" + std::to_string(n);
    // A written id that collides is renamed here in the same way as a generated one, so "mutate-2"
    // met a second time becomes "mutate-2-2".
    taken.insert(id);
    out.push_back(id);
  }
  return out;
}

std::vector<std::string> ids_with_counters(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& plugins) {
  // The counters in id_counters persist from plugin to plugin within this state. That carrying
  // over is what the comparison exercises.
  PipelineState state;
  std::vector<std::string> out;
  for (const auto& [name, id_text] : plugins) {
    std::string id = plugin_id(name, id_text, state.taken_ids, state.id_counters);
    // The caller inserts the id, just as the plain search does, so the two helpers see the same
    // taken set before each plugin.
    state.taken_ids.insert(id);
    out.push_back(std::move(id));
  }
  return out;
}

// Ids written by the user that look like generated ones ("mutate-2") and generated ids that
// meet them, in every order.
TEST(LogstashPluginId, GeneratedAndWrittenIdsCollide) {
  using Plugins = std::vector<std::pair<std::string, std::optional<std::string>>>;
  const std::nullopt_t none = std::nullopt;
  const struct {
    Plugins plugins;
    std::vector<std::string> ids;
  } cases[] = {
      {{{"mutate", none}, {"mutate", "mutate-2"}, {"mutate", none}}, {"mutate", "mutate-2", "mutate-3"}},
      {{{"mutate", "mutate-2"}, {"mutate", none}, {"mutate", none}, {"mutate", none}},
       {"mutate-2", "mutate", "mutate-3", "mutate-4"}},
      {{{"mutate", none}, {"mutate", none}, {"mutate", "mutate-2"}}, {"mutate", "mutate-2", "mutate-2-2"}},
      {{{"mutate", "mutate-3"}, {"mutate", none}, {"mutate", none}, {"mutate", none}, {"mutate", "mutate-3"}},
       {"mutate-3", "mutate", "mutate-2", "mutate-4", "mutate-3-2"}},
      {{{"mutate", none}, {"mutate", none}, {"mutate", "Mutate 2"}, {"mutate", "mutate-2"}},
       {"mutate", "mutate-2", "mutate-2-2", "mutate-2-3"}},
      {{{"grok", "mutate"}, {"mutate", none}, {"mutate", "mutate"}, {"grok", none}, {"grok", none}},
       {"mutate", "mutate-2", "mutate-3", "grok", "grok-2"}},
      {{{"mutate", "mutate-2-2"}, {"mutate", none}, {"mutate", none}, {"mutate", "mutate-2"}, {"mutate", "mutate-2"}},
       {"mutate-2-2", "mutate", "mutate-2", "mutate-2-3", "mutate-2-4"}},
      {{{"mutate", "mutate-10"}, {"mutate", "mutate-9"}, {"mutate", none}, {"mutate", none}, {"mutate", none}},
       {"mutate-10", "mutate-9", "mutate", "mutate-2", "mutate-3"}},
      {{{"orvelle_x", none}, {"grok", "c_orvelle_x"}, {"orvelle_x", none}, {"grok", "c_orvelle_x-2"}},
       {"c_orvelle_x", "c_orvelle_x-2", "c_orvelle_x-3", "c_orvelle_x-2-2"}},
  };
  // Each row is checked against both helpers, so the table pins the plain search as well as the
  // counters. In the fourth row the third generated "mutate" skips the written mutate-3 and gets
  // mutate-4. The final written mutate-3 then becomes mutate-3-2.
  for (const auto& c : cases) {
    EXPECT_EQ(ids_by_plain_search(c.plugins), c.ids);
    EXPECT_EQ(ids_with_counters(c.plugins), c.ids);
  }
}

// Long random runs over a few names and written ids, many of them alike: the counters agree with
// the plain search on every id.
TEST(LogstashPluginId, CountersAgreeWithThePlainSearch) {
  // The three nullopt entries make about 3 in 13 plugins take an id from their name. The rest
  // reuse a small set of ids, so collisions are frequent.
  const std::vector<std::optional<std::string>> written = {
      std::nullopt, std::nullopt, std::nullopt, "mutate", "mutate-2", "mutate-3", "mutate-2-2",
      "Mutate 7", "grok-2", "mutate-2-3", "x", "x-2", "!!!"};
  // The fixed seed makes every run the same from one test run to the next.
  std::mt19937 random(36);
  for (int run = 0; run < 50; ++run) {
    std::vector<std::pair<std::string, std::optional<std::string>>> plugins;
    for (int i = 0; i < 200; ++i)
      plugins.emplace_back(random() % 3 ? "mutate" : "grok", written[random() % written.size()]);
    // ASSERT stops at the first run that disagrees, and the run number in the message identifies
    // it.
    ASSERT_EQ(ids_with_counters(plugins), ids_by_plain_search(plugins)) << "run " << run;
  }
}

// A lone term that is not negated comes back bare. Otherwise each term is put in parentheses, a
// negated term gets "!" in front, and the terms are joined with " and ".
TEST(LogstashJoinConditions, Table) {
  EXPECT_EQ(join_conditions({{false, "[a] == 1"}}), "[a] == 1");
  EXPECT_EQ(join_conditions({{true, "A"}}), "!(A)");
  EXPECT_EQ(join_conditions({{true, "A"}, {false, "B"}}), "!(A) and (B)");
  EXPECT_EQ(join_conditions({{false, "A"}, {false, "B"}}), "(A) and (B)");
  EXPECT_EQ(join_conditions({{true, "A"}, {true, "B"}}), "!(A) and !(B)");
}

class LogstashImport : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep directories apart when test binaries run at the same
    // time.
    dir_ = fs::temp_directory_path() /
           ("ov-lscl-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears leftovers of a crashed earlier run that had the same process id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    // Binary mode writes the bytes unchanged, so line endings in the test text reach the importer
    // as written.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path dir_;
};

// The last argument is false, which leaves backslash escapes in strings undecoded.
TEST_F(LogstashImport, OneFileInstancesWarningsAndConditions) {
  PipelineState state;
  auto file = convert_file(state, "10-beats.conf",
                           R"(input { stdin { } }
filter {
  grok { }
  grok { }
  if [a] { grok { id => "Main Filter" } mutate { id => orvelle_x x => "@{orvelle.y}" } }
  else if [b] { drop { when => "old" } }
  else { My-Filter { } }
}
output { if [a] { stdout { } } else { if [b] { stdin { id => 5 } } } }
input { if [c] { beats { password => "hunter2" } } }
)",
                           import::ImportOptions{}, false);
  ASSERT_TRUE(file) << file.error().full_text();
  EXPECT_EQ(file->source, "10-beats.conf");
  // The layer path is the source name with .conf replaced by .toml under layers/imported.
  EXPECT_EQ(file->path, "layers/imported/10-beats.toml");
  // Keys are section.plugin.id and come back sorted. The skipped My-Filter gives no key, and "id
  // => 5" gives the id "5".
  EXPECT_EQ(file->instances,
            (std::vector<std::string>{"filter.drop.drop", "filter.grok.grok", "filter.grok.grok-2",
                                      "filter.grok.main-filter",
                                      "filter.mutate.c_orvelle_x", "input.beats.beats",
                                      "input.stdin.stdin", "output.stdin.5", "output.stdout.stdout"}));
  // The first five warnings must appear in this order: renamed ids, reserved text in an option,
  // the skipped plugin name, and the dropped input condition.
  const std::vector<std::string> expected_start = {
      "filter grok id Main Filter: renamed to main-filter (ids are [a-z0-9_-], unique; orvelle* "
      "is reserved)",
      "filter mutate id orvelle_x: renamed to c_orvelle_x (ids are [a-z0-9_-], unique; orvelle* "
      "is reserved)",
      "filter.mutate.c_orvelle_x: option x holds the reserved text @{orvelle",
      "filter plugin My-Filter: not a plugin name Orvelle keys; skipped",
      "input.beats.beats: inputs take no condition; [c] dropped",
  };
  // At least one more warning must follow the five; the next check looks for "password" in it.
  ASSERT_GE(file->warnings.size(), expected_start.size() + 1);
  for (std::size_t i = 0; i < expected_start.size(); ++i)
    EXPECT_EQ(file->warnings[i], expected_start[i]);
  // Only the word is checked, not the full text of that warning.
  EXPECT_NE(file->warnings[expected_start.size()].find("password"), std::string::npos);
  // Orders run over the filters met; "when" joins the branch terms.
  for (std::string_view fragment : {"order = 40", "when = \"[a]\"", "when = \"!([a]) and ([b])\""})
    EXPECT_NE(file->text.find(fragment), std::string::npos) << fragment << "\n" << file->text;
}

TEST_F(LogstashImport, DirectoryInByteOrderWithSharedIdsAndOrders) {
  write("b.conf", "filter { mutate { id => main } }");
  write("B.conf", "filter { mutate { id => main } }");
  // The trailing "~" marks a backup. The file holds a syntax error, so it failing to break the
  // import shows that it is not read.
  write("a.conf~", "this is a backup and is not read {");
  // A directory whose name ends in .conf is not read as a config file either.
  fs::create_directories(dir_ / "sub.conf");
  auto files = import_pipeline(dir_, import::ImportOptions{}, false);
  ASSERT_TRUE(files) << files.error().full_text();
  ASSERT_EQ(files->size(), 2u);
  // Sources are taken in byte order, and 'B' (0x42) sorts before 'b' (0x62).
  EXPECT_EQ((*files)[0].source, "B.conf");
  // One PipelineState spans the whole directory, so the second file's "main" meets the first's and
  // becomes main-2.
  EXPECT_EQ((*files)[0].instances, std::vector<std::string>{"filter.mutate.main"});
  EXPECT_EQ((*files)[1].instances, std::vector<std::string>{"filter.mutate.main-2"});
  // b.conf and B.conf give one layer path; the second gets a path of its own.
  EXPECT_EQ((*files)[0].path, "layers/imported/b.toml");
  EXPECT_EQ((*files)[1].path, "layers/imported/b-2.toml");
  EXPECT_NE((*files)[1].text.find("order = 10"), std::string::npos) << (*files)[1].text;
}

// Thousands of plugins of one name in one file, with written ids among them that the counter
// meets later: every id is the one the plain search gives.
TEST_F(LogstashImport, ManyPluginsOfOneName) {
  // These pairs feed the reference search, while the same plugins written as text go through
  // convert_file.
  std::vector<std::pair<std::string, std::optional<std::string>>> plugins;
  std::string text = "filter {\n";
  for (int i = 1; i <= 3000; ++i) {
    std::optional<std::string> id;
    // Every 500th plugin gets a written id 700 above its position, for example mutate-1200 at i =
    // 500. The generated ids reach those numbers later, and the counter must step over each one.
    if (i % 500 == 0) id = "mutate-" + std::to_string(i + 700);
    plugins.emplace_back("mutate", id);
    text += id ? "mutate { id => \"" + *id + "\" }\n" : "mutate { }\n";
  }
  text += "}\n";
  PipelineState state;
  auto file = convert_file(state, "many.conf", text, import::ImportOptions{}, false);
  ASSERT_TRUE(file) << file.error().full_text();
  std::vector<std::string> keys;
  // Instances come back sorted, so the expected keys are sorted as well.
  for (const std::string& id : ids_by_plain_search(plugins)) keys.push_back("filter.mutate." + id);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(file->instances, keys);
  // The message is streamed only when the check fails, and only then is the vector non-empty, so
  // front() is never called on an empty vector.
  EXPECT_TRUE(file->warnings.empty()) << file->warnings.front();
  // 3000 distinct ids for 3000 plugins: no two plugins share one.
  EXPECT_EQ(state.taken_ids.size(), 3000u);
}

// A plugin with a long id and many options holding the reserved text: each warning shows the key
// cut as a literal in a message, so the warnings grow with the options, not options times the id.
TEST_F(LogstashImport, ALongIdAboveManyOptionsIsCutInEachWarning) {
  // Each of the 2000 options below holds "@{orvelle}", and each gives a warning naming this
  // plugin.
  const std::string id(20'000, 'i');
  std::string text = "filter {\n  mutate {\n    id => \"" + id + "\"\n";
  for (int i = 0; i < 2000; ++i) text += "    o" + std::to_string(i) + " => \"@{orvelle}\"\n";
  text += "  }\n}\n";
  PipelineState state;
  auto file = convert_file(state, "long.conf", text, import::ImportOptions{}, false);
  ASSERT_TRUE(file) << file.error().full_text();
  ASSERT_GE(file->warnings.size(), 2000u);
  std::size_t size = 0;
  // The text is about 70 KB, so the limit below is about 560 KB. Two thousand warnings that each
  // held the 20 000-character id would come to about 40 MB.
  for (const std::string& warning : file->warnings) size += warning.size();
  // About 150 bytes a warning, not 20 KB.
  EXPECT_LE(size, 8 * text.size()) << size << " bytes of warnings for " << text.size();
}

TEST_F(LogstashImport, Errors) {
  const fs::path empty = dir_ / "empty";
  // The directory holds only a subdirectory and a backup file, so it holds nothing that counts as
  // a config file.
  fs::create_directories(empty / "only-a-dir");
  std::ofstream(empty / "x~") << "input { stdin { } }";
  auto none = import_pipeline(empty, import::ImportOptions{}, false);
  ASSERT_FALSE(none);
  // The error names the directory it read.
  EXPECT_EQ(none.error().full_text(), empty.string() + ": no config files");

  write("1.conf", "input { stdin { } }");
  write("2.conf", "input {\n  é stdin { }");
  auto syntax = import_pipeline(dir_, import::ImportOptions{}, false);
  ASSERT_FALSE(syntax);
  // import_pipeline prefixes the parser's message with the file name. dir_ also holds the "empty"
  // directory from above, and that directory is not read.
  EXPECT_EQ(syntax.error().full_text(),
            "2.conf: Expected one of \"#\", \"'\", \"if\", \"}\", '\"', [ \\t\\r\\n], "
            "[A-Za-z0-9_-] at line 2, column 3");
  // Besides the text, the error carries the line as a ParseErrorLine payload.
  ASSERT_NE(syntax.error().payload<import::ParseErrorLine>(), nullptr);
  EXPECT_EQ(syntax.error().payload<import::ParseErrorLine>()->line, 2u);

  PipelineState state;
  // The only plugin has a name that is not accepted, so it is skipped, and no plugins are left to
  // convert.
  auto no_plugins = convert_file(state, "x.conf", "filter { Bad-Name { } }", {}, false);
  ASSERT_FALSE(no_plugins);
  EXPECT_EQ(no_plugins.error().full_text(), "x.conf: no plugins");

  // A missing directory fails with the operating system's error text.
  auto missing = import_pipeline(dir_ / "missing", import::ImportOptions{}, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(),
            "reading " + (dir_ / "missing").string() + ": No such file or directory (os error 2)");
}

// A number no layer holds fails its file at the number's line and column (in characters), named
// by the path of the setting within its plugin; nothing is returned.
TEST_F(LogstashImport, NumbersNoLayerHoldsFailTheFile) {
  const std::string i64(import::kOutsideI64);
  const std::string f64(import::kFloatOverflow);
  // 1 followed by 309 zeros is about 1e309, which is above the largest double (about 1.8e308). The
  // literal is 312 characters long.
  const std::string huge = "1" + std::string(309, '0') + ".0";
  const struct {
    std::string text;
    std::string error;
    // The line the ParseErrorLine payload must carry.
    std::uint32_t line;
  } cases[] = {
      {"filter {\n  mutate { x => 123456789012345678901234567890 }\n}\n",
       "p.conf: line 2, column 17: x = 123456789012345678901234567890 cannot be imported: " + i64,
       2},
      {"input { stdin { } }\noutput {\n  if [a] {\n    s3 { tag => \"éé\" codec => json { n => { "
       "\"k\" "
       "=> [1, -9223372036854775809] } } }\n  }\n}\n",
       "p.conf: line 4, column 56: codec.json.n.k[1] = -9223372036854775809 cannot be imported: " +
           i64,
       4},
      {"filter { m { f => 1.5 } m { f => " + huge + " } }",
       // The literal is shown by its first 100 characters.
       "p.conf: line 1, column 34: f = " + huge.substr(0, 100) +
           "\u2026 cannot be imported: " + f64,
       1},
  };
  // Each case gets a fresh state, so ids from one case never affect another.
  for (const auto& c : cases) {
    PipelineState state;
    auto file = convert_file(state, "p.conf", c.text, import::ImportOptions{}, false);
    ASSERT_FALSE(file) << c.text;
    EXPECT_EQ(file.error().full_text(), c.error);
    ASSERT_NE(file.error().payload<import::ParseErrorLine>(), nullptr);
    EXPECT_EQ(file.error().payload<import::ParseErrorLine>()->line, c.line);
  }
}

TEST_F(LogstashImport, EscapesDecideStringsAndIds) {
  PipelineState plain;
  // Without escapes, "a\tb" keeps a backslash and a "t", which slug to a-tb.
  auto off = convert_file(plain, "a.conf", R"(filter { m { id => "a\tb" x => "1\n2" } })", {}, false);
  ASSERT_TRUE(off) << off.error().full_text();
  EXPECT_EQ(off->instances, std::vector<std::string>{"filter.m.a-tb"});
  PipelineState escaped;
  // With escapes on, \t becomes a tab, which slugs to a single "-", giving a-b.
  auto on = convert_file(escaped, "a.conf", R"(filter { m { id => "a\tb" x => "1\n2" } })", {}, true);
  ASSERT_TRUE(on) << on.error().full_text();
  EXPECT_EQ(on->instances, std::vector<std::string>{"filter.m.a-b"});
}

}  // namespace
}  // namespace ov::logstash
