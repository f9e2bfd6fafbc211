// Every importer that reads YAML refuses a text that is not YAML with the YAML reader's error at
// its place, as the agents' own readers refuse it; nothing of it is imported without the rest.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ov/elastic/import_beats.hpp"
#include "ov/spec/import/imported_file.hpp"
#include "ov/telegraf/hiera.hpp"
#include "ov/vector/importer.hpp"
#include "scratch_dir.hpp"

namespace ov::import {
namespace {

struct Importer {
  std::string name;
  std::string file;     // where the text goes, below the scratch directory
  std::string label;    // how the error names the file
  std::string opening;  // a valid configuration, ending in a mapping at an indentation of 4
  std::function<Result<void>(const testing::ScratchDir&)> run;
};

Result<void> imported(const auto& result) {
  if (!result) return fail(result.error());
  return {};
}

const Importer importers[] = {
    {"vector", "vector.yaml", "vector.yaml",
     "sources:\n  in1:\n    type: file\n    data_dir: \"x\"\n",
     [](const testing::ScratchDir& d) {
       return imported(vector::import_vector(d.root / "vector.yaml", ImportOptions{}));
     }},
    {"filebeat", "h/filebeat.yml", "filebeat.yml",
     "filebeat.inputs:\n  - type: filestream\n    id: a\n    paths: [\"/var/log/a.log\"]\n",
     [](const testing::ScratchDir& d) {
       return imported(elastic::import_beats(elastic::BeatKind::filebeat, d.root / "h/filebeat.yml",
                                             ImportOptions{}));
     }},
    {"winlogbeat", "h/winlogbeat.yml", "winlogbeat.yml",
     "winlogbeat.event_logs:\n  - name: Application\n    ignore_older: 72h\n    level: error\n",
     [](const testing::ScratchDir& d) {
       return imported(elastic::import_beats(elastic::BeatKind::winlogbeat,
                                             d.root / "h/winlogbeat.yml", ImportOptions{}));
     }},
    {"hiera", "p/data/common.yaml", "data/common.yaml",
     "telegraf::inputs:\n  cpu:\n    percpu: true\n    totalcpu: false\n",
     [](const testing::ScratchDir& d) {
       d.write("p/hiera.yaml", "version: 5\nhierarchy:\n  - name: common\n    path: common.yaml\n");
       return imported(hiera::import_hiera(d.root / "p", hiera::HieraOptions{}));
     }},
};

TEST(ImportInvalidYaml, EveryImporterRefusesTheTextAtItsPlace) {
  struct Text {
    std::string what, tail;  // the lines after the opening
    std::uint32_t line;      // where the reader tells the fault
    std::string error;       // the reader's message
  } texts[] = {
      {"a stray key line", "    include\n", 6,
       "line 6, column 1: could not find expected ':' (while scanning a simple key at line 5, "
       "column 5)"},
      {"a block scalar not indented past its key", "    probekey: |\n    text of the block\n", 7,
       "line 7, column 1: could not find expected ':' (while scanning a simple key at line 6, "
       "column 5)"},
      {"a double-quoted text without its end", "    probekey: \"open\n", 6,
       "line 6, column 1: found unexpected end of stream (while scanning a quoted scalar at line "
       "5, column 15)"},
      {"an extra comma in a flow sequence", "    probekey: [a, , b]\n", 5,
       "line 5, column 19: did not find expected node content (while parsing a flow node at line "
       "5, column 19)"},
  };
  for (const Importer& importer : importers) {
    for (const Text& text : texts) {
      testing::ScratchDir d("import-invalid-yaml");
      d.write(importer.file, importer.opening + text.tail);
      auto run = importer.run(d);
      ASSERT_FALSE(run) << importer.name << ", " << text.what << ": imported";
      EXPECT_EQ(run.error().full_text(), importer.label + ": not valid YAML: " + text.error)
          << importer.name << ", " << text.what;
      const auto* line = run.error().payload<ParseErrorLine>();
      ASSERT_NE(line, nullptr) << importer.name << ", " << text.what;
      EXPECT_EQ(line->line, text.line) << importer.name << ", " << text.what;
    }
  }
}

}  // namespace
}  // namespace ov::import
