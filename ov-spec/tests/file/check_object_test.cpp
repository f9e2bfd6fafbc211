/*
 * Checks the rules every object meets (name, owner, directory and labels) through
 * file::check_object, the findings_at helper and the loader. Each object is TOML text from
 * object_text, built from a kind, a spec body and metadata. The expectations fix the order as
 * name, owner, directory, then the kind's own rules. Every finding of these shared rules is a
 * syntax-level error tied to the file alone.
 */
#include <gtest/gtest.h>

#include "checks.hpp"
#include "ov/spec/loader.hpp"

namespace ov::spec::testing {
namespace {

using Findings = std::vector<std::string>;

// Metadata breaking all three rules yields them in that fixed order, the directory finding with
// field "-". envs/ is not environments/, and an owner may not start with a hyphen.
TEST(CheckObject, NameOwnerDirectoryInThatOrderWithTheFileOnEach) {
  const auto text = object_text("Environment", "", "name = \"Bad\"\nowner = \"-team\"\n");
  const auto list = file::check_object("envs/a.toml", read_text(text));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(show(list[0]), "spec.invalid_name | invalid Environment name \"Bad\" | metadata.name");
  EXPECT_EQ(show(list[1]), "spec.invalid_owner | owner \"-team\" is not a team slug | metadata.owner");
  EXPECT_EQ(show(list[2]),
            "spec.wrong_directory | a Environment must live under environments/ | -");
  // Each finding names only the file; no line, host, agent, artifact or secret is attached.
  for (const auto& d : list) {
    EXPECT_EQ(d.level, Level::syntax);
    EXPECT_EQ(d.severity, Severity::error);
    EXPECT_EQ(d.file, "envs/a.toml");
    EXPECT_FALSE(d.line || d.host || d.agent_kind || d.agent_version || d.artifact_hash ||
                 d.secret);
  }
}

// With no metadata given the object draws exactly one finding, and its file is the given empty
// path kept as it is.
TEST(CheckObject, AnEmptyPathIsKeptAsAnEmptyFile) {
  const auto list = file::check_object("", read_text(object_text("Environment", "")));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].file, "");
}

// A Secret name may hold capitals and an underscore (Db_Main passes), while an ApprovalPolicy
// named "A" fails. These spec bodies draw no findings of their kinds. In layers/, the
// ApprovalPolicy gets just the name and directory findings.
TEST(CheckObject, SecretsAndApprovalPoliciesMeetOnlyTheRulesOfEveryObject) {
  EXPECT_EQ(findings_at("secrets/db.toml",
                        object_text("Secret", "[spec]\nminAssurance = \"high\"\ngrant = {}\n",
                                    "name = \"Db_Main\"\nowner = \"team\"\n")),
            Findings{});
  EXPECT_EQ(findings_at("policies/approval/a.toml",
                        object_text("ApprovalPolicy", "[spec]\nanyHost = {}\nrequireExternalRef = true\n")),
            Findings{});
  EXPECT_EQ(findings_at("layers/a.toml", object_text("ApprovalPolicy", "[spec]\nanyHost = {}\n",
                                                     "name = \"A\"\nowner = \"team\"\n")),
            (Findings{"spec.invalid_name | invalid ApprovalPolicy name \"A\" | metadata.name",
                      "spec.wrong_directory | a ApprovalPolicy must live under "
                      "policies/approval/ | -"}));
}

// The invalid name is listed before the Route's output finding, though both are about this one
// object.
TEST(CheckObject, TheRulesOfEveryObjectComeBeforeThoseOfTheKind) {
  const auto text = object_text("Route", "[spec]\nagentKind = \"telegraf\"\noutput = {}\n",
                                "name = \"Web_1\"\nowner = \"team\"\n");
  EXPECT_EQ(findings_at("routes/a.toml", text),
            (Findings{"spec.invalid_name | invalid Route name \"Web_1\" | metadata.name",
                      "spec.invalid_route | a telegraf route's output is { plugin = "
                      "\"outputs.<plugin>\", options = { \u2026 } } | spec.output"}));
}

// Messages compare by bytes: "invalid Layer name" precedes "invalid label" because L sorts before
// l. Labels B and A, given in that order, sort by their quoted names. The two raw_settings
// findings share one message and keep their order, a before b.
TEST(CheckObject, TheLoaderSortsFindingsByMessageKeepingEqualOnesInOrder) {
  const auto text = object_text(
      "Layer",
      "[spec]\nprecedence = 1\nagentKind = \"elastic-agent\"\nselector = {}\n"
      "[spec.instances.\"settings.agent.a\"]\nraw = \"\"\n"
      "[spec.instances.\"settings.agent.b\"]\nraw = \"\"\n",
      "name = \"Z\"\nowner = \"team\"\n[metadata.labels]\nB = \"x\"\nA = \"y\"\n");
  // Loading fails, so loaded tests false and error() holds the sorted findings.
  const auto loaded = load_file("layers/a.toml", text);
  ASSERT_FALSE(loaded);
  Findings got;
  for (const auto& d : loaded.error()) got.push_back(show(d));
  EXPECT_EQ(got, (Findings{
                     "spec.invalid_name | invalid Layer name \"Z\" | metadata.name",
                     "spec.invalid_label | invalid label \"A\" | metadata.labels",
                     "spec.invalid_label | invalid label \"B\" | metadata.labels",
                     "spec.raw_settings | settings instances cannot be raw | "
                     "spec.instances.\"settings.agent.a\"",
                     "spec.raw_settings | settings instances cannot be raw | "
                     "spec.instances.\"settings.agent.b\"",
                 }));
}

