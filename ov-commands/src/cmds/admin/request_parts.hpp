#pragma once
// Pieces the administration requests share: an optional text as a JSON member, the path of one
// item of a collection, and an answer read as JSON or nothing.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/api.hpp"

namespace ov::admin {

using api::text_or_null;

// The collection, "/" and the id as one encoded path segment; the ids the look-ups return go
// through here too, so a braced UUID or a name with "/" never changes what the path names. An
// empty id is the usage error of `argument` (api::path_segment).
inline Result<std::string> item_path(std::string_view collection, std::string_view id,
                                     std::string_view argument) {
  TRY_ASSIGN(auto segment, api::path_segment(id, argument));
  std::string path(collection);
  path += '/';
  path += segment;
  return path;
}

// The answer's body as one JSON value, read as every answer is (api::body_json: a byte order
// mark dropped, a stray byte read as U+FFFD); null when it is empty or not JSON.
inline nlohmann::json body_or_null(const api::ApiResponse& response) {
  auto parsed = api::body_json(response.body);
  return parsed ? std::move(*parsed) : nlohmann::json();
}

}  // namespace ov::admin
