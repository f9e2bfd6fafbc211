#pragma once
// The platform's refusal of a request (ApiError), the two small response functions the API layer
// uses, and the constructors of usage errors. The exit code of any error is ov::exit_code.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/diagnostic.hpp"
#include "ov/commands/transport.hpp"
#include "ov/core/error.hpp"

namespace ov::api {

// The fields of an answer outside 200 to 299, carried by an ov::Error of kind api.
struct ApiError final : ErrorPayload {
  std::uint16_t status = 0;
  std::string code;                   // empty when the body gives none
  std::string title;                  // "HTTP {status}" when the body gives none
  std::optional<std::string> detail;  // else the body's text when it is not a JSON object
  std::vector<Diagnostic> diagnostics;
  nlohmann::json body;  // the whole body, or a JSON text holding it when it is not JSON
};

// True for a status from 200 to 299.
bool is_success(const ApiResponse& response);

// The value of the first header whose name equals `name` ignoring ASCII case.
std::optional<std::string> header(const ApiResponse& response, std::string_view name);

// The ApiError of an answer; never fails.
ApiError api_error_from_response(const ApiResponse& response);

// The error value of an answer: kind api, its text from error_message, the ApiError attached.
Error error_from_response(const ApiResponse& response);

// "{status} {detail or title}", then " ({code})" when the code is not empty.
std::string error_message(const ApiError& error);

// The ApiError carried by an error, or null when the error is not an API error.
const ApiError* as_api_error(const Error& error);

}  // namespace ov::api

namespace ov::errors {

// A UsageError (exit code 2) with the text.
Error usage_literal(std::string_view text);
Error usage(std::string text);

// The usage error "no connector {connector}", the connector as typed.
Error no_connector(std::string_view connector);

}  // namespace ov::errors
