/*
 * Checks pipeline and attachment objects. check_pipeline requires at least one input, then checks
 * each input's name, source, URL scheme and username. check_attachment checks the pipeline/input
 * reference, the measurement list and how the agent kind limits that list.
 */
#include "ov/core/quote.hpp"
#include "catalogue.hpp"
#include "rules.hpp"

namespace ov::file {

namespace {

constexpr std::string_view remote_write = "prometheus_remote_write";

// "sources.prometheus_remote_write" with at most one more piece (which may be empty).
bool is_remote_write_source(std::string_view source) {
  // "sources.prometheus_remote_write" and "sources.prometheus_remote_write.a" pass, and so does a
  // trailing "." with nothing after it. "sources.prometheus_remote_writex" fails on the 'x', and
  // "sources.prometheus_remote_write.a.b" fails on its second dot.
  const std::string_view head = "sources.";
  if (!source.starts_with(head)) return false;
  source.remove_prefix(head.size());
  if (!source.starts_with(remote_write)) return false;
  source.remove_prefix(remote_write.size());
  return source.empty() || (source.front() == '.' && source.find('.', 1) == std::string_view::npos);
}

}  // namespace

void check_pipeline(std::string_view file, const spec::Pipeline& pipeline,
                    std::vector<Diagnostic>& list) {
  // With no inputs there is nothing else to check, so only this finding is made.
  if (pipeline.inputs.empty()) {
    report(list, Rule::pipeline_inputs, file, "spec.inputs");
    return;
  }
  for (const auto& [name, input] : pipeline.inputs) {
    const std::string at = "spec.inputs." + name;
    if (!is_simple_name(name)) report(list, Rule::pipeline_input_name, file, at, ov::quoted(name));
    if (!is_remote_write_source(input.source))
      report(list, Rule::pipeline_source, file, at + ".source", ov::quoted(input.source),
             remote_write);
    if (!input.url.starts_with("https://") && !input.url.starts_with("http://"))
      report(list, Rule::pipeline_url, file, at + ".url", ov::quoted(input.url));
    if (input.username.empty()) report(list, Rule::pipeline_username, file, at + ".username");
  }
}

void check_attachment(std::string_view file, const spec::Attachment& attachment,
                      std::vector<Diagnostic>& list) {
  if (attachment.pipeline.empty() || attachment.input.empty())
    report(list, Rule::attachment_input, file, "spec.input");
  const auto& measurements = attachment.measurements;
  // An empty string anywhere in the list gives one finding, however many empty entries there are.
  if (std::find(measurements.begin(), measurements.end(), "") != measurements.end())
    report(list, Rule::attachment_empty_measurement, file, "spec.measurements");
  switch (attachment.agent_kind) {
    case types::AgentKind::Telegraf: break;
    case types::AgentKind::Alloy:
      if (!measurements.empty())
        report(list, Rule::attachment_alloy_measurements, file, "spec.measurements");
      break;
    // Any agent kind other than Telegraf and Alloy is reported here.
    default: report(list, Rule::attachment_agent_kind, file, "spec.agentKind");
  }
}

}  // namespace ov::file
