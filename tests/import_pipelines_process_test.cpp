// `import logstash`, `import alloy` and `import vector` end to end: the built program in a
// scratch working copy, the layer files it writes, its report in text and JSON, and its errors.
// None of them sends a request.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform_process.hpp"

namespace {

namespace fs = std::filesystem;

class ImportPipelinesProcessTest : public ov::testing::PlatformProcessTest {
 protected:
  void SetUp() override {
    PlatformProcessTest::SetUp();
    fs::create_directories(work() / ".orvelle");
    std::ofstream(work() / ".orvelle/base.json") << "{\"revision\": 5}";
  }
  void TearDown() override {
    EXPECT_TRUE(take_requests().empty());
    PlatformProcessTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((work() / name).parent_path());
    std::ofstream(work() / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(work() / name, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
};

TEST_F(ImportPipelinesProcessTest, LogstashFile) {
  write("in/beats.conf", R"t(input { beats { port => 5044 } }
filter {
  if [type] == "nginx" { grok { match => { "message" => "%{COMBINEDAPACHELOG}" } } }
  else { drop { } }
}
output { elasticsearch { hosts => ["http://es:9200"] password => "${ES_PW}" } }
)t");
  auto r = run({"import", "logstash", "in/beats.conf"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "beats.conf → layers/imported/beats.toml (4 instance(s))\n");
  EXPECT_EQ(read("layers/imported/beats.toml"), R"t(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "imported-beats"
owner = "admins"
description = "Imported from beats.conf"

[spec]
precedence = 400
agentKind = "logstash"
selector = {}

[spec.instances."filter.drop.drop".options]
order = 10
when = "!([type] == \"nginx\")"

[spec.instances."filter.grok.grok".options]
match = { message = "%{COMBINEDAPACHELOG}" }
order = 0
when = "[type] == \"nginx\""

[spec.instances."input.beats.beats".options]
port = 5044

[spec.instances."output.elasticsearch.elasticsearch".options]
hosts = ["http://es:9200"]
password = "${ES_PW}"
)t");
}

TEST_F(ImportPipelinesProcessTest, LogstashDirectoryIdsOrdersAndEscapes) {
  write("p/b.conf", R"(filter { mutate { id => "main" add_tag => ["b\tc"] } })");
  write("p/a.conf", R"(input { stdin { id => "Main In" } } filter { mutate { id => main } })");
  write("p/a.conf~", "not a pipeline {");
  auto r = run({"--output", "json", "import", "logstash", "p", "--escapes", "--prefix", "layers/ls/"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, R"t({
  "items": [
    {
      "files": [],
      "instances": [
        "filter.mutate.main",
        "input.stdin.main-in"
      ],
      "path": "layers/ls/a.toml",
      "secrets": [],
      "source": "a.conf",
      "warnings": [
        "input stdin id Main In: renamed to main-in (ids are [a-z0-9_-], unique; orvelle* is reserved)"
      ]
    },
    {
      "files": [],
      "instances": [
        "filter.mutate.main-2"
      ],
      "path": "layers/ls/b.toml",
      "secrets": [],
      "source": "b.conf",
      "warnings": [
        "filter mutate id main: renamed to main-2 (ids are [a-z0-9_-], unique; orvelle* is reserved)"
      ]
    }
  ]
}
)t");
  const std::string b = read("layers/ls/b.toml");
  EXPECT_NE(b.find("order = 10"), std::string::npos) << b;
  EXPECT_NE(b.find("add_tag = [\"b\\tc\"]"), std::string::npos) << b;
}

TEST_F(ImportPipelinesProcessTest, LogstashErrorsWriteNothing) {
  write("bad/1.conf", "input { stdin { } }\n");
  write("bad/2.conf", "input {\n  stdin { }\n");
  write("none/x.conf", "filter { Not-A-Name { } }\n");
  fs::create_directories(work() / "empty/sub");
  write("empty/old~", "input { stdin { } }");
  const struct {
    const char* path;
    std::string err;
  } cases[] = {
      {"bad",
       "error: 2.conf: Expected one of \"#\", \"'\", \"if\", \"}\", '\"', [ \\t\\r\\n], "
       "[A-Za-z0-9_-] at line 3, column 1\n"},
      {"none/x.conf", "error: x.conf: no plugins\n"},
      {"empty", "error: " + (work() / "empty").string() + ": no config files\n"},
  };
  for (const auto& c : cases) {
    auto r = run({"import", "logstash", c.path});
    EXPECT_EQ(r.exit_code, 1) << c.path;
    EXPECT_EQ(r.err, c.err) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
  }
  EXPECT_FALSE(fs::exists(work() / "layers"));
}

TEST_F(ImportPipelinesProcessTest, AlloyDirectoryDeclareRenamesAndRaw) {
  write("alloy/b.alloy", R"t(loki.write "Default" {
  endpoint {
    url = "http://loki:3100/loki/api/v1/push"
  }
}
)t");
  write("alloy/a.alloy", R"t(logging { level = "info" }
declare "orvelle" {
  loki.source.file "logs" {
    targets    = local.file_match.logs.targets
    forward_to = [loki.write.Default.receiver]
    tail_from_end = "${TAIL}" == "1"
  }
  loki.write "Default" { }
}
)t");
  auto r = run({"import", "alloy", "alloy"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "alloy.alloy → layers/imported/alloy.toml (2 instance(s))\n"
            "  warning: logging block: local config, not imported\n"
            "  warning: declare.orvelle: modules and local config are not imported\n"
            "  warning: loki.write.Default: renamed to loki.write.default (labels of instance keys "
            "are [a-z_][a-z0-9_]*, orvelle* is reserved)\n");
  EXPECT_EQ(read("layers/imported/alloy.toml"), R"t(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "imported-alloy"
owner = "admins"
description = "Imported from alloy.alloy"

[spec]
precedence = 400
agentKind = "alloy"
selector = {}

[spec.instances]
"loki.write.default" = {}

[spec.instances."loki.source.file.logs"]
raw = '''
tail_from_end = "${TAIL}" == "1"
'''

[spec.instances."loki.source.file.logs".options]
targets = { ref = "local.file_match.logs.targets" }

[[spec.instances."loki.source.file.logs".options.forward_to]]
ref = "loki.write.default.receiver"
)t");
}

// A number no layer can hold ends the import at its place, named by its setting's path, and
// nothing is written, also from the files of a directory read before it; the extremes a layer
// does hold import exactly.
TEST_F(ImportPipelinesProcessTest, NumbersNoLayerHoldsWriteNothing) {
  const std::string i64 = "a layer holds integers from -9223372036854775808 to 9223372036854775807";
  const std::string f64 = "it is beyond the range of a 64-bit float";
  write("ls/a.conf", "input { stdin { } }\n");
  write("ls/b.conf", "filter {\n  mutate { x => 123456789012345678901234567890 }\n}\n");
  write("ls-float/f.conf", "filter { mutate { add_field => { \"é\" => [1" + std::string(309, '0') + ".5] } } }\n");
  write("u64.alloy", "a.b \"c\" {\n  x = 18446744073709551615\n}\n");
  write("big.alloy", "a.b \"c\" {\n  x = 123456789012345678901234567890\n}\n");
  write("inf.alloy", "a.b \"c\" {\n  s \"t\" { y = -1e400 }\n}\n");
  const struct {
    const char* kind;
    const char* path;
    std::string err;
  } cases[] = {
      {"logstash", "ls",
       "error: b.conf: line 2, column 17: x = 123456789012345678901234567890 cannot be imported: " +
           i64},
      {"logstash", "ls-float",
       // A long literal is shown by its first 100 characters.
       "error: f.conf: line 1, column 42: add_field.\"é\"[0] = 1" + std::string(99, '0') +
           "\u2026 cannot be imported: " + f64},
      {"alloy", "u64.alloy",
       "error: " + (work() / "u64.alloy").string() +
           ": line 2, column 7: x = 18446744073709551615 cannot be imported: " + i64},
      {"alloy", "big.alloy",
       "error: " + (work() / "big.alloy").string() +
           ": line 2, column 7: x = 123456789012345678901234567890 cannot be imported: " + i64},
      {"alloy", "inf.alloy",
       "error: " + (work() / "inf.alloy").string() +
           ": line 2, column 15: s.t.y = -1e400 cannot be imported: " + f64},
  };
  for (const auto& c : cases) {
    auto r = run({"import", c.kind, c.path});
    EXPECT_EQ(r.exit_code, 1) << c.path;
    EXPECT_EQ(r.err, c.err + "\n") << c.path;
    EXPECT_EQ(r.out, "") << c.path;
  }
  EXPECT_FALSE(fs::exists(work() / "layers"));

  write("ok/edges.conf", "filter { mutate { max => 9223372036854775807 min => -9223372036854775808 "
                         "tenth => 0.1 zero => -0.0 big => 1" + std::string(308, '0') + ".0 } }\n");
  write("ok/edges.alloy", "a.b \"c\" {\n  max = 9223372036854775807\n  min = -9223372036854775808\n"
                          "  tenth = 0.1\n  zero = -0.0\n  big = 1e308\n}\n");
  auto logstash = run({"import", "logstash", "ok/edges.conf"});
  ASSERT_EQ(logstash.exit_code, 0) << logstash.err;
  const std::string conf = read("layers/imported/edges.toml");
  EXPECT_NE(conf.find("[spec.instances.\"filter.mutate.mutate\".options]\nbig = 1e308\n"
                      "max = 9223372036854775807\nmin = -9223372036854775808\norder = 0\n"
                      "tenth = 0.1\nzero = -0.0\n"),
            std::string::npos)
      << conf;
  auto alloy = run({"import", "alloy", "ok/edges.alloy", "--prefix", "layers/alloy"});
  ASSERT_EQ(alloy.exit_code, 0) << alloy.err;
  const std::string layer = read("layers/alloy/edges.toml");
  EXPECT_NE(layer.find("[spec.instances.\"a.b.c\".options]\nbig = 1e308\nmax = 9223372036854775807\n"
                       "min = -9223372036854775808\ntenth = 0.1\nzero = -0.0\n"),
            std::string::npos)
      << layer;
}

TEST_F(ImportPipelinesProcessTest, VectorFormatsPerKindDirectoriesAndClashingNames) {
  write("v/a.toml", "[sources.in]\ntype = \"stdin\"\n");
  write("v/a.yaml", "sinks:\n  out:\n    type: console\n    inputs: in\n    encoding: {codec: json}\n");
  write("v/c.json", R"({"data_dir": "/var/lib/vector"})");
  write("v/sources/app.yaml", "type: file\ninclude: [\"/var/log/*.log\"]\n");
  write("v/sinks/out.json", R"({"type": "console", "inputs": ["app"]})");
  auto r = run({"import", "vector", "v"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "a.toml → layers/imported/a.toml (1 instance(s))\n"
            "a.yaml → layers/imported/a-2.toml (1 instance(s))\n"
            "c.json → layers/imported/c.toml (1 instance(s))\n"
            "v.d → layers/imported/v.toml (2 instance(s))\n");
  EXPECT_EQ(read("layers/imported/a-2.toml"), R"t(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "imported-a"
owner = "admins"
description = "Imported from a.yaml"

[spec]
precedence = 400
agentKind = "vector"
selector = {}

[spec.instances."sinks.console.out".options]
encoding = { codec = "json" }
inputs = ["in"]
)t");

  auto bad = run({"import", "vector", "v/sources/app.yaml", "--selector", "a in ("});
  EXPECT_EQ(bad.exit_code, 2);
  auto broken = run({"import", "vector", "missing.toml"});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_EQ(broken.err.rfind("error: reading " + (work() / "missing.toml").string() + ": ", 0), 0u)
      << broken.err;
}

}  // namespace
