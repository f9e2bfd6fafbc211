/*
 * Holds small transport helpers: HTTP method names, tagging an error as a final send failure, and
 * a sleeper that is created on first use.
 */
#include "ov/commands/transport.hpp"

namespace ov::api {

const char* method_name(Method method) {
  switch (method) {
    case Method::GET: return "GET";
    case Method::POST: return "POST";
    case Method::PUT: return "PUT";
    case Method::PATCH: return "PATCH";
    case Method::DELETE: return "DELETE";
  }
  // Reached only for a value outside the listed enumerators.
  return "GET";
}

Error final_send_error(Error error) {
  return std::move(error).with_payload(std::make_shared<FinalSendError>());
}

Sleeper& Transport::sleeper() const {
  // The sleeper is created lazily, so a transport that never waits never makes one.
  if (!sleeper_) sleeper_ = make_sleeper();
  return *sleeper_;
}

}  // namespace ov::api
