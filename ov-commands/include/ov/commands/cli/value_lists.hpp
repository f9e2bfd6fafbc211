#pragma once
// The fixed value lists of the command line, in the order the parser matches and lists them.
// Value enumerations read back as the enum of the same order (Matches::choice).

#include <string>
#include <vector>

namespace ov::cli {

// table, json (read as OutputFormat).
const std::vector<std::string>& output_format_values();
// The six agent kinds, in the order of ov::types::AgentKind.
const std::vector<std::string>& agent_kind_values();
// The five kinds `agent enroll` can enrol, in the order of EnrollAgentKind.
const std::vector<std::string>& enroll_agent_kind_values();
// env, plist (read as EnrollFormat).
const std::vector<std::string>& enroll_format_values();
// approve, reject, comment (read as ReviewDecision).
const std::vector<std::string>& review_decision_values();
// always_on, intermittent (text list).
const std::vector<std::string>& availability_values();
// received, sent, discarded, errors, buffer_events, buffer_bytes, utilization (text list).
const std::vector<std::string>& pipeline_measure_values();

}  // namespace ov::cli
