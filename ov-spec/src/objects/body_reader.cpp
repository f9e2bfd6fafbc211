/*
 * Reads the JSON table of a spec object into the typed body for its kind, returning the first
 * problem as a message. Layer, Route and Template tables are read field by field here. Each first
 * checks its keys against a fixed list, then reads its fields in order and stops at the first
 * failure. Settings tables are dispatched on the object's name, and every other kind goes through
 * a spec_codec deserializer whose error message_of turns into text. Optional fields go through
 * read_optional, which skips an absent key and prefixes a failing one's message with the field
 * name.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/quote.hpp"
#include "ov/spec/body.hpp"
#include "ov/spec/spec_codec.hpp"

namespace ov::objects {

namespace {

using json = nlohmann::json;
using Fail = std::unexpected<std::string>;
using types::AgentKind;

// The keys accepted in each kind of table, checked with check_table_keys before any field is read.
constexpr std::string_view layer_keys[] = {
    "precedence", "agentKind", "agentVersions", "routes",  "selector",  "tags",
    "tagsFromLabels", "upgradeTo", "useDefaults", "uses", "instances"};
constexpr std::string_view route_keys[] = {"agentKind", "usableBy", "output"};
constexpr std::string_view template_keys[] = {"agentKind", "usableBy",  "useTag",
                                              "params",    "instances", "alerts"};
constexpr std::string_view usable_by_keys[] = {"teams"};

// The table must be a JSON object, since get_ref throws otherwise. An absent key gives nullptr, so
// callers tell missing from present by the pointer alone.
const json* member(const json& table, std::string_view key) {
  const auto& members = table.get_ref<const json::object_t&>();
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

// A record read's failure as the spec messages show it.
template <class T>
ReadResult<T> message_of(spec_codec::ReadResult<T>&& read) {
  if (!read) return Fail(read.error().text());
  return std::move(*read);
}

// Reads the value of `key` when present with `reader`, prefixing its failure with "{prefix}: ".
template <class T, class Reader>
std::optional<std::string> read_optional(const json& table, std::string_view key, T& out,
                                         Reader reader, std::string_view prefix) {
  const json* value = member(table, key);
  // An absent key is not a failure and leaves out untouched at its default. The result is the
  // failure text, so callers test `if (auto failure = ...)`. For example, a bad "uses" gives
  // "uses: " followed by the reader's message.
  if (value == nullptr) return std::nullopt;
  auto read = reader(*value);
  if (!read) return fmt::format("{}: {}", prefix, read.error());
  out = std::move(*read);
  return std::nullopt;
}

// Checks run in a fixed order, and only the first failure is returned: keys, precedence,
// agentKind, agentVersions, selector, tags, tagsFromLabels, upgradeTo, useDefaults, uses, routes,
// instances. Precedence, agentKind and selector fail when absent.
ReadResult<spec::LayerSpec> read_layer(const json& spec) {
  if (auto keys = check_table_keys(spec, layer_keys); !keys) return Fail(std::move(keys.error()));
  spec::LayerSpec layer;
  const json* precedence = member(spec, "precedence");
  // Any JSON integer that fits int64 is accepted, negatives included. An unsigned value above
  // INT64_MAX, such as 2^63, is rejected here, so the get below only sees values that fit.
  if (precedence == nullptr || !precedence->is_number_integer() ||
      (precedence->is_number_unsigned() &&
       precedence->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
    return Fail("missing or non-integer precedence");
  layer.precedence = precedence->get<std::int64_t>();
  auto kind = read_agent_kind(spec);
  if (!kind) return Fail(std::move(kind.error()));
  layer.agent_kind = *kind;
  if (const json* versions = member(spec, "agentVersions")) {
    if (!versions->is_string()) return Fail("agentVersions must be a string");
    auto parsed = parse_agent_versions(versions->get_ref<const std::string&>());
    if (!parsed) return Fail(std::move(parsed.error()));
    layer.agent_versions = std::move(*parsed);
  }
  const json* selector = member(spec, "selector");
  if (selector == nullptr) return Fail("missing selector (use selector = {} for every host)");
  auto read_selector = selector::from_table(*selector);
  if (!read_selector) return Fail("selector: " + read_selector.error().full_text());
  layer.selector = std::move(*read_selector);
  if (const json* tags = member(spec, "tags")) {
    if (!tags->is_object()) return Fail("tags must be a table");
    for (const auto& [key, value] : tags->get_ref<const json::object_t&>()) {
      if (!value.is_string()) return Fail(fmt::format("tags.{} must be a string", key));
      layer.tags.emplace_hint(layer.tags.end(), key, value.get<std::string>());
    }
  }
  // The tagsFromLabels failure also gets a hint on the expected shape after the prefixed message.
  if (auto failure = read_optional(spec, "tagsFromLabels", layer.tags_from_labels,
                                   read_tags_from_labels, "tagsFromLabels"))
    return Fail(*failure + " (a table of tag name = label key)");
  // Relies on tags being read first. A key in both maps, e.g. "env" in tags and in tagsFromLabels,
  // fails the layer.
  for (const auto& [key, label] : layer.tags_from_labels) {
    if (layer.tags.contains(key))
      return Fail(fmt::format("tag {} is both in tags and tagsFromLabels", key));
  }
  if (const json* upgrade = member(spec, "upgradeTo")) {
    if (!upgrade->is_string()) return Fail("upgradeTo must be a string");
    // upgradeTo is accepted only on an elastic-agent layer and only if it parses as a version. The
    // text itself is stored, not the parsed version.
    if (layer.agent_kind != AgentKind::ElasticAgent)
      return Fail("upgradeTo is for elastic-agent layers");
    const auto& text = upgrade->get_ref<const std::string&>();
    if (!semver::parse_version(text))
      return Fail(fmt::format("upgradeTo {} is not a version like 9.5.6", ov::quoted(text)));
    layer.upgrade_to = text;
  }
  if (auto failure =
          read_optional(spec, "useDefaults", layer.use_defaults, read_use_defaults, "useDefaults"))
    return Fail(std::move(*failure));
  if (auto failure = read_optional(spec, "uses", layer.uses, read_uses, "uses"))
    return Fail(std::move(*failure));
  auto routes = read_routes(spec);
  if (!routes) return Fail(std::move(routes.error()));
  layer.routes = std::move(*routes);
  auto instances = read_instances(member(spec, "instances"));
  if (!instances) return Fail(std::move(instances.error()));
  layer.instances = std::move(*instances);
  return layer;
}

ReadResult<spec::RouteSpec> read_route(const json& spec) {
  if (auto keys = check_table_keys(spec, route_keys); !keys) return Fail(std::move(keys.error()));
  spec::RouteSpec route;
  auto kind = read_agent_kind(spec);
  if (!kind) return Fail(std::move(kind.error()));
  route.agent_kind = *kind;
  auto usable_by = read_usable_by(spec);
  if (!usable_by) return Fail(std::move(usable_by.error()));
  route.usable_by = std::move(*usable_by);
  const json* output = member(spec, "output");
  // The output table is required and kept as raw JSON without further checks.
  if (output == nullptr || !output->is_object()) return Fail("route needs an [spec.output] table");
  route.output = *output;
  return route;
}

ReadResult<spec::TemplateSpec> read_template(const json& spec) {
  if (auto keys = check_table_keys(spec, template_keys); !keys)
    return Fail(std::move(keys.error()));
  spec::TemplateSpec tmpl;
  auto kind = read_agent_kind(spec);
  if (!kind) return Fail(std::move(kind.error()));
  tmpl.agent_kind = *kind;
  if (const json* use_tag = member(spec, "useTag")) {
    if (!use_tag->is_string()) return Fail("useTag must be a string");
    tmpl.use_tag = use_tag->get<std::string>();
  }
  if (auto failure = read_optional(spec, "params", tmpl.params, read_params, "params"))
    return Fail(std::move(*failure));
  if (auto failure = read_optional(spec, "alerts", tmpl.alerts, read_alerts, "alerts"))
    return Fail(std::move(*failure));
  auto usable_by = read_usable_by(spec);
  if (!usable_by) return Fail(std::move(usable_by.error()));
  tmpl.usable_by = std::move(*usable_by);
  auto instances = read_template_instances(member(spec, "instances"));
  if (!instances) return Fail(std::move(instances.error()));
  tmpl.instances = std::move(*instances);
  return tmpl;
}

// Wraps a successful record read in the SpecBody variant; a failure passes its message through
// unchanged.
template <class T>
ReadResult<spec::SpecBody> as_body(ReadResult<T>&& read) {
  if (!read) return Fail(std::move(read.error()));
  return spec::SpecBody(std::move(*read));
}

// Same as as_body, but the settings record is wrapped in SettingsSpec first.
template <class T>
ReadResult<spec::SpecBody> as_settings(ReadResult<T>&& read) {
  if (!read) return Fail(std::move(read.error()));
  return spec::SpecBody(spec::SettingsSpec{std::move(*read)});
}

// The name's index in spec::settings_names picks the reader, so the case numbers must follow that
// array's order. A name not in the array gives the array's length as the index, which reaches
// default when no case has that number.
ReadResult<spec::SpecBody> read_settings(std::string_view name, json&& spec) {
  const auto* names = std::begin(spec::settings_names);
  const auto* found = std::find(names, std::end(spec::settings_names), name);
  switch (found - names) {
    case 0: return as_settings(read_telegraf_settings(std::move(spec)));
    case 1: return as_settings(read_elastic_settings(std::move(spec)));
    case 2: return as_settings(read_vector_settings(std::move(spec)));
    case 3: return as_settings(read_logstash_settings(std::move(spec)));
    case 4: return as_settings(read_alloy_settings(std::move(spec)));
    case 5: return as_settings(read_test_settings(std::move(spec)));
    case 6: return as_settings(read_usage_settings(std::move(spec)));
    case 7: return as_settings(read_retention_settings(std::move(spec)));
    case 8: return as_settings(read_assistant_settings(std::move(spec)));
    case 9: return as_settings(read_alerting_settings(std::move(spec)));
    default: break;
  }
  std::string expected;
  // Lists every accepted name comma-separated, e.g. "a, b, c" for three names.
  for (const auto& n : spec::settings_names) expected += (expected.empty() ? "" : ", ") + std::string(n);
  return Fail(
      fmt::format("unknown Settings object {}; expected one of {}", ov::quoted(name), expected));
}

}  // namespace

// The spec is taken by value so the spec_codec kinds can move it, while Layer, Route and Template
// read it in place. A kind value outside the listed cases reaches the final "unknown kind"
// failure.
ReadResult<spec::SpecBody> read_spec_body(types::SpecKind kind, std::string_view name,
                                          nlohmann::json spec) {
  using types::SpecKind;
  switch (kind) {
    case SpecKind::Layer: return as_body(read_layer(spec));
    case SpecKind::Route: return as_body(read_route(spec));
    case SpecKind::Template: return as_body(read_template(spec));
    case SpecKind::Settings: return read_settings(name, std::move(spec));
    case SpecKind::Secret: return as_body(message_of(spec_codec::deserialize_secret(std::move(spec))));
    case SpecKind::Test: return as_body(message_of(spec_codec::deserialize_test(std::move(spec))));
    case SpecKind::TestModule:
      return as_body(message_of(spec_codec::deserialize_test_module(std::move(spec))));
    case SpecKind::Monitor:
      return as_body(message_of(spec_codec::deserialize_monitor(std::move(spec))));
    case SpecKind::Suite: return as_body(message_of(spec_codec::deserialize_suite(std::move(spec))));
    case SpecKind::Usage: return as_body(message_of(spec_codec::deserialize_usage(std::move(spec))));
    case SpecKind::Workload:
      return as_body(message_of(spec_codec::deserialize_workload(std::move(spec))));
    case SpecKind::RolloutPolicy:
      return as_body(message_of(spec_codec::deserialize_rollout_policy(std::move(spec))));
    case SpecKind::ApprovalPolicy:
      return as_body(message_of(spec_codec::deserialize_approval_policy(std::move(spec))));
    case SpecKind::Placement:
      return as_body(message_of(spec_codec::deserialize_placement(std::move(spec))));
    case SpecKind::Targets:
      return as_body(message_of(spec_codec::deserialize_targets(std::move(spec))));
    case SpecKind::Pipeline:
      return as_body(message_of(spec_codec::deserialize_pipeline(std::move(spec))));
    case SpecKind::Attachment:
      return as_body(message_of(spec_codec::deserialize_attachment(std::move(spec))));
    case SpecKind::Environment:
      return as_body(message_of(spec_codec::deserialize_environment(std::move(spec))));
  }
  return Fail("unknown kind");
}

// A non-object spec, or an agentKind that is absent or not a string, fails as "missing agentKind".
// An unknown name fails with the parser's text. One parsed kind is still refused, with a message
// saying it is set up through Test, Monitor and Usage objects.
ReadResult<types::AgentKind> read_agent_kind(const nlohmann::json& spec) {
  const json* value = spec.is_object() ? member(spec, "agentKind") : nullptr;
  if (value == nullptr || !value->is_string()) return Fail("missing agentKind");
  auto kind = types::parse_agent_kind(value->get_ref<const std::string&>());
  if (!kind) return Fail(kind.error().full_text());
  if (*kind == AgentKind::OrvelleAgent)
    return Fail("agentKind orvelle-agent is configured by Test, Monitor and Usage objects");
  return *kind;
}

// Keeps the original text alongside the parsed requirement, and a parse failure quotes that text
// before the parser's message.
ReadResult<spec::AgentVersions> parse_agent_versions(std::string_view text) {
  auto requirement = semver::parse_version_req(text);
  if (!requirement)
    return Fail(fmt::format("agentVersions {}: {}", ov::quoted(text), requirement.error()));
  return spec::AgentVersions{std::string(text), std::move(*requirement)};
}

// An absent usableBy gives an empty default. When present, only "teams" is allowed and it must be
// a string list; its failures are prefixed "usableBy.teams: ".
ReadResult<spec::UsableBy> read_usable_by(const nlohmann::json& spec) {
  spec::UsableBy usable_by;
  const json* value = member(spec, "usableBy");
  if (value == nullptr) return usable_by;
  if (auto keys = check_table_keys(*value, usable_by_keys); !keys)
    return Fail(std::move(keys.error()));
  if (auto failure =
          read_optional(*value, "teams", usable_by.teams, read_string_list, "usableBy.teams"))
    return Fail(std::move(*failure));
  return usable_by;
}

// An absent routes key gives an empty list.
ReadResult<std::vector<std::string>> read_routes(const nlohmann::json& spec) {
  std::vector<std::string> routes;
  if (auto failure = read_optional(spec, "routes", routes, read_string_list, "routes"))
    return Fail(std::move(*failure));
  return routes;
}

// Each expansion defines a reader that takes the JSON by value, moves it into the named spec_codec
// deserializer and turns a failure into its text.
#define OV_READ_ONE_VALUE(name, T, entry)    \
  ReadResult<T> name(nlohmann::json value) { \
    return message_of(spec_codec::entry(std::move(value))); \
  }
OV_READ_ONE_VALUE(read_string_list, std::vector<std::string>, deserialize_string_list)
OV_READ_ONE_VALUE(read_tags_from_labels, spec::Table<std::string>, deserialize_tags_from_labels)
OV_READ_ONE_VALUE(read_uses, spec::Table<spec::Use>, deserialize_uses)
OV_READ_ONE_VALUE(read_use_defaults, spec::UseDefaults, deserialize_use_defaults)
OV_READ_ONE_VALUE(read_params, spec::Table<spec::Param>, deserialize_params)
OV_READ_ONE_VALUE(read_alerts, spec::Table<spec::Alert>, deserialize_alerts)
OV_READ_ONE_VALUE(read_telegraf_settings, spec::TelegrafSettings, deserialize_telegraf_settings)
OV_READ_ONE_VALUE(read_elastic_settings, spec::ElasticSettings, deserialize_elastic_settings)
OV_READ_ONE_VALUE(read_vector_settings, spec::VectorSettings, deserialize_vector_settings)
OV_READ_ONE_VALUE(read_logstash_settings, spec::LogstashSettings, deserialize_logstash_settings)
OV_READ_ONE_VALUE(read_alloy_settings, spec::AlloySettings, deserialize_alloy_settings)
OV_READ_ONE_VALUE(read_test_settings, spec::TestSettings, deserialize_test_settings)
OV_READ_ONE_VALUE(read_usage_settings, spec::UsageSettings, deserialize_usage_settings)
OV_READ_ONE_VALUE(read_retention_settings, spec::RetentionSettings, deserialize_retention_settings)
OV_READ_ONE_VALUE(read_assistant_settings, spec::AssistantSettings, deserialize_assistant_settings)
OV_READ_ONE_VALUE(read_alerting_settings, spec::AlertingSettings, deserialize_alerting_settings)
#undef OV_READ_ONE_VALUE

}  // namespace ov::objects
