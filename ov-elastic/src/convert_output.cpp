// The output of a Beats configuration as the route of its layer, every credential moved into a
// secret reference.

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "ov/elastic/convert.hpp"
#include "ov/spec/import/credentials.hpp"
#include "ov/spec/text_place.hpp"

namespace ov::elastic {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 3> accepted_outputs = {"elasticsearch", "logstash", "kafka"};
constexpr std::array<std::string_view, 4> dropped_settings = {"index", "indices", "template", "ilm"};
constexpr std::array<std::string_view, 5> credential_paths = {"password", "api_key", "ssl.key_passphrase",
                                                              "sasl.password", "token"};

std::string underscored(std::string_view text, std::string_view chars) {
  std::string out(text);
  for (char& c : out)
    if (chars.find(c) != std::string_view::npos) c = '_';
  return out;
}

std::optional<BeatsRoute> chosen_route(std::string_view file, json& top, std::string_view route,
                                       std::vector<std::string>& secrets,
                                       std::vector<std::string>& warnings) {
  auto outputs = take_path(top, "output");
  if (!outputs || !outputs->is_object()) return std::nullopt;
  auto enabled = enabled_outputs(*outputs);
  if (enabled.empty()) return std::nullopt;
  auto& [name, value] = enabled.front();
  if (enabled.size() >= 2)
    warnings.push_back(fmt::format("{}: {} enabled outputs; only {} is imported", file, enabled.size(),
                                   parse::literal_head(name)));
  if (std::find(accepted_outputs.begin(), accepted_outputs.end(), name) == accepted_outputs.end()) {
    warnings.push_back(fmt::format("{}: {} is not an Elastic Agent output; not imported", file,
                                   parse::LiteralHead::of({"output.", name})));
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  take_path(value, "enabled");
  for (std::string_view key : dropped_settings)
    if (take_path(value, key))
      warnings.push_back(fmt::format("{}: output.{}.{} is not imported: Elastic Agent writes data streams",
                                     file, name, key));
  for (std::string_view path : credential_paths) {
    auto credential = take_path(value, path);
    if (!credential) continue;
    const std::string secret = underscored(route, "-.") + "_" + underscored(path, ".");
    const bool reference = credential->is_string() && credential->get_ref<const std::string&>().size() >= 2 &&
                           credential->get_ref<const std::string&>().starts_with("${");
    warnings.push_back(fmt::format("{}: output.{}.{} ({}) is now Secret {}: set its value", file, name, path,
                                   reference ? "a keystore or environment reference" : "a value in the file",
                                   secret));
    set_path(value, path, json{{"secretRef", secret}});
    secrets.push_back(secret);
  }
  // The credential settings above are secret references now; a credential elsewhere (a URL's
  // password, a setting the list does not name) stays as written, and is warned about.
  import::credential_warnings(types::AgentKind::ElasticAgent, name, file,
                              fmt::format("output.{}", name), value, warnings);
  json output = {{"type", name}};
  for (auto& [key, setting] : value.items()) output[key] = std::move(setting);
  return BeatsRoute{std::string(route), std::move(output)};
}

}  // namespace

std::vector<std::pair<std::string, json>> enabled_outputs(const json& outputs) {
  std::vector<std::pair<std::string, json>> enabled;
  for (const auto& [name, value] : outputs.items()) {
    const bool off = value.is_object() && value.contains("enabled") && value["enabled"].is_boolean() &&
                     !value["enabled"].get<bool>();
    if (!off) enabled.emplace_back(name, value);
  }
  return enabled;
}

std::pair<std::optional<BeatsRoute>, std::vector<std::string>> convert_output(
    std::string_view file, json& top, std::string_view route, std::vector<std::string>& warnings) {
  std::vector<std::string> secrets;
  auto chosen = chosen_route(file, top, route, secrets, warnings);
  if (!chosen) warnings.push_back(fmt::format("{}: no output imported; attach a route to the layer", file));
  return {std::move(chosen), std::move(secrets)};
}

}  // namespace ov::elastic
