#include "ov/elastic/import_beats.hpp"

#include <fmt/format.h>

#include "ov/elastic/convert.hpp"
#include "ov/spec/import/layer_file.hpp"
#include "ov/spec/import/naming.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::elastic {

namespace {

using json = nlohmann::json;

json route_document(const BeatsRoute& route, std::string_view source, const import::ImportOptions& options) {
  return {{"apiVersion", "v1"},
          {"kind", "Route"},
          {"metadata",
           {{"description", fmt::format("Output imported from {}", source)},
            {"name", route.name},
            {"owner", options.owner}}},
          {"spec",
           {{"agentKind", "elastic-agent"},
            {"output", route.output},
            {"usableBy", {{"teams", json::array({options.owner})}}}}}};
}

json secret_document(std::string_view name, std::string_view source, const import::ImportOptions& options) {
  return {{"apiVersion", "v1"},
          {"kind", "Secret"},
          {"metadata",
           {{"description", fmt::format("Output credential imported from {}", source)},
            {"name", name},
            {"owner", options.owner}}},
          {"spec", {{"grant", options.selector ? *options.selector : json::object()}}}};
}

}  // namespace

Result<import::ImportedFile> import_beats(BeatKind kind, const std::filesystem::path& path,
                                          const import::ImportOptions& options) {
  TRY_ASSIGN(const HostFiles host, read_host_files(kind, path));
  return write_layer(kind, host.host, host.files, options);
}

Result<import::ImportedFile> write_layer(BeatKind kind, std::string_view host,
                                         std::span<const BeatsConfigFile> files,
                                         const import::ImportOptions& options) {
  std::vector<std::string> warnings;
  json instances = json::object();
  std::vector<BeatsRoute> routes;
  std::vector<std::string> secrets;
  // Files whose stems slug alike (a.yml, a.yaml) would share a route: the later gets a suffix.
  std::vector<std::string> route_names;
  for (const BeatsConfigFile& file : files) route_names.push_back(route_name(kind, file.name));
  import::dedupe_names(route_names);
  for (std::size_t i = 0; i < files.size(); ++i) {
    TRY_ASSIGN(BeatsFileResult result, convert_file(kind, files[i], files.size() > 1, route_names[i], warnings));
    // The file's name part names its route and, with several files, its instances.
    if ((result.route || files.size() > 1) && !file_part(kind, files[i].name).as_written)
      warnings.push_back(import::renamed_warning(files[i].name, route_names[i]));
    for (auto& [key, instance] : result.instances.items()) {
      if (instances.contains(key))
        warnings.push_back(fmt::format("{}: {} appears twice; the later one is kept", files[i].name,
                                       parse::literal_head(key)));
      instances[key] = std::move(instance);
    }
    if (result.route) routes.push_back(std::move(*result.route));
    for (std::string& secret : result.secrets) secrets.push_back(std::move(secret));
  }
  if (instances.empty()) {
    return fail(Error::plain(fmt::format("{}: no inputs to import", host))
                    .with_payload(std::make_shared<import::GatheredWarnings>(std::move(warnings))));
  }

  std::vector<std::string_view> names;
  for (const BeatsConfigFile& file : files) names.push_back(file.name);
  const std::string source = fmt::format("{}", fmt::join(names, ", "));
  import::LayerInput input;
  const import::NamePart host_part = import::name_part(host, "", kind_text(kind));
  input.name = "imported-" + host_part.text;
  if (!host_part.as_written)
    warnings.push_back(import::renamed_warning(host.empty() ? std::string_view(source) : host, input.name));
  input.path = import::file_path(options, input.name);
  input.source = source;
  input.warnings = std::move(warnings);
  input.agent_kind = "elastic-agent";
  input.instances = std::move(instances);
  if (!routes.empty()) {
    json list = json::array();
    for (const BeatsRoute& route : routes) list.push_back(route.name);
    input.spec["routes"] = std::move(list);
  }
  TRY_ASSIGN(import::ImportedFile layer, import::layer_file(std::move(input), options));
  for (const BeatsRoute& route : routes) {
    TRY_ASSIGN(auto rendered,
               import::render_checked(source, fmt::format("routes/{}.toml", route.name),
                                      route_document(route, source, options), layer.warnings));
    layer.files.push_back(std::move(rendered));
  }
  for (const std::string& secret : secrets) {
    TRY_ASSIGN(auto rendered,
               import::render_checked(source, fmt::format("secrets/{}.toml", secret),
                                      secret_document(secret, source, options), layer.warnings));
    layer.files.push_back(std::move(rendered));
  }
  layer.secrets = std::move(secrets);
  return layer;
}

}  // namespace ov::elastic
