#pragma once
// The one interface between the command layer and the HTTP stack, and the plain values that
// cross it. The HTTP transport implements it; tests put in-process fakes behind it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ov/commands/wait.hpp"
#include "ov/core/error.hpp"

namespace ov::api {

enum class Method : std::uint8_t { GET = 0, POST = 1, PUT = 2, PATCH = 3, DELETE = 4 };

// The upper-case name of a method ("GET").
const char* method_name(Method method);

using Headers = std::vector<std::pair<std::string, std::string>>;

// Where a request goes when it is addressed to an agent endpoint instead of the management API.
struct AgentTarget {
  std::optional<std::string> url;  // absent: the server URL of the current context
  // The paths of a PEM client certificate and of its PEM private key.
  std::optional<std::pair<std::string, std::string>> identity;
};

struct ApiRequest {
  std::string path;  // begins with "/", already encoded, may carry a query string
  Headers headers;   // sent in this order, after the transport's own authorisation header
  std::optional<std::string> body;
  std::optional<AgentTarget> agent;
  Method method = Method::GET;
  // True for the few downloads whose content is a web page (an HTML report, evidence): for every
  // other request a 2xx answer of type text/html is a page standing in the API's place (a sign-in
  // proxy's, the console's), and the API layer fails it (api::send).
  bool html_content = false;
};

struct ApiResponse {
  Headers headers;  // in the order received, names in lower case
  std::string body;
  std::uint16_t status = 0;
};

// Marks a failed send that sending again cannot mend (an answer over the size limit, memory
// exhausted, a request refused before any connection): the API layer does not retry it.
struct FinalSendError final : ErrorPayload {};

// The error with that mark.
Error final_send_error(Error error);

class Transport {
 public:
  virtual ~Transport() = default;
  // The base URL of the current context without a trailing "/", absent when none is configured.
  virtual std::optional<std::string> server() const = 0;
  // Why the chosen server may not be used (the message a request to it fails with), when it was
  // refused; absent otherwise.
  virtual std::optional<std::string> server_refusal() const { return std::nullopt; }
  // Sends one request; any HTTP status is a response. Errors are failures to get an answer.
  virtual Result<ApiResponse> send(ApiRequest request) = 0;

  // The wait between two sends of a retried request and between two polls of an operation. The
  // dispatcher gives it the command's interrupt source; tests put in one that takes no time.
  Sleeper& sleeper() const;
  void set_sleeper(std::shared_ptr<Sleeper> sleeper) { sleeper_ = std::move(sleeper); }

 private:
  mutable std::shared_ptr<Sleeper> sleeper_;
};

}  // namespace ov::api