TEST(ObjectRules, NamesOwnersDirectoriesAndLabels) {
  // 253 characters pass, while one more fails, so a name has at most 253.
  const std::string n253 = std::string(252, 'a') + "b";
  // A label value of 256 bytes passes and one of 257 fails.
  const std::string v256(256, 'x');
  struct Case {
    std::string kind;
    std::string path;
    std::string metadata;
    Findings want;
  };
  const auto meta = [](std::string name, std::string owner = "team") {
    return "name = \"" + name + "\"\nowner = \"" + owner + "\"\n";
  };
  const auto labels = [&](std::string lines) { return meta("a") + "[metadata.labels]\n" + lines; };
  // n copies of é, two bytes each in UTF-8. 256 of them (512 bytes) pass while 257 fail, so a
  // label value is limited by characters, not bytes.
  const auto accents = [](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "\u00e9";
    return out;
  };
  const std::string bad_label = "spec.invalid_label | invalid label ";
  // An owner may end with a hyphen and run to 63 characters but not 64, and holds no capitals or
  // tabs. Directory matching is case-sensitive and needs a path under the directory, so
  // "Layers/..." and a bare "layers" fail while nested folders pass. A label key must be
  // lower-case and may not end with a hyphen. A value may be empty but holds no tab or newline.
  const std::vector<Case> cases = {
      {"Layer", "layers/web.toml", meta("Web_1"),
       {"spec.invalid_name | invalid Layer name \"Web_1\" | metadata.name"}},
      {"Secret", "secrets/a.toml", meta("Db_Main"), {}},
      {"Secret", "secrets/a.toml", meta(""),
       {"spec.invalid_name | invalid Secret name \"\" | metadata.name"}},
      {"Layer", "layers/a.toml", meta(""),
       {"spec.invalid_name | invalid Layer name \"\" | metadata.name"}},
      {"Layer", "layers/a.toml", meta(n253), {}},
      {"Layer", "layers/a.toml", meta(n253 + "c"),
       {"spec.invalid_name | invalid Layer name \"" + n253 + "c\" | metadata.name"}},
      {"Layer", "layers/a.toml", meta("a-"),
       {"spec.invalid_name | invalid Layer name \"a-\" | metadata.name"}},
      {"Layer", "layers/a.toml", meta(".a"),
       {"spec.invalid_name | invalid Layer name \".a\" | metadata.name"}},
      {"Layer", "layers/a.toml", meta("a", "platform-team"), {}},
      {"Layer", "layers/a.toml", meta("a", "team-"), {}},
      {"Layer", "layers/a.toml", meta("a", std::string(63, 't')), {}},
      {"Layer", "layers/a.toml", meta("a", std::string(64, 't')),
       {"spec.invalid_owner | owner \"" + std::string(64, 't') +
        "\" is not a team slug | metadata.owner"}},
      {"Layer", "layers/a.toml", meta("a", "Platform"),
       {"spec.invalid_owner | owner \"Platform\" is not a team slug | metadata.owner"}},
      {"Layer", "layers/a.toml", meta("a", "te\tam"),
       {"spec.invalid_owner | owner \"te\\tam\" is not a team slug | metadata.owner"}},
      {"Route", "layers/r.toml", meta("a"),
       {"spec.wrong_directory | a Route must live under routes/ | -"}},
      {"Layer", "Layers/web.toml", meta("a"),
       {"spec.wrong_directory | a Layer must live under layers/ | -"}},
      {"Layer", "layers", meta("a"), {"spec.wrong_directory | a Layer must live under layers/ | -"}},
      {"Layer", "layers/a/b/web.toml", meta("a"), {}},
      {"RolloutPolicy", "policies/a.toml", meta("a"),
       {"spec.wrong_directory | a RolloutPolicy must live under policies/rollout/ | -"}},
      {"Layer", "layers/a.toml", labels("b = \"x\"\nA = \"y\"\nc = \"\"\n"),
       {bad_label + "\"A\" | metadata.labels"}},
      {"Layer", "layers/a.toml", labels("a = \"" + v256 + "\"\n"), {}},
      {"Layer", "layers/a.toml", labels("a = \"" + v256 + "x\"\n"),
       {bad_label + "\"a\" | metadata.labels"}},
      {"Layer", "layers/a.toml", labels("a = \"" + accents(256) + "\"\n"), {}},
      {"Layer", "layers/a.toml", labels("a = \"" + accents(257) + "\"\n"),
       {bad_label + "\"a\" | metadata.labels"}},
      {"Layer", "layers/a.toml", labels("a = \"x\\ty\"\nb = \"x\\ny\"\n\"c-\" = \"\"\n"),
       {bad_label + "\"a\" | metadata.labels", bad_label + "\"b\" | metadata.labels",
        bad_label + "\"c-\" | metadata.labels"}},
  };
  for (const auto& c : cases) {
    // Each kind gets a minimal spec body that meets its own rules, so only path and metadata
    // findings remain. Any kind not named, here Secret, gets a bare grant table.
    const std::string body = c.kind == "Layer"   ? "[spec]\nprecedence = 1\nagentKind = \"telegraf\"\nselector = {}\n"
                             : c.kind == "Route" ? "[spec]\nagentKind = \"alloy\"\noutput = {plugin = \"a.b\"}\n"
                             : c.kind == "RolloutPolicy" ? "[spec]\nappliesTo = {agentKinds = [\"telegraf\"]}\n[[spec.stages]]\nname = \"s\"\nselector = {}\n"
                                                 : "[spec]\ngrant = {}\n";
    // Streaming kind, path and metadata into the message tells which case failed.
    EXPECT_EQ(findings_at(c.path, object_text(c.kind, body, c.metadata)), c.want)
        << c.kind << " " << c.path << "\n" << c.metadata;
  }
}

}  // namespace
}  // namespace ov::spec::testing
