/*
 * Reads a whole spec document from JSON and writes one back. read_object checks the four allowed
 * top-level keys, requires apiVersion v1, parses kind and reads metadata. It then hands the spec
 * table to read_spec_body for that kind, and every error is one text prefixed by the part that
 * failed. spec_body_to_value picks a writer by the body's variant form, and the layer, route and
 * template writers emit some fields always and the optional ones only when set or non-empty.
 */
#include "ov/spec/object.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/core/quote.hpp"
#include "ov/spec/spec_codec.hpp"

namespace ov::objects {

namespace {

using json = nlohmann::json;
using Fail = std::unexpected<std::string>;

// The only keys read_object allows at the top of a document.
constexpr std::string_view top_level_keys[] = {"apiVersion", "kind", "metadata", "spec"};

// Integers of 0 and more as unsigned JSON integers, as the text reader gives them.
json integer_value(std::int64_t n) {
  if (n >= 0) return static_cast<std::uint64_t>(n);
  return n;
}

json usable_by_value(const spec::UsableBy& usable_by) {
  return json{{"teams", spec_codec::string_list_to_json(usable_by.teams)}};
}

json layer_to_value(const spec::LayerSpec& layer) {
  json out = json::object();
  // For example, a layer with no routes, tags, instances or uses writes only precedence, agentKind
  // and selector, plus any set agentVersions or upgradeTo.
  out["precedence"] = integer_value(layer.precedence);
  out["agentKind"] = spec_codec::agent_kind_to_value(layer.agent_kind);
  if (layer.agent_versions) out["agentVersions"] = layer.agent_versions->text;
  if (!layer.routes.empty()) out["routes"] = spec_codec::string_list_to_json(layer.routes);
  out["selector"] = selector::to_json(layer.selector);
  if (!layer.tags.empty()) out["tags"] = spec_codec::string_map_to_json(layer.tags);
  if (!layer.tags_from_labels.empty())
    out["tagsFromLabels"] = spec_codec::string_map_to_json(layer.tags_from_labels);
  if (layer.upgrade_to) out["upgradeTo"] = *layer.upgrade_to;
  // useDefaults is written when either of its two maps has entries, and then in full by
  // use_defaults_to_value.
  if (!layer.use_defaults.tags.empty() || !layer.use_defaults.alert_labels.empty())
    out["useDefaults"] = use_defaults_to_value(layer.use_defaults);
  if (!layer.uses.empty()) out["uses"] = spec_codec::use_map_to_json(layer.uses);
  if (!layer.instances.empty()) out["instances"] = instances_to_value(layer.instances);
  return out;
}

json route_to_value(const spec::RouteSpec& route) {
  json out = json::object();
  out["agentKind"] = spec_codec::agent_kind_to_value(route.agent_kind);
  if (!route.usable_by.teams.empty()) out["usableBy"] = usable_by_value(route.usable_by);
  // A non-table output is written as an empty table, so the written output is always a table.
  out["output"] = route.output.is_object() ? route.output : json::object();
  return out;
}

json template_to_value(const spec::TemplateSpec& tmpl) {
  json out = json::object();
  out["agentKind"] = spec_codec::agent_kind_to_value(tmpl.agent_kind);
  if (!tmpl.usable_by.teams.empty()) out["usableBy"] = usable_by_value(tmpl.usable_by);
  if (tmpl.use_tag) out["useTag"] = *tmpl.use_tag;
  if (!tmpl.params.empty()) out["params"] = spec_codec::param_map_to_json(tmpl.params);
  if (!tmpl.instances.empty()) {
    json instances = instances_to_value(tmpl.instances);
    for (const auto& [key, instance] : tmpl.instances) {
      // instances_to_value writes a value for every key but leaves out forEach, so it is added
      // here to the entry already written.
      if (instance.for_each) instances[key]["forEach"] = for_each_to_value(*instance.for_each);
    }
    out["instances"] = std::move(instances);
  }
  if (!tmpl.alerts.empty()) out["alerts"] = spec_codec::alert_map_to_json(tmpl.alerts);
  return out;
}

}  // namespace

ReadResult<spec::Metadata> read_metadata(nlohmann::json value) {
  auto read = spec_codec::deserialize_metadata(std::move(value));
  // Only the message of the decoder's error is kept.
  if (!read) return Fail(std::move(read.error().message));
  return std::move(*read);
}

ReadResult<spec::SpecObject> read_object(nlohmann::json document) {
  if (!document.is_object()) return Fail("document must be a table");
  auto& members = document.get_ref<json::object_t&>();
  // Unknown top-level keys are checked first, so a stray key is reported even when apiVersion or
  // kind is also wrong.
  for (const auto& [key, value] : members) {
    if (std::find(std::begin(top_level_keys), std::end(top_level_keys), key) ==
        std::end(top_level_keys))
      return Fail("unknown top-level key " + ov::quoted(key));
  }
  const auto api_version = members.find("apiVersion");
  // An absent apiVersion and a non-string one give the same reason.
  if (api_version == members.end() || !api_version->second.is_string())
    return Fail("missing apiVersion");
  if (api_version->second != "v1")
    return Fail(fmt::format("unsupported apiVersion {}, expected {}",
                            ov::quoted(api_version->second.get_ref<const std::string&>()),
                            R"("v1")"));
  const auto kind_text = members.find("kind");
  if (kind_text == members.end() || !kind_text->second.is_string()) return Fail("missing kind");
  // kind is parsed before metadata, so an unknown kind fails without the rest being read.
  auto kind = types::parse_spec_kind(kind_text->second.get_ref<const std::string&>());
  if (!kind) return Fail(kind.error().full_text());
  const auto metadata_value = members.find("metadata");
  if (metadata_value == members.end()) return Fail("missing [metadata]");
  // document is taken by value, so its metadata and spec members can be moved out instead of
  // copied.
  auto metadata = read_metadata(std::move(metadata_value->second));
  if (!metadata) return Fail("metadata: " + metadata.error());
  const auto spec_value = members.find("spec");
  // A missing spec is read as an empty table, leaving read_spec_body to decide whether that kind
  // allows it; the metadata name is passed along with the kind.
  auto body = read_spec_body(*kind, metadata->name,
                             spec_value == members.end() ? json::object()
                                                         : std::move(spec_value->second));
  if (!body) return Fail("spec: " + body.error());
  return spec::SpecObject{*kind, std::move(*metadata), std::move(*body)};
}

nlohmann::json spec_body_to_value(const spec::SpecBody& body) {
  // Each form of the body variant gets its own writer. Settings bodies hold a second variant and
  // are written by the to_value overload for their section, and every other form uses its own
  // to_value overload.
  return std::visit(
      [](const auto& form) -> json {
        using T = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<T, spec::LayerSpec>) {
          return layer_to_value(form);
        } else if constexpr (std::is_same_v<T, spec::RouteSpec>) {
          return route_to_value(form);
        } else if constexpr (std::is_same_v<T, spec::TemplateSpec>) {
          return template_to_value(form);
        } else if constexpr (std::is_same_v<T, spec::SettingsSpec>) {
          return std::visit([](const auto& section) { return to_value(section); }, form.section);
        } else {
          return to_value(form);
        }
      },
      body);
}

nlohmann::json object_to_value(const spec::SpecObject& object) {
  json out = json::object();
  // Always v1, the only apiVersion read_object accepts, so a written object reads back.
  out["apiVersion"] = "v1";
  out["kind"] = std::string(types::spec_kind_text(object.kind));
  out["metadata"] = metadata_to_value(object.metadata);
  out["spec"] = spec_body_to_value(object.spec);
  return out;
}

}  // namespace ov::objects
