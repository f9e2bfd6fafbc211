/*
 * Fetches every page of a cursor-paged list. list_all adds limit and cursor query parameters,
 * appends each page's "items" to one array, and stops at the first page without a text
 * "next_cursor". SentCursors remembers cursors already sent so a server that repeats one ends the
 * loop with an error. The result is the last page object with "items" replaced by all items and
 * "next_cursor" set to null.
 */
#include "ov/commands/paging.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/api.hpp"
#include "ov/core/quote.hpp"

namespace ov::api {

Result<void> SentCursors::check(const std::string& next) const {
  if (!sent_.contains(next)) return {};
  return fail_plain(
      fmt::format("{}: the server sent the cursor {} a second time", loop_, ov::quoted(next)));
}

Result<nlohmann::json> list_all(Transport& transport, std::string_view path) {
  // "/x?a=1" becomes "/x?a=1&limit=N" and "/x" becomes "/x?limit=N".
  const std::string_view separator = path.find('?') != std::string_view::npos ? "&" : "?";
  nlohmann::json items = nlohmann::json::array();
  nlohmann::json last;
  std::optional<std::string> cursor;
  SentCursors sent(fmt::format("listing {}", path));
  for (;;) {
    std::string page_path = fmt::format("{}{}limit={}", path, separator, page_limit);
    if (cursor) page_path += "&cursor=" + encode_component(*cursor);
    auto page = get(transport, page_path);
    if (!page) return fail(std::move(page.error()));
    if (page->is_object()) {
      const auto it = page->find("items");
      if (it != page->end() && it->is_array()) {
        for (auto& item : *it) items.push_back(std::move(item));
      }
    }
    last = std::move(*page);
    if (!last.is_object()) break;
    const auto next = last.find("next_cursor");
    if (next == last.end() || !next->is_string()) break;
    // The cursor just used is recorded before the next is checked; the first request has none. A
    // page fetched with cursor A that answers next_cursor A therefore fails.
    if (cursor) sent.sent(*cursor);
    std::string next_cursor = next->get<std::string>();
    TRY(sent.check(next_cursor));
    cursor = std::move(next_cursor);
  }
  // A non-object last page leaves only "items" and "next_cursor" in the result.
  nlohmann::json result = last.is_object() ? std::move(last) : nlohmann::json::object();
  result["items"] = std::move(items);
  result["next_cursor"] = nullptr;
  return result;
}

}  // namespace ov::api
