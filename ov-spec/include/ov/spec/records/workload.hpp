#pragma once
// The body of a Workload object and the records nested in it.

#include "ov/core/kinds.hpp"
#include "ov/spec/records/common.hpp"

namespace ov::spec {

// A route of a workload port.
struct WorkloadRoute {
  std::optional<std::string> name;
  std::optional<std::string> host;
  bool operator==(const WorkloadRoute&) const = default;
};

// A port of the agent container.
struct WorkloadPort {
  std::string name;
  std::uint16_t port = 0;
  std::optional<std::string> protocol;
  std::vector<WorkloadRoute> routes;
  bool operator==(const WorkloadPort&) const = default;
};

// Resource requests and limits, resource name to amount.
struct WorkloadResources {
  Table<std::string> requests;
  Table<std::string> limits;
  bool operator==(const WorkloadResources&) const = default;
};

// Persistent storage of the workload.
struct WorkloadPersistence {
  std::string size;
  std::optional<std::string> storage_class;
  bool operator==(const WorkloadPersistence&) const = default;
};

// A key of a ConfigMap or Secret projected to a path.
struct WorkloadKeyPath {
  std::string key;
  std::string path;
  bool operator==(const WorkloadKeyPath&) const = default;
};

// A projected ConfigMap or Secret.
struct WorkloadProjectedObject {
  std::string name;
  std::vector<WorkloadKeyPath> items;
  std::optional<bool> optional;
  bool operator==(const WorkloadProjectedObject&) const = default;
};

// A pod field projected to a path.
struct WorkloadFieldPath {
  std::string path;
  std::string field_path;
  bool operator==(const WorkloadFieldPath&) const = default;
};

// The downward API source of a projection.
struct WorkloadDownwardApi {
  std::vector<WorkloadFieldPath> items;
  bool operator==(const WorkloadDownwardApi&) const = default;
};

// One source of a projected volume.
struct WorkloadProjection {
  std::optional<WorkloadProjectedObject> config_map;
  std::optional<WorkloadProjectedObject> secret;
  std::optional<WorkloadDownwardApi> downward_api;
  bool operator==(const WorkloadProjection&) const = default;
};

// An empty-directory volume source.
struct WorkloadEmptyDir {
  std::optional<std::string> size_limit;
  std::optional<std::string> medium;
  bool operator==(const WorkloadEmptyDir&) const = default;
};

// A projected volume source.
struct WorkloadProjected {
  std::vector<WorkloadProjection> sources;
  bool operator==(const WorkloadProjected&) const = default;
};

// A volume mounted into the agent container.
struct WorkloadVolume {
  std::string name;
  std::string mount_path;
  bool read_only = true;
  std::optional<std::string> config_map;
  std::optional<std::string> secret;
  std::optional<std::string> persistent_volume_claim;
  std::optional<WorkloadEmptyDir> empty_dir;
  std::optional<WorkloadProjected> projected;
  bool operator==(const WorkloadVolume&) const = default;
};

// A toleration of the workload's pods.
struct Toleration {
  std::optional<std::string> key;
  std::optional<std::string> operator_;
  std::optional<std::string> value;
  std::optional<std::string> effect;
  bool operator==(const Toleration&) const = default;
};

// A topology spread constraint.
struct WorkloadSpread {
  std::string topology_key;
  std::uint32_t max_skew = 1;
  std::optional<std::string> when_unsatisfiable;
  bool operator==(const WorkloadSpread&) const = default;
};

// A named key of a ConfigMap or Secret.
struct WorkloadKeyRef {
  std::string name;
  std::string key;
  std::optional<bool> optional;
  bool operator==(const WorkloadKeyRef&) const = default;
};

// A field of the pod.
struct WorkloadFieldRef {
  std::string field_path;
  bool operator==(const WorkloadFieldRef&) const = default;
};

// A resource value of the container.
struct WorkloadResourceFieldRef {
  std::string resource;
  std::optional<std::string> divisor;
  bool operator==(const WorkloadResourceFieldRef&) const = default;
};

// Where an environment variable takes its value from.
struct WorkloadEnvSource {
  std::optional<WorkloadKeyRef> config_map_key_ref;
  std::optional<WorkloadKeyRef> secret_key_ref;
  std::optional<WorkloadFieldRef> field_ref;
  std::optional<WorkloadResourceFieldRef> resource_field_ref;
  bool operator==(const WorkloadEnvSource&) const = default;
};

// An environment variable of the agent container.
struct WorkloadEnv {
  std::string name;
  std::optional<std::string> value;
  std::optional<WorkloadEnvSource> value_from;
  bool operator==(const WorkloadEnv&) const = default;
};

// The pod monitor of the workload.
struct WorkloadPodMonitor {
  std::string port;
  std::optional<std::string> path;
  std::optional<std::string> interval;
  std::optional<std::string> scrape_timeout;
  bool operator==(const WorkloadPodMonitor&) const = default;
};

// The body of a Workload object: one agent deployment on a cluster connector.
struct Workload {
  std::string connector;
  types::AgentKind agent_kind = types::AgentKind::Telegraf;
  std::string version;
  std::optional<std::string> image;
  std::uint32_t replicas = 1;
  Table<std::string> labels;
  Table<std::string> pod_annotations;
  std::vector<WorkloadPort> ports;
  std::optional<WorkloadResources> resources;
  std::optional<WorkloadPersistence> persistence;
  std::vector<WorkloadVolume> volumes;
  std::optional<std::uint32_t> max_unavailable;
  Table<std::string> node_selector;
  std::vector<Toleration> tolerations;
  std::optional<std::string> priority_class_name;
  std::vector<WorkloadSpread> topology_spread;
  std::vector<WorkloadEnv> env;
  std::optional<WorkloadPodMonitor> pod_monitor;
  bool operator==(const Workload&) const = default;
};

}  // namespace ov::spec
