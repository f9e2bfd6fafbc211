/*
 * Turns HTTP responses into ApiError records and Error values. api_error_from_response parses the
 * body as JSON, or keeps the lossily decoded body text as a JSON string, then fills code, title,
 * detail and diagnostics from it. error_from_response stores that record as the payload of an
 * api-kind Error whose text comes from error_message, and as_api_error reads the payload back. The
 * ov::errors helpers build usage errors from plain text.
 */
#include "ov/commands/api_error.hpp"

#include <fmt/format.h>

#include "ov/commands/api.hpp"
#include "ov/commands/output/json_read.hpp"
#include "ov/core/ascii.hpp"
#include "ov/core/utf8.hpp"

namespace ov::api {

bool is_success(const ApiResponse& response) {
  // Both ends are inclusive: 200 and 299 count as success, 300 does not.
  return response.status >= 200 && response.status <= 299;
}

std::optional<std::string> header(const ApiResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    // Header names are compared ignoring ASCII case, and the first matching entry wins, so later
    // duplicates are never returned.
    if (ascii::iequals(key, name)) return value;
  }
  return std::nullopt;
}

ApiError api_error_from_response(const ApiResponse& response) {
  ApiError e;
  e.status = response.status;
  auto parsed = body_json(response.body);
  e.body = parsed ? std::move(*parsed) : nlohmann::json(utf8::decode_lossy(response.body));

  if (const auto* code = output::text_member(e.body, "code")) e.code = *code;
  if (const auto* title = output::text_member(e.body, "title")) {
    e.title = *title;
  } else {
    // With no text "title", the status gives one, e.g. 503 becomes "HTTP 503".
    e.title = fmt::format("HTTP {}", response.status);
  }
  if (const auto* detail = output::text_member(e.body, "detail")) {
    e.detail = *detail;
  } else if (e.body.is_string() && !e.body.get_ref<const std::string&>().empty()) {
    e.detail = e.body.get<std::string>();
  }
  if (e.body.is_object()) {
    const auto it = e.body.find("diagnostics");
    if (it != e.body.end() && it->is_array()) {
      // Taken whole or not at all: one unreadable entry drops the list.
      if (auto list = types::diagnostics_from_value(*it)) e.diagnostics = std::move(*list);
    }
  }
  return e;
}

Error error_from_response(const ApiResponse& response) {
  auto e = std::make_shared<ApiError>(api_error_from_response(response));
  // Text and status are read into locals before e is moved into the call, because function
  // arguments are evaluated in an unspecified order and could otherwise read a moved-from pointer.
  std::string text = error_message(*e);
  const auto status = e->status;
  return Error::api(status, std::move(text), std::move(e));
}

std::string error_message(const ApiError& error) {
  // The detail is preferred over the title, and the code is appended only when non-empty. For
  // example, a non-JSON 404 with an empty body yields "404 HTTP 404".
  std::string text = fmt::format("{} {}", error.status, error.detail ? *error.detail : error.title);
  if (!error.code.empty()) text += fmt::format(" ({})", error.code);
  return text;
}

const ApiError* as_api_error(const Error& error) {
  // The payload is consulted only for api-kind errors, so other kinds give nullptr even if they
  // carry one.
  if (error.kind() != ErrorKind::api) return nullptr;
  return error.payload<ApiError>();
}

}  // namespace ov::api

namespace ov::errors {

Error usage_literal(std::string_view text) { return Error::usage(std::string(text)); }

Error usage(std::string text) { return Error::usage(std::move(text)); }

Error no_connector(std::string_view connector) {
  return Error::usage(fmt::format("no connector {}", connector));
}

}  // namespace ov::errors
