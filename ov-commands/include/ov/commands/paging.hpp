#pragma once
// Gathering every page of a list answer into one result.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ov/commands/transport.hpp"
#include "ov/core/error.hpp"

namespace ov::api {

// The page size of every listing.
inline constexpr int page_limit = 1000;

// GETs the path (which may carry a query) with "limit=1000", following "next_cursor" while it is
// a text, and returns the last page with "items" holding every page's items in order and
// "next_cursor" null. A cursor the server sends a second time ends the listing with an error.
Result<nlohmann::json> list_all(Transport& transport, std::string_view path);

}  // namespace ov::api
