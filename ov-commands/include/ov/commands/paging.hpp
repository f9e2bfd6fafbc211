#pragma once
// Gathering every page of a list answer into one result.

#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>

#include "ov/commands/transport.hpp"
#include "ov/core/error.hpp"

namespace ov::api {

// The page size of every listing.
inline constexpr int page_limit = 1000;

// The cursors a loop that follows a server's cursors has asked with. A server that hands back
// one of them would have the loop ask the same again without end, so following it fails with
// "{loop}: the server sent the cursor {cursor} a second time", `loop` naming what is followed
// ("listing /api/v1/hosts"). Every cursor loop keeps one.
class SentCursors {
 public:
  explicit SentCursors(std::string loop) : loop_(std::move(loop)) {}

  // Notes a cursor asked with.
  void sent(std::string cursor) { sent_.insert(std::move(cursor)); }

  // Fails when `next` is a cursor asked with before.
  Result<void> check(const std::string& next) const;

 private:
  std::string loop_;
  std::set<std::string, std::less<>> sent_;
};

// GETs the path (which may carry a query) with "limit=1000", following "next_cursor" while it is
// a text, and returns the last page with "items" holding every page's items in order and
// "next_cursor" null. A cursor the server sends a second time ends the listing with an error.
Result<nlohmann::json> list_all(Transport& transport, std::string_view path);

}  // namespace ov::api
