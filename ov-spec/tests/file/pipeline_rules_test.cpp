/*
 * Checks Pipeline inputs and Attachment fields by giving small spec bodies to expect_findings,
 * each paired with the exact findings it must yield. The Pipeline cases vary an input's name,
 * source key, url and username. The Attachment cases vary pipeline, input, measurements and
 * agentKind.
 */
#include <gtest/gtest.h>

#include "checks.hpp"

namespace ov::spec::testing {
namespace {

// Builds one [spec.inputs.<name>] table. Password, profile and senders are fixed, so only the four
// arguments can cause findings.
std::string input(std::string name, std::string source, std::string url, std::string user) {
  return "[spec.inputs." + name + "]\nsource = \"" + source + "\"\nurl = \"" + url +
         "\"\nusername = \"" + user +
         "\"\npassword = {secretRef = \"p\"}\nprofile = \"prometheus-remote-write\"\n"
         "senders = {}\n";
}

TEST(PipelineRules, Inputs) {
  const std::string head = "[spec]\nlayer = \"l\"\n";
  const std::string rw = "sources.prometheus_remote_write";
  // In the last case below, the expected findings run in input-name order, a before b, although b
  // is written first; input a's source and url findings stay together.
  const auto bad_source = [](std::string source, std::string name) {
    return "pipeline.source | source \"" + source +
           "\" is not a sources.prometheus_remote_write[.<name>] instance key | spec.inputs." +
           name + ".source";
  };
  expect_findings(
      "Pipeline",
      {
          {head + "inputs = {}\n",
           {"pipeline.inputs | a pipeline publishes at least one input | spec.inputs"}},
          {head + input("a", rw, "https://m.example/api", "u") +
               input("b", rw + ".edge", "http://", " ") + input("c", rw + ".", "https://", "u"),
           {}},
          {head + input("Metrics", "x", "ftp://a", ""),
           {"pipeline.input_name | input name \"Metrics\" must match [a-z0-9_-]+ | "
            "spec.inputs.Metrics",
            bad_source("x", "Metrics"),
            "pipeline.url | url \"ftp://a\" is not an HTTP(S) URL | spec.inputs.Metrics.url",
            "pipeline.username | username is empty | spec.inputs.Metrics.username"}},
          {head + input("b", rw + ".a.b", "https://a", "u") +
               input("a", "prometheus_remote_write", "HTTPS://a", "u") +
               input("c", "transforms.prometheus_remote_write", "https://a", "u") +
               input("d", "Sources.prometheus_remote_write", "https://a", "u") +
               input("e", "", "https://a", "u") +
               input("f", rw + "x", "https://a", "u"),
           {bad_source("prometheus_remote_write", "a"),
            "pipeline.url | url \"HTTPS://a\" is not an HTTP(S) URL | spec.inputs.a.url",
            bad_source(rw + ".a.b", "b"), bad_source("transforms.prometheus_remote_write", "c"),
            bad_source("Sources.prometheus_remote_write", "d"), bad_source("", "e"),
            bad_source(rw + "x", "f")}},
      });
}

// An empty pipeline or input, alone or both, yields one shared finding, and any number of empty
// measurements yields one. With no agentKind, measurements pass. alloy accepts an attachment
// without measurements but refuses any, and an empty one then draws both findings, empty first.
// vector and elastic-agent draw only the agent-kind finding, even when measurements are set.
TEST(AttachmentRules, InputMeasurementsAndAgentKind) {
  const auto attachment = [](std::string fields) {
    return "[spec]\nselector = {}\n" + fields + "\n";
  };
  const std::string input = "attachment.input | an attachment names a pipeline and its input | "
                            "spec.input";
  const std::string empty = "attachment.measurements | measurements are non-empty names or "
                            "patterns | spec.measurements";
  const std::string alloy = "attachment.measurements | measurements are for telegraf; alloy "
                            "layers choose what they forward to the attachment | spec.measurements";
  const std::string kind = "attachment.agent_kind | attachments are for telegraf and alloy "
                           "agents | spec.agentKind";
  expect_findings(
      "Attachment",
      {
          {attachment("pipeline = \"p\"\ninput = \"i\"\nmeasurements = [\"cpu\"]"), {}},
          {attachment("pipeline = \"\"\ninput = \"\""), {input}},
          {attachment("pipeline = \"\"\ninput = \"i\""), {input}},
          {attachment("pipeline = \"p\"\ninput = \"i\"\nmeasurements = [\"cpu\", \"\", \"\"]"),
           {empty}},
          {attachment("agentKind = \"alloy\"\npipeline = \"p\"\ninput = \"i\""), {}},
          {attachment("agentKind = \"alloy\"\npipeline = \"p\"\ninput = \"i\"\n"
                      "measurements = [\"cpu\"]"),
           {alloy}},
          {attachment("agentKind = \"alloy\"\npipeline = \"p\"\ninput = \"i\"\n"
                      "measurements = [\"\"]"),
           {empty, alloy}},
          {attachment("agentKind = \"vector\"\npipeline = \"p\"\ninput = \"i\"\n"
                      "measurements = [\"cpu\"]"),
           {kind}},
          {attachment("agentKind = \"elastic-agent\"\npipeline = \"p\"\ninput = \"i\""), {kind}},
      });
}

}  // namespace
}  // namespace ov::spec::testing
