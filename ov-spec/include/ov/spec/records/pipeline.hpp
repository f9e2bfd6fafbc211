#pragma once
// The bodies of Pipeline and Attachment objects.

#include "ov/core/kinds.hpp"
#include "ov/spec/records/common.hpp"
#include "ov/spec/records/targets.hpp"

namespace ov::spec {

// A reference to a Secret object by name.
struct SecretRef {
  std::string secret_ref;
  bool operator==(const SecretRef&) const = default;
};

// One published input of a pipeline.
struct PublishedInput {
  std::string source;
  InputProfile profile = InputProfile::prometheus_remote_write;
  std::string url;
  std::string username;
  SecretRef password;
  UsableBy usable_by;
  Selector senders;
  bool operator==(const PublishedInput&) const = default;
};

// The body of a Pipeline object.
struct Pipeline {
  std::string layer;
  Table<PublishedInput> inputs;
  bool operator==(const Pipeline&) const = default;
};

// The body of an Attachment object.
struct Attachment {
  types::AgentKind agent_kind = types::AgentKind::Telegraf;
  std::string pipeline;
  std::string input;
  Selector selector;
  std::vector<std::string> measurements;
  bool enabled = false;
  bool operator==(const Attachment&) const = default;
};

}  // namespace ov::spec
