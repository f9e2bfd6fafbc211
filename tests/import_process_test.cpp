// The import commands run as a user runs them: in a working copy, on agent configuration files,
// writing layer, route and secret files and reporting them; the platform hears nothing.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "ov/spec/loader.hpp"
#include "platform_process.hpp"

namespace ov::testing {
namespace {

namespace fs = std::filesystem;

class ImportProcessTest : public PlatformProcessTest {
 protected:
  void SetUp() override {
    PlatformProcessTest::SetUp();
    write("work/.orvelle/base.json", "{\"revision\": 7}\n");
  }
  void TearDown() override {
    EXPECT_TRUE(take_requests().empty()) << "an import sent a request";
    PlatformProcessTest::TearDown();
  }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((home_ / rel).parent_path());
    std::ofstream(home_ / rel) << text;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(home_ / rel);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  test::ProcessResult run_in(const fs::path& dir, std::vector<std::string> args) const {
    auto o = options(std::move(args));
    o.cwd = dir.string();
    return test::run_process(ORVELLECTL_BIN, o);
  }
};

constexpr const char* telegraf_conf = R"([global_tags]
  dc = "fra"
[agent]
  interval = "10s"
[[inputs.cpu]]
  percpu = true
[[inputs.cpu]]
  alias = "second"
[[outputs.influxdb]]
  urls = ["http://influx:8086"]
  password = "hunter2"
)";

TEST_F(ImportProcessTest, TelegrafFileFromASubdirectory) {
  write("in/telegraf.conf", telegraf_conf);
  fs::create_directories(work() / "sub");
  const auto r = run_in(work() / "sub", {"import", "telegraf", "../../in/telegraf.conf"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "telegraf.conf \u2192 layers/imported/telegraf.toml (4 instance(s))\n"
            "  warning: telegraf.conf: outputs.influxdb.password holds a credential; replace it by a secret "
            "reference\n");
  EXPECT_EQ(read("work/layers/imported/telegraf.toml"), R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "imported-telegraf"
owner = "admins"
description = "Imported from telegraf.conf"

[spec]
precedence = 400
agentKind = "telegraf"
selector = {}

[spec.tags]
dc = "fra"

[spec.instances]
"inputs.cpu.second" = {}

[spec.instances."inputs.cpu".options]
percpu = true

[spec.instances."outputs.influxdb".options]
password = "hunter2"
urls = ["http://influx:8086"]

[spec.instances."settings.agent".options]
interval = "10s"
)");
}

TEST_F(ImportProcessTest, TelegrafDirectoryWithLocalOverlaps) {
  write("etc/telegraf.conf", "[agent]\n[[outputs.file]]\n");
  write("etc/telegraf.d/cpu.conf", "[[inputs.cpu]]\n[[inputs.cpu]]\n");
  write("etc/telegraf.d/mem.conf", "[[inputs.mem]]\n");
  write("local/mine.conf", "[[inputs.cpu]]\n  alias = \"mine\"\n");
  const auto r = run({"import", "telegraf", (home_ / "etc").string(), "--local", "../local", "--owner", "ops",
                      "--selector", "role=web", "--precedence=-5", "--prefix", "layers/tg/"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "telegraf.conf \u2192 layers/tg/telegraf.toml (2 instance(s))\n"
            "telegraf.d/cpu.conf \u2192 layers/tg/cpu.toml (2 instance(s))\n"
            "  warning: inputs.cpu: inputs.cpu is also in the local directory (mine.conf); side by side, Telegraf "
            "runs both\n"
            "  warning: inputs.cpu.2: inputs.cpu is also in the local directory (mine.conf); side by side, "
            "Telegraf runs both\n"
            "telegraf.d/mem.conf \u2192 layers/tg/mem.toml (1 instance(s))\n");
  const std::string cpu = read("work/layers/tg/cpu.toml");
  EXPECT_NE(cpu.find("owner = \"ops\""), std::string::npos) << cpu;
  EXPECT_NE(cpu.find("precedence = -5"), std::string::npos) << cpu;
  EXPECT_NE(cpu.find("role = \"web\""), std::string::npos) << cpu;
  EXPECT_FALSE(fs::exists(work() / "layers/tg/mine.toml"));
  const auto missing = run({"import", "telegraf", "../etc", "--local", "../nowhere"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "error: no *.conf files in " + (work() / "../nowhere").string() + "\n");
}

constexpr const char* hiera_yaml = R"(version: 5
hierarchy:
  - name: Per-node data
    path: nodes/%{trusted.certname}.yaml
  - name: Vault
    uri: vault://secrets
  - name: Per datacenter
    path: dc/%{::datacenter}.yaml
  - name: Common
    path: common.yaml
)";

TEST_F(ImportProcessTest, HieraLevelsFactsAndGeneralWarnings) {
  write("puppet/hiera.yaml", hiera_yaml);
  write("puppet/data/nodes/web01.example.com.yaml", "telegraf::inputs:\n  cpu: {percpu: true}\n");
  write("puppet/data/dc/fra.yaml", "telegraf::inputs:\n  disk: {}\n");
  write("puppet/data/common.yaml", "telegraf::inputs:\n  mem: {}\ntelegraf::interval: 10s\ntelegraf::secretstores: {}\n");
  const auto r = run({"import", "hiera", "../puppet", "--fact", " ::datacenter = site ", "--fact", "::datacenter=dc"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "data/nodes/web01.example.com.yaml \u2192 layers/hiera/per-node-data/web01.example.com.toml (1 instance(s))\n"
            "  warning: level Vault: only yaml_data with path, paths, glob or globs is imported; skipped\n"
            "  warning: telegraf::inputs is set at 3 levels with first-found lookup: in Puppet the most specific "
            "one replaces the others, as layers they add up; remove instances a more specific level drops with "
            "ensure = \"absent\"\n"
            "data/dc/fra.yaml \u2192 layers/hiera/per-datacenter/fra.toml (1 instance(s))\n"
            "data/common.yaml \u2192 layers/hiera/common/common.toml (2 instance(s))\n"
            "  warning: telegraf::secretstores is not a Telegraf setting the import knows; not imported\n");
  EXPECT_EQ(read("work/layers/hiera/per-datacenter/fra.toml"), R"(apiVersion = "v1"
kind = "Layer"

[metadata]
name = "hiera-per-datacenter-fra"
owner = "admins"
description = "Imported from data/dc/fra.yaml"

[spec]
precedence = 200
agentKind = "telegraf"
selector = { matchLabels = { dc = "fra" } }

[spec.instances]
"inputs.disk" = {}
)");
  const std::string node = read("work/layers/hiera/per-node-data/web01.example.com.toml");
  EXPECT_NE(node.find("precedence = 400"), std::string::npos) << node;
  EXPECT_NE(node.find("\"host.name\" = \"web01.example.com\""), std::string::npos) << node;

  const auto bad_fact = run({"import", "hiera", "../puppet", "--fact", "dc"});
  EXPECT_EQ(bad_fact.exit_code, 2);
  EXPECT_EQ(bad_fact.err, "error: --fact dc: expected VAR=LABEL\n");
}

TEST_F(ImportProcessTest, FilebeatAndWinlogbeatWithRoutesAndSecrets) {
  write("beats/filebeat.yml", R"(filebeat.inputs:
  - type: log
    paths: [/var/log/app/*.log]
  - type: tcp
    id: syslog
    host: "0.0.0.0:9000"
output.elasticsearch:
  hosts: ["https://es:9200"]
  username: beats
  password: "${ES_PASSWORD}"
logging.level: info
)");
  write("beats/winlogbeat.yml", R"(winlogbeat.event_logs:
  - name: Application
  - name: Security
output.logstash:
  hosts: ["ls:5044"]
  ssl:
    key_passphrase: clear-text
)");
  const auto fb = run({"import", "filebeat", "../beats"});
  ASSERT_EQ(fb.exit_code, 0) << fb.err;
  EXPECT_EQ(fb.out,
            "filebeat.yml \u2192 layers/imported/beats.toml (2 instance(s))\n"
            "  + routes/imported-filebeat.toml\n"
            "  + secrets/imported_filebeat_password.toml\n"
            "  warning: filebeat.yml: output.elasticsearch.password (a keystore or environment reference) is now "
            "Secret imported_filebeat_password: set its value\n"
            "  warning: filebeat.yml: logging.level is not imported\n"
            "  warning: filebeat.yml: input log-1: log converted to filestream; files are read again from the "
            "start unless their state is migrated\n");
  EXPECT_EQ(read("work/secrets/imported_filebeat_password.toml"), R"(apiVersion = "v1"
kind = "Secret"

[metadata]
name = "imported_filebeat_password"
owner = "admins"
description = "Output credential imported from filebeat.yml"

[spec]
minAssurance = "low"
grant = {}
)");
  const auto wb = run({"-o", "json", "import", "winlogbeat", "../beats/winlogbeat.yml"});
  ASSERT_EQ(wb.exit_code, 0) << wb.err;
  const auto report = nlohmann::json::parse(wb.out);
  EXPECT_EQ(report["items"][0]["secrets"], nlohmann::json::array({"imported_winlogbeat_ssl_key_passphrase"}));
  EXPECT_EQ(report["items"][0]["files"],
            nlohmann::json::array({"routes/imported-winlogbeat.toml", "secrets/imported_winlogbeat_ssl_key_passphrase.toml"}));
  const std::string route = read("work/routes/imported-winlogbeat.toml");
  EXPECT_NE(route.find("ssl = { key_passphrase = { secretRef = \"imported_winlogbeat_ssl_key_passphrase\" } }"),
            std::string::npos)
      << route;
  EXPECT_EQ(route.find("clear-text"), std::string::npos);
}

// A number no layer holds as written fails the import at its file, line, column and key, and no
// file is written, not even the layers of the inputs before it.
TEST_F(ImportProcessTest, NumbersALayerCannotHoldFailTheImportAndWriteNothing) {
  const std::string range = "a layer holds integers from -9223372036854775808 to 9223372036854775807";
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{{"v1/a.yaml", "sources:\n  in: {type: stdin}\n"},
        {"v1/b.yaml", "sinks:\n  out:\n    type: console\n    n: -9223372036854775809\n"}},
       {"import", "vector", "../v1"},
       "error: b.yaml: line 4, column 8: sinks.out.n = -9223372036854775809 cannot be imported: " + range + "\n"},
      {{{"v2/v.json", "{\"sources\": {\"in\": {\"type\": \"stdin\", \"n\": 9223372036854775808}}}"}},
       {"import", "vector", "../v2/v.json"},
       "error: v.json: line 1, column 43: sources.in.n = 9223372036854775808 cannot be imported: " + range + "\n"},
      {{{"h/hiera.yaml", "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n"},
        {"h/data/common.yaml", "telegraf::inputs:\n  cpu: {ratio: .nan}\n"}},
       {"import", "hiera", "../h"},
       "error: data/common.yaml: line 2, column 16: \"telegraf::inputs\".cpu.ratio = .nan cannot be imported: a layer "
       "holds no inf or nan\n"},
      {{{"fb/filebeat.yml", "filebeat.inputs:\n- type: tcp\n  timeout: 1.0e400\n"}},
       {"import", "filebeat", "../fb"},
       "error: filebeat.yml: line 3, column 12: \"filebeat.inputs\"[0].timeout = 1.0e400 cannot be imported: it is "
       "beyond the range of a 64-bit float\n"},
      {{{"wb/winlogbeat.yml", "winlogbeat.event_logs:\n  - name: App\n    n: 18446744073709551615\n"}},
       {"import", "winlogbeat", "../wb/winlogbeat.yml"},
       "error: winlogbeat.yml: line 3, column 8: \"winlogbeat.event_logs\"[0].n = 18446744073709551615 cannot be "
       "imported: " + range + "\n"},
      // The line-ending backslash and the é before it change nothing of the place.
      {{{"t/telegraf.conf", "[[inputs.cpu]]\ns = \"\"\"\\\n\u00e9\"\"\"\nratio = -inf\n"}},
       {"import", "telegraf", "../t/telegraf.conf"},
       "error: telegraf.conf: line 4, column 9: inputs.cpu[0].ratio = -inf cannot be imported: a layer holds no "
       "inf or nan\n"},
  };
  for (const Case& c : cases) {
    for (const auto& [path, text] : c.files) write(path, text);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    for (const char* written : {"layers", "routes", "secrets"}) EXPECT_FALSE(fs::exists(work() / written)) << written;
  }
}

// Filebeat and Winlogbeat (go-yaml v2) and Hiera (Psych) apply each merge key where it stands:
// a later one wins over an earlier key and over an earlier merge key. The layer holds the value
// the agent takes.
TEST_F(ImportProcessTest, MergeKeysGiveTheValueTheAgentTakes) {
  const std::string anchors = "x-m: &m {tags: [merged]}\nx-n: &n {tags: [merged2]}\n";
  write("fb/filebeat.yml", anchors +
                               "filebeat.inputs:\n"
                               "- {type: tcp, host: a, tags: [explicit], <<: *m}\n"
                               "- {type: tcp, host: b, <<: *m, <<: *n}\n"
                               "- {type: tcp, host: c, !!merge <<: *m, <<: *n}\n");
  const auto fb = run({"import", "filebeat", "../fb"});
  ASSERT_EQ(fb.exit_code, 0) << fb.err;
  const std::string beats = read("work/layers/imported/fb.toml");
  for (const std::string input : {"tcp-1", "tcp-2", "tcp-3"}) {
    const std::string want = input == "tcp-1" ? "merged" : "merged2";
    const std::size_t at = beats.find("[spec.instances.\"inputs." + input + "\".options]");
    ASSERT_NE(at, std::string::npos) << beats;
    const std::size_t tags = beats.find("tags = [", at);
    EXPECT_EQ(beats.substr(tags, 11 + want.size()), "tags = [\"" + want + "\"]") << input << "\n"
                                                                                 << beats;
  }

  write("h/hiera.yaml", "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n");
  write("h/data/common.yaml",
        "x::m: &m {percpu: merged}\nx::n: &n {percpu: merged2}\n"
        "telegraf::inputs:\n"
        "  cpu: {percpu: explicit, <<: *m}\n"
        "  disk: {<<: *m, <<: *n}\n"
        "  mem: {!!merge <<: *m, <<: *n}\n");
  const auto hiera = run({"import", "hiera", "../h"});
  ASSERT_EQ(hiera.exit_code, 0) << hiera.err;
  const std::string layer = read("work/layers/hiera/common/common.toml");
  EXPECT_NE(layer.find("[spec.instances.\"inputs.cpu\".options]\npercpu = \"merged\"\n"),
            std::string::npos)
      << layer;
  EXPECT_NE(layer.find("[spec.instances.\"inputs.disk\".options]\npercpu = \"merged2\"\n"),
            std::string::npos)
      << layer;
  EXPECT_NE(layer.find("[spec.instances.\"inputs.mem\".options]\npercpu = \"merged2\"\n"),
            std::string::npos)
      << layer;
}

// Vector reads YAML into a mapping that refuses a key given twice: so does the import, at the
// second key's file, line and column, at every level, and writes nothing.
TEST_F(ImportProcessTest, VectorRefusesAKeyGivenTwiceAtTheSecond) {
  struct Case {
    std::string file, text, error;
  } cases[] = {
      {"v1/vector.yaml",
       "sinks:\n  out:\n    type: console\n    encoding: {codec: json}\n    type: blackhole\n",
       "vector.yaml: not valid YAML: line 5, column 5: duplicate entry with key \"type\""},
      {"v2/vector.yaml",
       "sources:\n  in1:\n    type: file\n    include: [/a]\n  in1:\n    type: stdin\n",
       "vector.yaml: not valid YAML: line 5, column 3: duplicate entry with key \"in1\""},
      {"v3/vector.yaml",
       "sources:\n  a: {type: stdin}\nsinks:\n  out: {type: console, inputs: [a]}\nsources:\n  b: "
       "{type: stdin}\n",
       "vector.yaml: not valid YAML: line 5, column 1: duplicate entry with key \"sources\""},
      {"v4/sources/in.yaml", "type: file\ninclude: [/a, /b]\nread_from: {x: 1, x: 2}\n",
       "sources/in.yaml: not valid YAML: line 3, column 19: duplicate entry with key \"x\""},
      {"v5/vector.yaml", "x: &x {type: console}\nsinks:\n  out: {<<: *x, <<: *x}\n",
       "vector.yaml: not valid YAML: line 3, column 17: duplicate entry with key \"<<\""},
      // JSON as YAML: a section given twice would lose the first one's components.
      {"v6/vector.json",
       "{\"sources\": {\"a\": {\"type\": \"stdin\"}},\n \"sinks\": {\"out\": {\"type\": \"console\", "
       "\"inputs\": [\"a\"]}},\n \"sources\": {\"b\": {\"type\": \"stdin\"}}}\n",
       "vector.json: not valid JSON: duplicate key: \"sources\" at line 3 column 10"},
      {"v7/sinks/out.json", "{\"type\": \"console\", \"encoding\": {\"codec\": \"json\", \"codec\": \"text\"}}",
       "sinks/out.json: not valid JSON: duplicate key: \"codec\" at line 1 column 57"},
  };
  for (const Case& c : cases) {
    write(c.file, c.text);
    const std::string dir = c.file.substr(0, c.file.find('/'));
    const auto r = run({"import", "vector", "../" + dir});
    EXPECT_EQ(r.exit_code, 1) << c.file << ": " << r.out;
    EXPECT_EQ(r.err, "error: " + c.error + "\n") << c.file;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(work() / "layers")) << c.file;
  }
}

// A long key above many small tables, or short keys nested deep above them: the layer written
// stays a small multiple of its input, whether it loads or is kept in its plain form with the
// loader's finding, which names the file.
TEST_F(ImportProcessTest, TheLayerOfALongKeyStaysASmallMultipleOfItsInput) {
  const std::string key(50'000, 'k');
  const auto tables = [](int n, const std::string& each) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? ", a" : "a") + std::to_string(i) + ": " + each;
    return "{" + out + "}";
  };
  struct Case {
    std::string name, options;
    std::string warning, count;  // the warning after "{path}: ", its byte count left out if any
  } cases[] = {
      {"small", "probekey: {? " + key + " : " + tables(3000, "{x: 1}") + "}", "", ""},
      {"five", "probekey: {? " + key + " : " + tables(1500, "{a: 1, b: 2, c: 3, d: 4, e: 5}") + "}",
       "file is  bytes in canonical form, the limit is 1048576", "file is "},
      {"large", "v: " + tables(3000, "'" + std::string(500, 'v') + "'"),
       "file is  bytes, the limit is 1048576", "file is "},
  };
  for (const Case& c : cases) {
    const std::string text = "sources:\n  in1:\n    type: stdin\n    " + c.options + "\n";
    write("in/" + c.name + ".yaml", text);
    const auto r = run({"import", "vector", "../in/" + c.name + ".yaml"});
    ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err.substr(0, 300);
    const std::string path = "layers/imported/" + c.name + ".toml";
    const std::string layer = read("work/" + path);
    EXPECT_LE(layer.size(), 2 * text.size())
        << c.name << ": " << layer.size() << " bytes for " << text.size();
    std::string want = c.name + ".yaml \u2192 " + path + " (1 instance(s))\n";
    if (!c.warning.empty()) want += "  warning: " + path + ": " + c.warning + "\n";
    std::string got = r.out;
    if (!c.count.empty()) {
      // The byte count, which depends on the layout, is taken out.
      const std::size_t at = got.find(c.count) + c.count.size();
      got.erase(at, got.find(' ', at) - at);
    }
    EXPECT_EQ(got, want) << c.name;
  }
}

// An alias that names no anchor is refused with the anchor's name cut, as every literal of the
// input: a 300,000-character name is not repeated whole, twice, on standard error.
TEST_F(ImportProcessTest, AnAliasWithoutItsAnchorIsRefusedWithItsNameCut) {
  const std::string name(300'000, 'a');
  const std::string head = std::string(100, 'a') + "\u2026";
  write("in/vector.yaml", "sources:\n  in1: *" + name + "\n");
  const auto r = run({"import", "vector", "../in/vector.yaml"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "error: vector.yaml: not valid YAML: line 2, column 8: no anchor &" + head +
                       " before the alias *" + head + "\n");
}

// An import that finds nothing to import shows first the warnings that name the cause.
TEST_F(ImportProcessTest, NothingToImportShowsTheWarningsGatheredBefore) {
  write("old/filebeat.yml", "filebeat.prospectors:\n  - type: log\n    paths: [/var/log/*.log]\n"
                            "output.console: {}\n");
  const auto r = run({"import", "filebeat", "../old/filebeat.yml"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("warning: filebeat.yml: filebeat.prospectors is not imported\n"), std::string::npos)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(": no inputs to import\n")) << r.err;
  EXPECT_LT(r.err.find("warning: "), r.err.find("\nerror: ")) << r.err;
  EXPECT_FALSE(fs::exists(work() / "layers"));
}

TEST_F(ImportProcessTest, FailuresWriteNothingOrKeepWhatWasWritten) {
  write("in/a.conf", "[[inputs.cpu]]\n");
  write("in/b.conf", "[[inputs.mem]]\n");
  // Outside a working copy: the working copy is looked for first, even before the selector.
  const auto outside = run_in(home_, {"import", "telegraf", "in", "--selector", "a in"});
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_EQ(outside.err, "error: not in a working copy (run `orvellectl spec pull` first)\n");
  const auto selector = run({"import", "filebeat", "../in", "--selector", "a in"});
  EXPECT_EQ(selector.exit_code, 2);
  EXPECT_TRUE(selector.err.starts_with("error: invalid selector: ")) << selector.err;
  const auto escape = run({"import", "telegraf", "../in", "--prefix", "../x"});
  EXPECT_EQ(escape.exit_code, 1);
  EXPECT_EQ(escape.err, "error: writing " + (work() / "../x/a.toml").string() + ": outside the working copy\n");
  EXPECT_EQ(escape.out, "");
  EXPECT_FALSE(fs::exists(home_ / "x"));
  fs::create_directories(work() / "layers/imported/b.toml");  // the second file cannot be written
  const auto second = run({"import", "telegraf", "../in"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "error: writing " + (work() / "layers/imported/b.toml").string() +
                            ": a folder stands in its place\n");
  EXPECT_EQ(second.out, "");
  EXPECT_FALSE(fs::exists(work() / "layers/imported/a.toml"));  // checked before the first write
  const auto broken = run({"import", "telegraf", "../in/nothing.conf"});
  EXPECT_EQ(broken.exit_code, 1);
}

// Every name an import writes is checked before the first file is written: a name longer than the
// file system takes (130 Vector files whose de-duplicated names grow), a file where a folder of the
// path goes, a folder where the file goes. The import is refused naming the path and what is
// wrong, and nothing is written.
TEST_F(ImportProcessTest, ANameThatCannotBeWrittenRefusesTheImportWithNothingWritten) {
  for (int i = 0; i < 130; ++i) write("many/a" + std::string(i, '_') + ".yaml", "sources:\n  in: {type: stdin}\n");
  write("two/a.yaml", "sources:\n  in: {type: stdin}\n");
  write("two/b.yaml", "sources:\n  in: {type: stdin}\n");
  const auto many = run({"import", "vector", "../many"});
  EXPECT_EQ(many.exit_code, 1);
  EXPECT_EQ(many.out, "");
  // The first name past 255 bytes: a, then 126 "-2" after it, and ".toml".
  std::string name = "a";
  while (name.size() + 5 <= 255) name += "-2";
  const std::string too_long = name + ".toml";
  EXPECT_EQ(many.err, "error: writing " + (work() / "layers/imported" / too_long).string() + ": its name has " +
                          std::to_string(too_long.size()) +
                          " bytes, more than the 255 that a file name may have there\n")
      << many.err.substr(0, 600);
  EXPECT_FALSE(fs::exists(work() / "layers"));

  struct Case {
    std::string blocker;  // made before the import: a file, or a folder when it ends with "/"
    std::string error;    // after "error: writing {work}/"
  } cases[] = {
      {"layers", "layers/imported/a.toml: " + (work() / "layers").string() + " is not a folder"},
      {"layers/imported/b.toml/", "layers/imported/b.toml: a folder stands in its place"},
  };
  for (const Case& c : cases) {
    fs::remove_all(work() / "layers");
    if (c.blocker.ends_with('/')) {
      fs::create_directories(work() / c.blocker);
    } else {
      write("work/" + c.blocker, "mine\n");
    }
    const auto r = run({"import", "vector", "../two"});
    EXPECT_EQ(r.exit_code, 1) << c.blocker;
    EXPECT_EQ(r.out, "") << c.blocker;
    EXPECT_EQ(r.err, "error: writing " + work().string() + "/" + c.error + "\n") << c.blocker;
    EXPECT_FALSE(fs::exists(work() / "layers/imported/a.toml")) << c.blocker;
  }
}

// A value nested deeper than the loader reads, from dotted keys (a Beats option of 40 levels, a
// Vector key of as many dots) or from nesting itself, refuses the import at its key, the key path
// cut as a literal in a message, and nothing is written: a layer its own loader would refuse is
// never written.
TEST_F(ImportProcessTest, AValueNestedPastWhatTheLoaderReadsIsRefusedWithNothingWritten) {
  std::string dots = "all";
  for (int i = 0; i < 39; ++i) dots += ".";
  dots += "x";
  std::string toml_dots = "a";
  for (int i = 0; i < 39; ++i) toml_dots += ".a";
  std::string deep = "{x: 1}";
  for (int i = 0; i < 50; ++i) deep = "{d" + std::to_string(i) + ": " + deep + "}";
  struct Case {
    std::string file, text, kind;
  } cases[] = {
      {"fb/filebeat.yml", "filebeat.inputs:\n- type: log\n  paths: [/a]\n  " + dots + ": true\n", "filebeat"},
      {"wb/winlogbeat.yml", "winlogbeat.event_logs:\n- name: App\n  " + dots + ": true\n", "winlogbeat"},
      {"vt/vector.toml", "[sources.in1]\ntype = \"stdin\"\n" + toml_dots + " = 1\n", "vector"},
      {"vy/vector.yaml", "sources:\n  in1:\n    type: stdin\n    probekey: " + deep + "\n", "vector"},
  };
  for (const Case& c : cases) {
    write(c.file, c.text);
    const auto r = run({"import", c.kind, "../" + c.file});
    const std::string source = fs::path(c.file).filename().string();
    EXPECT_EQ(r.exit_code, 1) << c.file << ": " << r.out;
    EXPECT_EQ(r.out, "") << c.file;
    const std::string head = "error: not representable as TOML: " + source + ": spec.instances.";
    EXPECT_TRUE(r.err.starts_with(head)) << c.file << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with(": nesting deeper than 32\n")) << c.file << ": " << r.err;
    EXPECT_LE(r.err.size(), head.size() + 200) << c.file << ": " << r.err;
    for (const char* written : {"layers", "routes", "secrets"})
      EXPECT_FALSE(fs::exists(work() / written)) << c.file << ": " << written;
  }
}

// Each credential warning shows its key path cut as a literal in a message: a long key above many
// values does not repeat whole in every warning (a 52 KB file printed 32 MB of them).
TEST_F(ImportProcessTest, CredentialWarningsShowLongKeyPathsCut) {
  const std::string key(40'000, 'k');
  std::string text = "[[outputs.http]]\n  url = \"http://a\"\n[outputs.http." + key + "]\n";
  for (int i = 0; i < 800; ++i) text += "  a" + std::to_string(i) + " = {password = \"p\"}\n";
  write("in/telegraf.conf", text);
  const auto r = run({"import", "telegraf", "../in/telegraf.conf"});
  ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 300);
  const std::string warning = "  warning: telegraf.conf: outputs.http." + std::string(100 - 13, 'k') +
                              "\u2026 holds a credential; replace it by a secret reference\n";
  std::size_t count = 0;
  for (std::size_t at = r.out.find(warning); at != std::string::npos; at = r.out.find(warning, at + 1)) ++count;
  EXPECT_EQ(count, 800u) << r.out.substr(0, 600);
  // About 180 bytes a warning, not 40 KB.
  EXPECT_LE(r.out.size(), 4 * text.size()) << r.out.size() << " bytes of report for " << text.size();
}

// Every file of the working copy but its own folder, by path, with the name its text gives.
std::map<std::string, std::string> spec_files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == ".orvelle") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path());
    files[it->path().lexically_relative(root).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Inputs named without ASCII letters or digits: every importer writes each layer (and Beats each
// route) at a path the spec tree reads, under a name the loader takes, no two at one path or under
// one name, and the same ones again at the next import.
TEST_F(ImportProcessTest, InputsNamedWithoutAsciiLettersGiveFilesTheLoaderTakes) {
  const std::string a = "\u0436\u0443\u0440\u043d\u0430\u043b";
  const std::string b = "\u65e5\u5fd7";
  const std::string vector_yaml = "sources:\n  in: {type: stdin}\n";
  const std::string alloy = "prometheus.scrape \"s\" {\n  targets = []\n  forward_to = []\n}\n";
  const std::string beats = "filebeat.inputs:\n- type: tcp\n  host: localhost:9000\noutput.logstash:\n  hosts: [ls:5044]\n";
  struct Case {
    std::string command;
    std::vector<std::pair<std::string, std::string>> inputs;  // below in/
    std::string input;                                        // below in/
    std::size_t files;                                        // written
  } cases[] = {
      {"vector", {{"v/" + a + ".yaml", vector_yaml}, {"v/" + b + ".yaml", vector_yaml}}, "v", 2},
      {"vector", {{b + "/sources/" + a + ".yaml", "type: stdin\n"}}, b, 1},
      {"telegraf", {{"t/" + a + ".conf", "[[inputs.cpu]]\n"}, {"t/" + b + ".conf", "[[inputs.mem]]\n"}}, "t", 2},
      {"logstash", {{"l/" + a + ".conf", "input { stdin { } }\n"}, {"l/" + b + ".conf", "input { stdin { } }\n"}}, "l", 2},
      {"alloy", {{b + "/" + a + ".alloy", alloy}}, b, 1},
      {"alloy", {{"al/" + a + ".alloy", alloy}}, "al/" + a + ".alloy", 1},
      {"filebeat", {{b + "/" + a + ".yml", beats}, {b + "/" + b + ".yml", beats}}, b, 3},
      {"hiera",
       {{"h/hiera.yaml", "version: 5\nhierarchy:\n  - name: " + b + "\n    glob: \"*.yaml\"\n"},
        {"h/data/" + a + ".yaml", "telegraf::inputs: {cpu: {}}\n"},
        {"h/data/" + b + ".yaml", "telegraf::inputs: {mem: {}}\n"}},
       "h",
       2},
  };
  for (const Case& c : cases) {
    fs::remove_all(home_ / "in");
    for (const auto& [path, text] : c.inputs) write("in/" + path, text);
    std::map<std::string, std::string> first;
    for (int run_number = 0; run_number < 2; ++run_number) {
      for (const char* folder : {"layers", "routes", "secrets"}) fs::remove_all(work() / folder);
      const auto r = run({"import", c.command, "../in/" + c.input});
      ASSERT_EQ(r.exit_code, 0) << c.command << " " << c.input << ": " << r.err;
      const auto written = spec_files_below(work());
      EXPECT_EQ(written.size(), c.files) << c.command << " " << c.input << ":\n" << r.out;
      std::set<std::string> names;
      for (const auto& [path, text] : written) {
        EXPECT_TRUE(ov::spec::is_spec_path(path)) << c.command << ": " << path;
        const auto loaded = ov::spec::load_file(path, text);
        EXPECT_TRUE(loaded.has_value()) << c.command << ": " << path << "\n" << text;
        if (loaded) {
          const std::string name = std::string(ov::types::spec_kind_text(loaded->object.kind)) + " " +
                                   loaded->object.metadata.name;
          EXPECT_TRUE(names.insert(name).second) << c.command << ": " << path;
        }
      }
      if (run_number == 0) {
        first = written;
      } else {
        EXPECT_EQ(written, first) << c.command << " " << c.input;
      }
    }
  }
}

// The real agent configurations of the shared corpus: each imports, or fails with an error of
// the importer, never a crash.
TEST_F(ImportProcessTest, RealConfigurationsImportOrFailCleanly) {
  const char* source = std::getenv("OV_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "OV_SOURCE_DIR is not set";
  const fs::path corpus = fs::path(source) / "../shared/corpus/importers";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no importer corpus at " << corpus;
  struct Family {
    std::string agent, command;
  } families[] = {{"telegraf", "telegraf"}, {"filebeat", "filebeat"}, {"winlogbeat", "winlogbeat"}};
  std::size_t imported = 0;
  for (const Family& family : families) {
    for (const auto& entry : fs::recursive_directory_iterator(corpus / family.agent)) {
      if (!entry.is_regular_file()) continue;
      const auto r = run({"import", family.command, entry.path().string()});
      EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << entry.path() << ": " << r.err;
      if (r.exit_code == 0) {
        ++imported;
      } else {
        // The warnings gathered before the failure may come first.
        const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
        EXPECT_TRUE(r.err.substr(last == std::string::npos ? 0 : last + 1).starts_with("error: "))
            << entry.path() << ": " << r.err;
      }
      if (family.agent == "telegraf") {
        EXPECT_EQ(r.exit_code, 0) << entry.path() << ": " << r.err;
      }
    }
  }
  EXPECT_GT(imported, 0u);
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "hiera")) {
    if (entry.path().filename() != "hiera.yaml") continue;
    const auto r = run({"import", "hiera", entry.path().parent_path().string()});
    EXPECT_EQ(r.exit_code, 1) << entry.path();
    EXPECT_EQ(r.err, "error: no data file of " + entry.path().string() + " sets telegraf::*\n");
  }
}

// Every form in which an agent's configuration holds a credential is warned about by each
// importer that can hold it, naming the option and never the value, and the value is kept as
// written: a key naming a credential, a URL's password (also inside arrays) or credential query
// parameter, a connection string's password or key setting, a DSN's, a JDBC URL's, an HTTP
// header's (Logstash's array of names and values too; Honeycomb's x-honeycomb-team), an inline
// PEM key, and under a key naming a credential a value of any shape. A URL, DSN or connection
// string without a password, a secret reference ("$NAME" where the agent expands it), a pattern
// or program text in the plug-in that takes it so, a path under an option whose value is a file,
// and a header naming the user or e-mail address beside a key stay silent.
TEST_F(ImportProcessTest, EveryCredentialCarriedOverIsWarnedAbout) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::vector<std::string> warned;  // the options, in the order warned
  } cases[] = {
      {{{"t/t3.conf", R"([global_tags]
  dc = "fra"
  dsn = "postgres://u:tag-s3cret@db/x"
[[outputs.cloudwatch]]
  region = "us-east-1"
  access_key = "AKIAIOSFODNN7EXAMPLE"
  secret_key = "cw-s3cret"
[[inputs.postgresql]]
  address = "host=db user=telegraf password=pg-s3cret sslmode=disable"
[[inputs.postgresql]]
  alias = "control"
  address = "host=db user=telegraf sslmode=disable"
[[outputs.influxdb]]
  urls = ["http://influx0:8086", "http://admin:influx-s3cret@influx:8086"]
[[inputs.snmp]]
  agents = ["udp://10.0.0.1:161"]
  community = "snmp-s3cret"
[[outputs.influxdb_v2]]
  urls = ["https://user@influx:8086"]
  token = "token-s3cret"
[[inputs.sqlserver]]
  servers = ["Server=db;Port=1433;User Id=u;Password=mssql-s3cret;app name=telegraf;"]
[[inputs.mysql]]
  servers = ["root:mysql-s3cret@tcp(127.0.0.1:3306)/", "telegraf@tcp(127.0.0.1:3306)/"]
[[inputs.mongodb]]
  servers = ["mongodb://u:mongo-s3cret@h1:27017,h2:27017/?replicaSet=rs"]
[[inputs.redis]]
  servers = ["tcp://:redis-s3cret@localhost:6379"]
[[outputs.http]]
  url = "https://user:${HTTP_PASSWORD}@collector.example/"
  password = "@{vault:http_password}"
)"}},
       {"import", "telegraf", "../t/t3.conf"},
       {"global_tags.dsn", "inputs.mongodb.servers.0", "inputs.mysql.servers.0",
        "inputs.postgresql.address", "inputs.redis.servers.0", "inputs.snmp.community",
        "inputs.sqlserver.servers.0", "outputs.cloudwatch.secret_key", "outputs.influxdb.urls.1",
        "outputs.influxdb_v2.token"}},
      {{{"h/hiera.yaml", "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n"},
        {"h/data/common.yaml",
         "telegraf::outputs:\n  influxdb:\n    urls: ['http://admin:hiera-s3cret@influx:8086', "
         "'http://influx:8086']\n"}},
       {"import", "hiera", "../h"},
       {"outputs.influxdb.urls.0"}},
      {{{"v/v.yaml", R"(sources:
  pg:
    type: postgresql_metrics
    endpoints:
      - postgresql://postgres:pgm-s3cret@localhost:5432/db
      - postgresql://postgres@localhost:5432/db
      - postgresql://postgres:${PG_PASSWORD}@localhost:5432/db
      - postgresql://postgres:SECRET[vault.pg]@localhost:5432/db
sinks:
  archive:
    type: aws_s3
    inputs: [pg]
    bucket: b
    auth:
      access_key_id: AKIAIOSFODNN7EXAMPLE
      secret_access_key: aws-s3cret
  out:
    type: http
    inputs: [pg]
    uri: https://user:http-s3cret@collector.example/ingest
)"}},
       {"import", "vector", "../v/v.yaml"},
       {"sinks.aws_s3.archive.auth.secret_access_key", "sinks.http.out.uri",
        "sources.postgresql_metrics.pg.endpoints.0"}},
      {{{"l/p.conf", R"(input {
  jdbc {
    jdbc_connection_string => "jdbc:postgresql://db:5432/x?user=u&password=jdbc-s3cret"
    statement => "SELECT 1"
  }
  jdbc {
    id => "control"
    jdbc_connection_string => "jdbc:postgresql://db:5432/x?user=u"
    jdbc_password => "${JDBC_PASSWORD}"
    statement => "SELECT 1"
  }
}
output {
  elasticsearch { hosts => ["https://elastic:es-s3cret@es:9200", "https://es2:9200"] }
  kafka {
    topic_id => "t"
    sasl_jaas_config => "org.apache.kafka.common.security.plain.PlainLoginModule required username='u' password='jaas-s3cret';"
  }
}
)"}},
       {"import", "logstash", "../l/p.conf"},
       {"input.jdbc.jdbc.jdbc_connection_string", "output.elasticsearch.elasticsearch.hosts.0",
        "output.kafka.kafka.sasl_jaas_config"}},
      {{{"a/a.alloy", R"(prometheus.remote_write "default" {
  endpoint {
    url = "https://user:rw-s3cret@prom.example/api/v1/write"
  }
}
prometheus.exporter.postgres "db" {
  data_source_names = ["postgresql://u:dsn-s3cret@db:5432/x", "postgresql://u@db:5432/x"]
}
prometheus.remote_write "control" {
  endpoint {
    url = "https://prom.example/api/v1/write"
    basic_auth {
      username = "u"
      password = sys.env("PROM_PASSWORD")
    }
  }
}
loki.write "kept" {
  endpoint {
    url = "https://u:raw-s3cret@loki.example/loki/api/v1/push"
    bearer_token = sys.env("LOKI_TOKEN")
  }
}
)"}},
       {"import", "alloy", "../a/a.alloy"},
       {"prometheus.remote_write.default.endpoint.url",
        "prometheus.exporter.postgres.db.data_source_names.0", "loki.write.kept.endpoint.url"}},
      {{{"fb/filebeat.yml", R"(filebeat.inputs:
- type: httpjson
  request.url: https://api:httpjson-s3cret@api.example/v1/events
- type: httpjson
  request.url: https://api.example/v1/events
output.elasticsearch:
  hosts: ["https://elastic:beats-s3cret@es:9200", "https://es2:9200"]
  username: elastic
  password: "${ES_PASSWORD}"
)"}},
       {"import", "filebeat", "../fb"},
       {"output.elasticsearch.hosts.0", "inputs.httpjson-1.streams.0.request.url"}},
      // Credentials in HTTP headers, Azure connection strings and SAS tokens, URL queries, the
      // agents' own names, IPMI and Oracle DSNs, inline PEM keys; silent beside them: patterns,
      // program text and renames, paths to key and credentials files, and "$NAME" where the agent
      // expands it.
      {{{"t2/t.conf", R"x([[outputs.http]]
  url = "https://collector.example/write?token=query-s3cret"
  [outputs.http.headers]
    Authorization = "Bearer header-s3cret"
    Content-Type = "application/json"
[[outputs.opentelemetry]]
  service_address = "otel.example:4317"
  [outputs.opentelemetry.headers]
    X-API-Key = "otel-s3cret"
    api-key = "${OTEL_API_KEY}"
[[inputs.http]]
  urls = ["https://api.example/v1?api_key=apikey-s3cret", "https://api.example/v1?page=2"]
  [inputs.http.headers]
    Proxy-Authorization = "Basic proxy-s3cret"
    Authorization = "Bearer $HTTP_TOKEN"
[[inputs.eventhub_consumer]]
  connection_string = "Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=eh-s3cret=;EntityPath=hub"
[[inputs.prometheus]]
  urls = ["https://k8s.example/metrics"]
  bearer_token_string = "bts-s3cret"
[[outputs.newrelic]]
  insights_key = "nr-s3cret"
[[inputs.ipmi_sensor]]
  servers = ["USERID:ipmi-s3cret@lan(192.168.1.1)", "USERID@lan(192.168.1.2)"]
[[processors.regex]]
  [[processors.regex.fields]]
    key = "message"
    pattern = "user=(\\S+) password=\\S+"
    replacement = "user=${1} password=***"
[[inputs.nats_consumer]]
  credentials = "/etc/telegraf/nats.creds"
[[inputs.opcua]]
  private_key = "/etc/telegraf/opcua/key.pem"
[[inputs.dcos]]
  service_account_private_key = "/etc/telegraf/dcos-sa.pem"
[[inputs.postgresql]]
  address = "postgresql://postgres:$PGPASSWORD@localhost/db"
)x"}},
       {"import", "telegraf", "../t2/t.conf"},
       {"inputs.eventhub_consumer.connection_string", "inputs.http.headers.Proxy-Authorization",
        "inputs.http.urls.0", "inputs.ipmi_sensor.servers.0",
        "inputs.prometheus.bearer_token_string", "outputs.http.headers.Authorization",
        "outputs.http.url", "outputs.newrelic.insights_key",
        "outputs.opentelemetry.headers.X-API-Key"}},
      {{{"h2/hiera.yaml", "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n"},
        {"h2/data/common.yaml", R"x(telegraf::outputs:
  http:
    url: 'https://collector.example/write?access_token=hq-s3cret'
    headers:
      Authorization: 'Bearer hh-s3cret'
      X-Scope-OrgID: 'tenant'
telegraf::inputs:
  eventhub_consumer:
    connection_string: 'Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKey=heh-s3cret=;EntityPath=hub'
  postgresql:
    address: 'postgresql://postgres:$PGPASSWORD@localhost/db'
telegraf::processors:
  regex:
    fields:
      - key: message
        pattern: 'user=(\S+) password=\S+'
        replacement: 'user=${1} password=***'
)x"}},
       {"import", "hiera", "../h2"},
       {"inputs.eventhub_consumer.connection_string", "outputs.http.headers.Authorization",
        "outputs.http.url"}},
      {{{"v2/v.yaml", R"x(sources:
  hec:
    type: splunk_hec
    valid_tokens: [hec-s3cret]
  kafka_in:
    type: kafka
    bootstrap_servers: kafka:9092
    group_id: g
    topics: [t]
    librdkafka_options:
      "sasl.password": rdkafka-s3cret
      "sasl.username": u
  run:
    type: exec
    mode: scheduled
    command: [date]
    environment:
      DB_PASSWORD: upper-s3cret
  pg:
    type: postgresql_metrics
    endpoints: ["postgresql://postgres:$PGPASSWORD@localhost/db"]
transforms:
  sudo:
    type: remap
    inputs: [run]
    source: '. |= parse_regex!(.message, r''(?P<user>\S+) : TTY=(?P<tty>\S+) ; PWD=(?P<pwd>\S+) ; USER=(?P<as>\S+)'')'
sinks:
  blob:
    type: azure_blob
    inputs: [sudo]
    container_name: c
    connection_string: "DefaultEndpointsProtocol=https;AccountName=acct;AccountKey=blob-s3cret==;EndpointSuffix=core.windows.net"
  sas:
    type: azure_blob
    inputs: [sudo]
    container_name: c
    connection_string: "BlobEndpoint=https://acct.blob.core.windows.net/;SharedAccessSignature=sv=2021-06-08&ss=b&sig=sas-s3cret"
  monitor:
    type: azure_monitor_logs
    inputs: [sudo]
    customer_id: "0000"
    log_type: t
    shared_key: shared-s3cret
  intake:
    type: http
    inputs: [sudo]
    encoding: {codec: json}
    uri: https://http-intake.logs.datadoghq.com/api/v2/logs?dd-api-key=dd-s3cret
    request:
      headers:
        Authorization: Bearer vh-s3cret
        X-Api-Key: $VECTOR_API_KEY
        Content-Type: application/json
)x"}},
       {"import", "vector", "../v2/v.yaml"},
       {"sinks.azure_blob.blob.connection_string",
        "sinks.http.intake.request.headers.Authorization", "sinks.http.intake.uri",
        "sinks.azure_monitor_logs.monitor.shared_key", "sinks.azure_blob.sas.connection_string",
        "sources.splunk_hec.hec.valid_tokens.0",
        "sources.kafka.kafka_in.librdkafka_options.sasl.password",
        "sources.exec.run.environment.DB_PASSWORD"}},
      {{{"l2/p.conf", R"x(input {
  azure_event_hubs {
    event_hub_connections => ["Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=lseh-s3cret=;EntityPath=hub"]
  }
  snmp {
    hosts => [{host => "udp://10.0.0.1/161" version => "3"}]
    security_name => "u"
    auth_protocol => "sha"
    auth_pass => "snmpauth-s3cret"
    priv_protocol => "aes"
    priv_pass => "snmppriv-s3cret"
  }
  jdbc {
    jdbc_connection_string => "jdbc:oracle:thin:scott/oracle-s3cret@//db.example:1521/orcl"
    statement => "SELECT 1"
  }
}
filter {
  grok { match => { "message" => "PWD=(?<pwd>[^;]+) ; USER=(?<user>\S+)" } }
  mutate { rename => { "pwd" => "password" } }
}
output {
  http {
    url => "https://listener.example/ingest?token=lsquery-s3cret"
    http_method => "post"
    headers => { "Authorization" => "Bearer lsheader-s3cret" "X-Request-Source" => "logstash" }
  }
  http {
    id => "control"
    url => "https://listener.example/ingest"
    http_method => "post"
    headers => { "Authorization" => "Bearer %{[@metadata][token]}" }
  }
}
)x"}},
       {"import", "logstash", "../l2/p.conf"},
       {"input.azure_event_hubs.azure_event_hubs.event_hub_connections.0",
        "input.snmp.snmp.auth_pass", "input.snmp.snmp.priv_pass",
        "input.jdbc.jdbc.jdbc_connection_string", "output.http.http.headers.Authorization",
        "output.http.http.url"}},
      {{{"a2/a.alloy", R"x(otelcol.exporter.otlphttp "default" {
  client {
    endpoint = "https://otlp.example:4318"
    headers = {
      "Authorization" = "Bearer alloyheader-s3cret",
      "X-Scope-OrgID" = "tenant",
    }
  }
}
otelcol.auth.headers "creds" {
  header {
    key   = "X-API-Key"
    value = "authheaders-s3cret"
  }
  header {
    key   = "X-Scope-OrgID"
    value = "tenant"
  }
}
loki.source.azure_event_hubs "eh" {
  fully_qualified_namespace = "ns.servicebus.windows.net:9093"
  event_hubs                = ["hub"]
  forward_to                = []
  authentication {
    mechanism         = "connection_string"
    connection_string = "Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=alloyeh-s3cret=;EntityPath=hub"
  }
}
loki.process "sudo" {
  forward_to = []
  stage.regex {
    expression = "PWD=(?P<pwd>[^;]+) ; USER=(?P<user>\\S+)"
  }
}
)x"}},
       {"import", "alloy", "../a2/a.alloy"},
       {"otelcol.exporter.otlphttp.default.client.headers.Authorization",
        "otelcol.auth.headers.creds.header.0.value",
        "loki.source.azure_event_hubs.eh.authentication.connection_string"}},
      {{{"fb2/filebeat.yml", R"x(filebeat.inputs:
- type: httpjson
  request.url: https://api.example/v1/events?access_token=fbquery-s3cret
  request.transforms:
    - set:
        target: header.Authorization
        value: Bearer fbtransform-s3cret
    - set:
        target: header.X-Trace
        value: abc
- type: azure-eventhub
  eventhub: hub
  connection_string: "Endpoint=sb://ns.servicebus.windows.net/;SharedAccessKeyName=Root;SharedAccessKey=fbeh-s3cret=;EntityPath=hub"
output.elasticsearch:
  hosts: ["https://es:9200"]
  headers:
    X-API-Key: fbheader-s3cret
    X-Tenant: t1
  ssl.key: |
    -----BEGIN PRIVATE KEY-----
    MIIpem-s3cret
    -----END PRIVATE KEY-----
)x"}},
       {"import", "filebeat", "../fb2"},
       {"output.elasticsearch.headers.X-API-Key", "output.elasticsearch.ssl.key",
        "inputs.httpjson-1.streams.0.request.transforms.0.set.value",
        "inputs.httpjson-1.streams.0.request.url",
        "inputs.azure-eventhub-2.streams.0.connection_string"}},
      // Under an option that holds the secret itself a value is told whatever its shape, a
      // generated password with "/" and a short ending after a dot, a token beginning with "/";
      // a path stays silent only under an option whose value is a file.
      {{{"t4/t.conf", R"x([[outputs.influxdb]]
  urls = ["http://influx:8086"]
  username = "telegraf"
  password = "hT6-s3cret/k.9xQz"
[[outputs.influxdb_v2]]
  urls = ["http://influx:8086"]
  token = "/InfluxTok-s3cret+b64=="
[[inputs.prometheus]]
  urls = ["https://k8s.example/metrics"]
  bearer_token = "/var/run/secrets/kubernetes.io/serviceaccount/token"
)x"}},
       {"import", "telegraf", "../t4/t.conf"},
       {"outputs.influxdb.password", "outputs.influxdb_v2.token"}},
      // Program and pattern options are silent in the plug-ins that take them so (starlark's
      // source, logparser's grok patterns) and read under the same name elsewhere.
      {{{"t5/t.conf", R"x([global_tags]
  dc = "fra"
  source = "https://telegraf:tags-s3cret@collector.example/"
[[processors.starlark]]
  source = '''
def apply(metric):
    # drops "user=(\S+) password=\S+" from the message
    return metric
'''
[[inputs.logparser]]
  files = ["/var/log/auth.log"]
  [inputs.logparser.grok]
    patterns = ["%{AUTH_LINE}"]
    custom_patterns = '''
AUTH_LINE user=(?<user>\S+) password=\S+ tty=\S+
'''
)x"}},
       {"import", "telegraf", "../t5/t.conf"},
       {"global_tags.source"}},
      // Honeycomb's API key header and a query's client_secret are told; a header naming the
      // user or e-mail address beside a key is not.
      {{{"t6/t.conf", R"x([[outputs.opentelemetry]]
  service_address = "api.honeycomb.io:443"
  [outputs.opentelemetry.headers]
    x-honeycomb-team = "hcteam-s3cret"
    x-honeycomb-dataset = "telegraf"
[[outputs.http]]
  url = "https://api.cloudflare.com/client/v4/accounts/a/logpush"
  [outputs.http.headers]
    X-Auth-Email = "ops@example.com"
    X-Auth-Key = "cfkey-s3cret"
    X-Auth-User = "ops"
[[inputs.http]]
  urls = ["https://login.example/oauth2/token?client_id=telegraf&client_secret=tgcs-s3cret"]
)x"}},
       {"import", "telegraf", "../t6/t.conf"},
       {"inputs.http.urls.0", "outputs.http.headers.X-Auth-Key",
        "outputs.opentelemetry.headers.x-honeycomb-team"}},
      {{{"h3/hiera.yaml", "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n"},
        {"h3/data/common.yaml", R"x(telegraf::outputs:
  influxdb:
    urls: ['http://influx:8086']
    password: 'hT6-s3cret/k.9xQz'
  opentelemetry:
    service_address: 'api.honeycomb.io:443'
    headers:
      x-honeycomb-team: 'hhc-s3cret'
      X-Auth-Email: 'ops@example.com'
)x"}},
       {"import", "hiera", "../h3"},
       {"outputs.influxdb.password", "outputs.opentelemetry.headers.x-honeycomb-team"}},
      {{{"v3/v.yaml", R"x(sources:
  app:
    type: http_client
    endpoint: "https://login.example/oauth2/token?client_id=vector&client_secret=vcs-s3cret"
transforms:
  parse:
    type: remap
    inputs: [app]
    source: '. = parse_regex!(.message, r'' user=(?P<user>\S+) password=\S+'')'
  keep:
    type: filter
    inputs: [parse]
    condition: 'match!(.message, r'' user=\S+ password=\S+'')'
sinks:
  honeycomb:
    type: http
    inputs: [keep]
    uri: https://api.honeycomb.io/1/batch/vector
    encoding: {codec: json}
    auth:
      strategy: basic
      user: vector
      password: "hT6-s3cret/k.9xQz"
    request:
      headers:
        x-honeycomb-team: vhc-s3cret
        X-Auth-Email: ops@example.com
  logs:
    type: loki
    inputs: [keep]
    endpoint: https://loki.example
    encoding: {codec: json}
    labels:
      source: "https://vector:vlabel-s3cret@collector.example/"
)x"}},
       {"import", "vector", "../v3/v.yaml"},
       {"sinks.http.honeycomb.auth.password",
        "sinks.http.honeycomb.request.headers.x-honeycomb-team", "sinks.loki.logs.labels.source",
        "sources.http_client.app.endpoint"}},
      // Logstash reads a hash given as an array as its names and values in turn.
      {{{"l3/p.conf", R"x(input {
  http_poller {
    urls => { match => "https://poller:match-s3cret@api.example/v1/status" }
    schedule => { every => "1m" }
  }
  http_poller {
    id => "oauth"
    urls => { login => "https://login.example/oauth2/token?client_id=ls&client_secret=lscs-s3cret" }
    schedule => { every => "1m" }
  }
}
filter {
  grok { match => { "message" => "user=(?<user>\S+) password=\S+ tty=\S+" } }
  ruby { code => "event.set('note', 'user=x password=y')" }
  mutate { gsub => ["message", "user=\S+ password=\S+", "user=*** password=***"] }
}
output {
  http {
    url => "https://http-inputs.splunk.example/services/collector"
    http_method => "post"
    headers => ["Authorization", "Splunk lsarray-s3cret", "X-Scope-OrgID", "tenant-a"]
  }
  http {
    id => "honeycomb"
    url => "https://api.honeycomb.io/1/batch/logstash"
    http_method => "post"
    user => "ls"
    password => "hT6-s3cret/k.9xQz"
    headers => { "x-honeycomb-team" => "lshc-s3cret" "X-Auth-Email" => "ops@example.com" "X-Auth-User" => "ops" }
  }
}
)x"}},
       {"import", "logstash", "../l3/p.conf"},
       {"input.http_poller.http_poller.urls.match", "input.http_poller.oauth.urls.login",
        "output.http.http.headers.Authorization", "output.http.honeycomb.headers.x-honeycomb-team",
        "output.http.honeycomb.password"}},
      {{{"a3/a.alloy", R"x(otelcol.exporter.otlp "honeycomb" {
  client {
    endpoint = "api.honeycomb.io:443"
    headers = {
      "x-honeycomb-team"    = "alloyhc-s3cret",
      "x-honeycomb-dataset" = "alloy",
    }
  }
}
otelcol.auth.headers "cf" {
  header {
    key   = "X-Auth-Email"
    value = "ops@example.com"
  }
  header {
    key   = "X-Auth-Key"
    value = "alloycf-s3cret"
  }
}
prometheus.remote_write "default" {
  endpoint {
    url = "https://prom.example/api/v1/write"
    basic_auth {
      username = "u"
      password = "hT6-s3cret/k.9xQz"
    }
    write_relabel_config {
      source_labels = ["msg"]
      regex         = " user=(\\S+) password=\\S+"
      replacement   = " user=$1 password=***"
      target_label  = "msg"
    }
  }
  external_labels = {
    source = "https://alloy:label-s3cret@collector.example/",
  }
}
discovery.relabel "pods" {
  targets = []
  rule {
    source_labels = ["msg"]
    regex         = " user=(\\S+) password=\\S+"
    replacement   = " user=$1 password=***"
    target_label  = "msg"
  }
}
loki.process "auth" {
  forward_to = []
  stage.replace {
    expression = " user=\\S+ password=(\\S+)"
    replace    = "***"
  }
}
loki.write "oauth" {
  endpoint {
    url = "https://logs.example/push?client_id=alloy&client_secret=alloycs-s3cret"
  }
}
)x"}},
       {"import", "alloy", "../a3/a.alloy"},
       {"otelcol.exporter.otlp.honeycomb.client.headers.x-honeycomb-team",
        "otelcol.auth.headers.cf.header.1.value",
        "prometheus.remote_write.default.endpoint.basic_auth.password",
        "prometheus.remote_write.default.external_labels.source", "loki.write.oauth.endpoint.url"}},
      {{{"fb3/filebeat.yml", R"x(filebeat.inputs:
- type: filestream
  id: auth
  paths: [/var/log/auth.log]
  parsers:
    - multiline:
        type: pattern
        pattern: ' user=\S+ password=\S+'
        negate: true
        match: after
  processors:
    - dissect:
        tokenizer: '%{date} sudo: user=%{user} password=* tty=%{tty}'
    - script:
        lang: javascript
        source: 'function process(event) { var m = "user=x password=y"; }'
  fields:
    source: "https://beats:fields-s3cret@collector.example/"
- type: httpjson
  request.url: https://login.example/oauth2/token?client_id=fb&client_secret=fbcs-s3cret
  auth.basic.user: fb
  auth.basic.password: "hT6-s3cret/k.9xQz"
output.elasticsearch:
  hosts: ["https://es:9200"]
  headers:
    x-honeycomb-team: fbhc-s3cret
    X-Auth-Email: ops@example.com
)x"}},
       {"import", "filebeat", "../fb3"},
       {"output.elasticsearch.headers.x-honeycomb-team", "inputs.auth.streams.0.fields.source",
        "inputs.httpjson-2.streams.0.auth.basic.password",
        "inputs.httpjson-2.streams.0.request.url"}},
  };
  const std::string tail = " holds a credential; replace it by a secret reference";
  for (const Case& c : cases) {
    const std::string label = c.args[1] + " " + c.args[2];
    std::string inputs;
    for (const auto& [path, text] : c.files) {
      write(path, text);
      inputs += text;
    }
    std::vector<std::string> args = {"-o", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run(args);
    ASSERT_EQ(r.exit_code, 0) << label << ": " << r.err;
    std::vector<std::string> warned;
    const nlohmann::json report = nlohmann::json::parse(r.out);
    for (const nlohmann::json& item : report["items"]) {
      for (const std::string warning : item["warnings"]) {
        if (!warning.ends_with(tail)) continue;
        const std::string head = warning.substr(0, warning.size() - tail.size());
        warned.push_back(head.substr(head.rfind(": ") + 2));
      }
    }
    EXPECT_EQ(warned, c.warned) << label;

    // Each value is kept where the agent holds it, and shown nowhere.
    std::string written;
    for (const auto& entry : fs::recursive_directory_iterator(work()))
      if (entry.is_regular_file() && entry.path().parent_path().filename() != ".orvelle")
        written += read(fs::relative(entry.path(), home_).string());
    for (std::size_t at = inputs.find("-s3cret"); at != std::string::npos;
         at = inputs.find("-s3cret", at + 1)) {
      std::size_t begin = at;
      while (begin > 0 && std::isalnum(static_cast<unsigned char>(inputs[begin - 1]))) --begin;
      const std::string value = inputs.substr(begin, at + 7 - begin);
      EXPECT_NE(written.find(value), std::string::npos) << label << ": " << value;
      EXPECT_EQ(r.out.find(value), std::string::npos) << label << ": " << value;
      EXPECT_EQ(r.err.find(value), std::string::npos) << label << ": " << value;
    }
    for (const char* made : {"layers", "routes", "secrets"}) fs::remove_all(work() / made);
  }
}

}  // namespace
}  // namespace ov::testing
