#pragma once
// One Beats configuration file into the pieces of an Elastic Agent layer: its inputs as
// instances, its output as a route with credentials moved into secret references, and Filebeat
// log inputs rewritten as filestream inputs.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ov/elastic/reading.hpp"
#include "ov/spec/import/naming.hpp"

namespace ov::elastic {

// The route of one configuration file.
struct BeatsRoute {
  std::string name;
  nlohmann::json output;  // `type` and the output's settings
};

// What one configuration file gives.
struct BeatsFileResult {
  std::vector<std::string> secrets;
  std::optional<BeatsRoute> route;
  nlohmann::json instances = nlohmann::json::object();  // "inputs.{name}" to instance
};

// "imported-" and the file slug.
std::string route_name(BeatKind kind, std::string_view file_name);

// The file slug: the name part (import::name_part, no further character) of the file's stem, of
// the kind's name when it has none; file_part tells also whether it is the stem's slug as it is.
import::NamePart file_part(BeatKind kind, std::string_view file_name);
std::string file_slug(BeatKind kind, std::string_view file_name);

// Converts one file under the given route name; `several` makes instance names carry the file
// slug. Warnings are appended. Fails with the file's YAML error or "{file}: the top level is not
// a table".
Result<BeatsFileResult> convert_file(BeatKind kind, const BeatsConfigFile& file, bool several,
                                     std::string_view route, std::vector<std::string>& warnings);

// Takes `output` from the top-level table: the route, if any, and the secret names made.
std::pair<std::optional<BeatsRoute>, std::vector<std::string>> convert_output(
    std::string_view file, nlohmann::json& top, std::string_view route,
    std::vector<std::string>& warnings);

// The (name, value) entries of the output table whose value does not hold enabled = false.
std::vector<std::pair<std::string, nlohmann::json>> enabled_outputs(const nlohmann::json& outputs);

// The stream settings of a filestream input made from a log input's settings.
nlohmann::json convert_log_input(std::string_view label, nlohmann::json input,
                                 std::vector<std::string>& warnings);

}  // namespace ov::elastic
