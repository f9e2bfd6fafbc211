#pragma once
// The body of a Targets object and the team list shared with published inputs.

#include "ov/spec/records/common.hpp"

namespace ov::spec {

// Which teams may use a target set or a published input.
struct UsableBy {
  std::vector<std::string> teams;
  bool operator==(const UsableBy&) const = default;
};

// How much a new version of a target set may remove.
struct TargetLimits {
  std::optional<std::uint32_t> removed_percent;
  std::optional<std::uint32_t> removed_min;
  bool operator==(const TargetLimits&) const = default;
};

// The hosts of the fleet that a selector matches.
struct HostsSource {
  Selector selector;
  bool operator==(const HostsSource&) const = default;
};

// Where the targets of a set come from.
struct TargetSource {
  std::optional<std::string> connection;
  std::optional<WapiObject> object;
  std::optional<std::string> network_view;
  std::vector<std::string> networks;
  Table<std::string> network_attrs;
  std::optional<std::string> name;
  std::optional<std::string> dns_view;
  std::optional<HostsSource> hosts;
  bool operator==(const TargetSource&) const = default;
};

// The body of a Targets object: a target set.
struct Targets {
  UsableBy usable_by;
  TargetKey key = TargetKey::address;
  Table<std::string> attrs;
  std::uint32_t max = 1000;
  TargetLimits limits;
  TargetSource source;
  bool operator==(const Targets&) const = default;
};

}  // namespace ov::spec
