/*
 * Validates one Workload spec: identity, labels and annotations, ports and routes, topology
 * spread, environment, pod monitor, resources, persistence, volumes and scheduling. check_workload
 * builds a fresh WorkloadCheck and calls run, which visits these parts in a fixed order. The
 * object's sets collect port, route, env and volume names so that later entries can be checked for
 * repeats. check_pod_monitor depends on check_ports having filled the port set first. Every
 * finding goes to the caller's list through the member report, which supplies the file.
 */
#include <fmt/format.h>

#include <array>
#include <set>

#include "ov/core/names.hpp"
#include "ov/core/quote.hpp"
#include "ov/spec/field_rules.hpp"
#include "catalogue.hpp"
#include "rules.hpp"
#include "text_rules.hpp"

namespace ov::file {

namespace {

using workload::is_dotted_name;
using workload::is_label_upto;
using workload::is_quantity;

// Applies to the workload's own name. Route names, including the default ones built from it, are
// checked separately against 63.
constexpr std::size_t max_workload_name = 52;
constexpr std::size_t max_port_name = 15;
constexpr std::size_t max_route_name = 63;
constexpr std::size_t max_volume_name = 63;
constexpr std::uint32_t max_replicas = 100;
// Port numbers 0 and 8686 are both refused for workload ports.
constexpr std::uint16_t vector_api_port = 8686;

// The example of an annotation key in the key finding; it names no reserved key.
constexpr std::string_view example_annotation_key = "example.com/name";

// Variable names starting with any of these prefixes are refused; the match is case-sensitive.
constexpr std::array<std::string_view, 3> reserved_env_prefixes = {"VECTOR_", "ORVELLE_", "LD_"};
// A mount path equal to one of these, or below one of them, is refused; see
// is_reserved_mount_path.
constexpr std::array<std::string_view, 4> reserved_mount_paths = {"/etc/vector", "/var/lib/vector",
                                                                  "/var/run/secrets", "/tmp"};
// Volume names the workload may not use, matched exactly.
constexpr std::array<std::string_view, 4> reserved_volume_names = {"tmp", "data", "identity",
                                                                   "bootstrap"};
constexpr std::array<std::string_view, 3> resource_keys = {"cpu", "memory", "ephemeral-storage"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// One run over a Workload: the names seen so far, first occurrences only.
class WorkloadCheck {
 public:
  WorkloadCheck(std::string_view file, std::string_view name, std::vector<Diagnostic>& list)
      : file_(file), name_(name), list_(list) {}

  void run(const spec::Workload& w);

 private:
  // Supplies file_, so each check passes only the rule, the path and the finding's arguments.
  template <class... Args>
  void report(Rule rule, std::string path, Args&&... args) {
    file::report(list_, rule, file_, std::move(path), std::forward<Args>(args)...);
  }

  void check_identity(const spec::Workload& w);
  void check_labels(const spec::Workload& w);
  void check_ports(const spec::Workload& w);
  void check_routes(const spec::WorkloadPort& port);
  void check_spread(const spec::Workload& w);
  void check_env(const spec::WorkloadEnv& env);
  std::optional<std::string> env_source_complaint(const spec::WorkloadEnv& env);
  void check_pod_monitor(const spec::WorkloadPodMonitor& monitor);
  void check_resources(const spec::WorkloadResources& resources);
  void check_persistence(const spec::WorkloadPersistence& persistence);
  void check_volume(const spec::WorkloadVolume& volume);
  void check_volume_sources(const spec::WorkloadVolume& volume);
  void check_scheduling(const spec::Workload& w);

  std::string_view file_;
  std::string_view name_;
  std::vector<Diagnostic>& list_;
  // Each set holds only names that passed their own checks, once each, so a name already present
  // counts as a repeat. std::less<> allows lookup by string_view.
  std::set<std::string, std::less<>> ports_;
  std::set<std::string, std::less<>> routes_;
  std::set<std::string, std::less<>> env_names_;
  std::set<std::string, std::less<>> volumes_;
};

// check_ports must run before check_pod_monitor so that ports_ holds every accepted port name.
// routes_ spans all ports, so two ports cannot share a route name.
void WorkloadCheck::run(const spec::Workload& w) {
  check_identity(w);
  check_labels(w);
  check_ports(w);
  check_spread(w);
  for (const auto& env : w.env) check_env(env);
  if (w.pod_monitor) check_pod_monitor(*w.pod_monitor);
  if (w.resources) check_resources(*w.resources);
  if (w.persistence) check_persistence(*w.persistence);
  for (const auto& volume : w.volumes) check_volume(volume);
  check_scheduling(w);
}

// Name, connector, agent kind, version, image and replicas.
void WorkloadCheck::check_identity(const spec::Workload& w) {
  if (!is_label_upto(name_, max_workload_name)) report(Rule::workload_name, "metadata.name");

  // The connector is split at the first slash: the part before must be a dotted name and the rest
  // a name piece, so a second slash fails. A connector without a slash fails at once.
  const auto slash = w.connector.find('/');
  if (slash == std::string::npos ||
      !is_dotted_name(std::string_view(w.connector).substr(0, slash)) ||
      !workload::is_name_piece(std::string_view(w.connector).substr(slash + 1)))
    report(Rule::workload_connector, "spec.connector", ov::quoted(w.connector));

  if (w.agent_kind != types::AgentKind::Vector)
    report(Rule::workload_agent_kind, "spec.agentKind");

  // The version must parse loosely and also contain no white space.
  if (!objects::parse_loose_version(w.version) || workload::has_white_space(w.version))
    report(Rule::workload_version, "spec.version", ov::quoted(w.version));

  // An image, when given, must be non-empty, hold neither ':' nor '@', and contain no white space.
  if (w.image && (w.image->empty() || w.image->find_first_of(":@") != std::string::npos ||
                  workload::has_white_space(*w.image)))
    report(Rule::workload_image, "spec.image");

  if (w.replicas > max_replicas) report(Rule::workload_replicas, "spec.replicas");
}

// Labels (reserved prefix, then validity, in two passes) and pod annotations.
void WorkloadCheck::check_labels(const spec::Workload& w) {
  // Two passes put every reserved-prefix finding before any validity finding. A key that is both
  // reserved and invalid is reported twice.
  for (const auto& [key, value] : w.labels)
    if (key.starts_with("k8s.")) report(Rule::workload_label_reserved, "spec.labels", ov::quoted(key));
  for (const auto& [key, value] : w.labels)
    if (!selector::check_label_key(key) || !types::is_label_value(value))
      report(Rule::workload_label, "spec.labels", ov::quoted(key));

  // An invalid key gets the key finding together with the example key. The reserved check runs
  // only on well-formed keys.
  for (const auto& [key, value] : w.pod_annotations) {
    if (!selector::check_label_key(key))
      report(Rule::workload_annotation_key, "spec.podAnnotations", ov::quoted(key),
             example_annotation_key);
    else if (workload::is_reserved_annotation(key))
      report(Rule::workload_annotation_reserved, "spec.podAnnotations", ov::quoted(key));
  }
}

void WorkloadCheck::check_ports(const spec::Workload& w) {
  for (const auto& port : w.ports) {
    // One finding covers both an invalid and a repeated name. Only the first occurrence is
    // recorded, and that is the name the pod monitor can refer to.
    if (is_label_upto(port.name, max_port_name) && !ports_.contains(port.name))
      ports_.insert(port.name);
    else
      report(Rule::workload_port_name, "spec.ports", ov::quoted(port.name));

    if (port.port == 0 || port.port == vector_api_port)
      report(Rule::workload_port_number, "spec.ports", port.port);

    // Leaving out the protocol is accepted. TCP is always accepted, and UDP only on a port with no
    // routes.
    if (port.protocol && *port.protocol != "TCP" &&
        !(*port.protocol == "UDP" && port.routes.empty()))
      report(Rule::workload_port_protocol, "spec.ports", ov::quoted(*port.protocol));

    check_routes(port);
  }
}

void WorkloadCheck::check_routes(const spec::WorkloadPort& port) {
  for (const auto& route : port.routes) {
    // An unnamed route takes WORKLOAD-PORT: workload "shop" and port "http" give "shop-http",
    // which must still fit within 63 bytes.
    const std::string name =
        route.name ? *route.name : fmt::format("{}-{}", name_, port.name);
    // An unnamed route of a Workload whose own name is already refused is not blamed for the
    // form of the name it inherits; it still has to be unique.
    const bool form_excused = !route.name && !is_label_upto(name_, max_workload_name);
    // A name that fails the form check is reported once and not recorded. A well-formed or excused
    // name is reported only when an earlier route, on any port, already used it.
    if (is_label_upto(name, max_route_name) || form_excused) {
      if (!routes_.insert(name).second)
        report(Rule::workload_route_name, "spec.ports", ov::quoted(name));
    } else {
      report(Rule::workload_route_name, "spec.ports", ov::quoted(name));
    }
    if (route.host && !is_dotted_name(*route.host))
      report(Rule::workload_route_host, "spec.ports", ov::quoted(*route.host));
  }
}

void WorkloadCheck::check_spread(const spec::Workload& w) {
  for (const auto& spread : w.topology_spread) {
    // maxSkew must lie in 1..10. whenUnsatisfiable, when given, must be ScheduleAnyway or
    // DoNotSchedule.
    const bool bad = !selector::check_label_key(spread.topology_key) || spread.max_skew < 1 ||
                     spread.max_skew > 10 ||
                     (spread.when_unsatisfiable && *spread.when_unsatisfiable != "ScheduleAnyway" &&
                      *spread.when_unsatisfiable != "DoNotSchedule");
    if (bad)
      report(Rule::workload_topology_spread, "spec.topologySpread", ov::quoted(spread.topology_key));
  }
}

void WorkloadCheck::check_env(const spec::WorkloadEnv& env) {
  // The reserved-prefix check runs only for a valid first occurrence. An invalid or repeated name
  // draws the name finding instead, so a repeated reserved name is reported only as a repeat.
  if (workload::is_env_name(env.name) && env_names_.insert(env.name).second) {
    if (std::any_of(reserved_env_prefixes.begin(), reserved_env_prefixes.end(),
                    [&](std::string_view prefix) { return env.name.starts_with(prefix); }))
      report(Rule::workload_env_reserved, "spec.env", ov::quoted(env.name));
  } else {
    report(Rule::workload_env_name, "spec.env", ov::quoted(env.name));
  }
  // The value source is checked whatever the outcome of the name checks.
  if (auto complaint = env_source_complaint(env))
    report(Rule::workload_env_source, "spec.env", ov::quoted(env.name), *complaint);
}

// What is wrong with where a variable takes its value from, if anything.
std::optional<std::string> WorkloadCheck::env_source_complaint(const spec::WorkloadEnv& env) {
  // A plain value alone ends the check; valueFrom is examined only when value is absent.
  if (!env.value && !env.value_from) return "names value or valueFrom";
  if (env.value && env.value_from) return "names value or valueFrom, not both";
  if (env.value) return std::nullopt;
  const auto& from = *env.value_from;
  const int references = int(from.config_map_key_ref.has_value()) +
                         int(from.secret_key_ref.has_value()) + int(from.field_ref.has_value()) +
                         int(from.resource_field_ref.has_value());
  // Once exactly one reference is known to be set, each branch below sees only its own kind, and
  // the last case can dereference resource_field_ref.
  if (references != 1)
    return "valueFrom names exactly one of configMapKeyRef, secretKeyRef, fieldRef, "
           "resourceFieldRef";
  // configMapKeyRef and secretKeyRef share one rule: a dotted object name and an object key.
  const auto& key_ref = from.config_map_key_ref ? from.config_map_key_ref : from.secret_key_ref;
  if (key_ref) {
    if (!is_dotted_name(key_ref->name) || !workload::is_object_key(key_ref->key))
      return fmt::format("{}/{} is not an object name and key", ov::quoted(key_ref->name),
                         ov::quoted(key_ref->key));
    return std::nullopt;
  }
  if (from.field_ref) {
    if (!workload::is_pod_field_path(from.field_ref->field_path))
      return fmt::format("fieldRef {} is not a pod field of the downward API",
                         ov::quoted(from.field_ref->field_path));
    return std::nullopt;
  }
  const auto& resource = *from.resource_field_ref;
  // The divisor is optional. When present it must be a quantity such as "1Mi".
  if (!workload::is_resource_name(resource.resource) ||
      (resource.divisor && !is_quantity(*resource.divisor)))
    return fmt::format(
        "resourceFieldRef {}: limits or requests of cpu, memory, ephemeral-storage, a quantity "
        "as divisor",
        ov::quoted(resource.resource));
  return std::nullopt;
}

void WorkloadCheck::check_pod_monitor(const spec::WorkloadPodMonitor& monitor) {
  // The port must name a port accepted by check_ports. A name refused there is not found, even
  // though it appears in spec.ports.
  if (!ports_.contains(monitor.port))
    report(Rule::workload_pod_monitor_port, "spec.podMonitor.port", ov::quoted(monitor.port));
  if (monitor.path && (monitor.path->empty() || !monitor.path->starts_with('/') ||
                       workload::has_white_space(*monitor.path)))
    report(Rule::workload_pod_monitor_path, "spec.podMonitor.path");
  // A small table lets both durations share one loop. The field name goes into the path and into
  // the finding.
  const std::pair<std::string_view, const std::optional<std::string>*> durations[] = {
      {"interval", &monitor.interval}, {"scrapeTimeout", &monitor.scrape_timeout}};
  for (const auto& [field, value] : durations)
    if (*value && !workload::is_scrape_duration(**value))
      report(Rule::workload_pod_monitor_duration, fmt::format("spec.podMonitor.{}", field), field,
             ov::quoted(**value));
}

void WorkloadCheck::check_resources(const spec::WorkloadResources& resources) {
  // Requests and limits get the same check. A bad key and a bad value give the same finding, which
  // names the key.
  for (const auto* amounts : {&resources.requests, &resources.limits})
    for (const auto& [key, value] : *amounts)
      if (!is_one_of(resource_keys, key) || !is_quantity(value))
        report(Rule::workload_resources, "spec.resources", key, ov::quoted(value));
}

void WorkloadCheck::check_persistence(const spec::WorkloadPersistence& persistence) {
  if (!is_quantity(persistence.size))
    report(Rule::workload_persistence_size, "spec.persistence.size", ov::quoted(persistence.size));
  if (persistence.storage_class && !is_dotted_name(*persistence.storage_class))
    report(Rule::workload_persistence_class, "spec.persistence.storageClass");
}

bool is_reserved_mount_path(std::string_view path) {
  // A path that is empty, relative or holds ".." anywhere is treated as reserved and refused with
  // the same finding.
  if (path.empty() || !path.starts_with('/') || path.find("..") != std::string_view::npos)
    return true;
  return std::any_of(reserved_mount_paths.begin(), reserved_mount_paths.end(),
                     [&](std::string_view reserved) {
                       // Matching stops at a path boundary: "/tmp" and "/tmp/x" are reserved, but
                       // "/tmpx" is not. Indexing at reserved.size() stays in range because the
                       // path is longer than the prefix in that case.
                       return path == reserved ||
                              (path.starts_with(reserved) && path[reserved.size()] == '/');
                     });
}

void WorkloadCheck::check_volume(const spec::WorkloadVolume& volume) {
  const std::string name = ov::quoted(volume.name);
  // A valid, unreserved, unseen name is recorded. Otherwise one finding covers all three failures.
  if (is_label_upto(volume.name, max_volume_name) &&
      !is_one_of(reserved_volume_names, volume.name) && !volumes_.contains(volume.name))
    volumes_.insert(volume.name);
  else
    report(Rule::workload_volume_name, "spec.volumes", name);

  // Exactly one of the five source kinds must be set. Zero, or two or more, draw the kind finding,
  // and the remaining checks still run.
  const int sources = int(volume.config_map.has_value()) + int(volume.secret.has_value()) +
                      int(volume.persistent_volume_claim.has_value()) +
                      int(volume.empty_dir.has_value()) + int(volume.projected.has_value());
  if (sources != 1) report(Rule::workload_volume_kind, "spec.volumes", name);

  check_volume_sources(volume);

  // Only the first object with a bad name is reported for this volume; the break stops further
  // findings.
  for (const auto* object : {&volume.config_map, &volume.secret, &volume.persistent_volume_claim})
    if (*object && !is_dotted_name(**object)) {
      report(Rule::workload_volume_object, "spec.volumes", name);
      break;
    }

  // The finding lists all the reserved paths, joined by commas.
  if (is_reserved_mount_path(volume.mount_path))
    report(Rule::workload_mount_path, "spec.volumes", ov::quoted(volume.mount_path),
           fmt::join(reserved_mount_paths, ", "));
}

// The first complaint about the contents of an emptyDir or projected source.
std::optional<std::string_view> volume_source_complaint(const spec::WorkloadVolume& volume) {
  // Returns at the first problem found, and emptyDir is checked before projected.
  if (volume.empty_dir) {
    if (volume.empty_dir->size_limit && !is_quantity(*volume.empty_dir->size_limit))
      return "emptyDir sizeLimit is not a quantity";
    if (volume.empty_dir->medium && *volume.empty_dir->medium != "Memory")
      return "emptyDir medium is Memory or left out";
  }
  if (!volume.projected) return std::nullopt;
  if (volume.projected->sources.empty()) return "projected has no sources";
  return std::nullopt;
}

void WorkloadCheck::check_volume_sources(const spec::WorkloadVolume& volume) {
  const std::string name = ov::quoted(volume.name);
  // Gives at most one source finding per volume, because each failure below returns at once.
  if (auto complaint = volume_source_complaint(volume)) {
    report(Rule::workload_volume_source, "spec.volumes", name, *complaint);
    return;
  }
  if (!volume.projected) return;
  for (const auto& source : volume.projected->sources) {
    // Each projected source must name exactly one of configMap, secret or downwardAPI. The first
    // source that does not ends the volume's check.
    const int parts = int(source.config_map.has_value()) + int(source.secret.has_value()) +
                      int(source.downward_api.has_value());
    if (parts != 1) {
      report(Rule::workload_volume_source, "spec.volumes", name,
             "a projected source names exactly one of configMap, secret, downwardAPI");
      return;
    }
    // configMap and secret have the same shape and share one rule: a dotted name, and items with
    // object keys and relative paths.
    const auto& object = source.config_map ? source.config_map : source.secret;
    if (object) {
      const bool bad = !is_dotted_name(object->name) ||
                       std::any_of(object->items.begin(), object->items.end(), [](const auto& item) {
                         return !workload::is_object_key(item.key) ||
                                !workload::is_relative_path(item.path);
                       });
      if (bad) {
        report(Rule::workload_volume_source, "spec.volumes", name,
               fmt::format("projected {}: an object name, keys and relative paths without ..",
                           ov::quoted(object->name)));
        return;
      }
    }
    if (source.downward_api) {
      const auto& items = source.downward_api->items;
      // A downwardAPI source needs at least one item, each with a relative path and a field
      // accepted by is_projected_field_path.
      const bool bad = items.empty() || std::any_of(items.begin(), items.end(), [](const auto& item) {
                         return !workload::is_relative_path(item.path) ||
                                !workload::is_projected_field_path(item.field_path);
                       });
      if (bad) {
        report(Rule::workload_volume_source, "spec.volumes", name,
               "projected downwardAPI: relative paths and metadata fields (name, namespace, uid, "
               "labels, annotations)");
        return;
      }
    }
  }
}

// Tolerations and the priority class.
void WorkloadCheck::check_scheduling(const spec::Workload& w) {
  for (const auto& toleration : w.tolerations) {
    const auto& op = toleration.operator_;
    const auto& effect = toleration.effect;
    // Either field may be left out. Each bad toleration gives one finding, all on the same path.
    const bool bad = (op && *op != "Equal" && *op != "Exists") ||
                     (effect && *effect != "NoSchedule" && *effect != "PreferNoSchedule" &&
                      *effect != "NoExecute");
    if (bad) report(Rule::workload_toleration, "spec.tolerations");
  }
  // priorityClassName is optional and must be a dotted name when given.
  if (w.priority_class_name && !is_dotted_name(*w.priority_class_name))
    report(Rule::workload_priority_class, "spec.priorityClassName");
}

}  // namespace

void check_workload(std::string_view file, std::string_view name, const spec::Workload& workload,
                    std::vector<Diagnostic>& list) {
  // A new object for each workload keeps the name sets from carrying over from one workload to the
  // next.
  WorkloadCheck(file, name, list).run(workload);
}

}  // namespace ov::file
